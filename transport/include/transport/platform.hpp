#pragma once

#include <cstdint>

// The little that differs between the systems the library is built for, apart from what the
// socket sources (udp_socket_posix.cpp, udp_socket_win32.cpp) keep to themselves. Time comes from
// std::chrono and random bytes from libsodium, which cover both systems already.

// Marks the one function a shared library exports; the build hides everything else.
#if defined(_WIN32)
#define PLATFORM_EXPORT __declspec(dllexport)
#else
#define PLATFORM_EXPORT __attribute__((visibility("default")))
#endif

namespace transport {

// The system's handle of an open socket: a Winsock SOCKET or a file descriptor.
#if defined(_WIN32)
using NativeSocket = std::uintptr_t;
#else
using NativeSocket = int;
#endif
// What both systems use for "no socket" (INVALID_SOCKET is ~0, a descriptor is never -1).
inline constexpr NativeSocket no_socket = static_cast<NativeSocket>(-1);

}  // namespace transport
