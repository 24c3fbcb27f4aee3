# Cross-builds for Windows x86_64 with Debian's MinGW-w64 compilers, in their POSIX-threads form
# (the C++ runtime's threads and clocks need it). scripts/build_windows.sh uses it:
#   cmake -S . -B build/windows-debug -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DCLIENT_EXT_WINDOWS_PREFIX=<where libsodium for the target is installed>
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(client_ext_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${client_ext_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${client_ext_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${client_ext_mingw}-windres)

# Libraries for the target come only from the compilers' own folder and the given prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CLIENT_EXT_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${client_ext_mingw} ${CLIENT_EXT_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 7 and later, the systems the engine itself runs on.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0601")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0601")
# The C++ runtime, libgcc and winpthread go into every program and DLL, so that they need only
# the DLLs of Windows itself.
# GCC 12's static C++ runtime for MinGW also defines std::type_info::operator==, which C++23
# makes inline, outside a COMDAT section; the two copies are the same function.
set(client_ext_mingw_link "-static -Wl,--allow-multiple-definition")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${client_ext_mingw_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${client_ext_mingw_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${client_ext_mingw_link}")

# Test programs run under Wine (cmake/wine_run.sh), one process per program.
set(CMAKE_CROSSCOMPILING_EMULATOR sh ${CMAKE_CURRENT_LIST_DIR}/wine_run.sh)
