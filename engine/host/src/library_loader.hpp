#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

// The system's loader of shared libraries, the one thing the host does differently on each
// system: dlopen on Linux (library_loader_posix.cpp), LoadLibrary on Windows
// (library_loader_win32.cpp).
namespace engine::hosted {

// The system's name as the engine's configuration files tag libraries: "linux", "windows".
std::string_view system_tag();

// The library, loaded with everything it needs resolved; or the system's reason why not.
std::expected<void*, std::string> load_library(const std::filesystem::path& path);
// The address of an exported symbol, or null.
void* find_symbol(void* library, const std::string& name);
void unload_library(void* library);

}  // namespace engine::hosted
