# The Windows build (cmake/mingw-w64.cmake): the extension DLL and the test programs that run
# under Wine, with what of the rest they need. The Linux tools the tests talk to (the dev server)
# come from a Linux build, named by CLIENT_EXT_DEV_SERVER.
set(CLIENT_EXT_BENCH OFF CACHE BOOL "" FORCE)
set(CLIENT_EXT_DEV_SERVER "" CACHE FILEPATH
    "The Linux dev-server program the Windows tests play against")

# libsodium as built for the target (scripts/build_windows.sh), under the name the areas link:
# static, so its header must not ask for a DLL import.
set(sodium_archive ${CLIENT_EXT_WINDOWS_PREFIX}/lib/libsodium.a)
if(NOT EXISTS ${sodium_archive})
  message(FATAL_ERROR "no ${sodium_archive}: set CLIENT_EXT_WINDOWS_PREFIX to where libsodium for "
                      "Windows is installed (scripts/build_windows.sh makes it)")
endif()
add_library(PkgConfig::SODIUM STATIC IMPORTED GLOBAL)
set_target_properties(PkgConfig::SODIUM PROPERTIES
  IMPORTED_LOCATION ${sodium_archive}
  INTERFACE_INCLUDE_DIRECTORIES ${CLIENT_EXT_WINDOWS_PREFIX}/include
  INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC)
find_package(Threads REQUIRED)

# GoogleTest from Debian's source copy, built for the target; the header-only JSON library from
# the build machine, without the rest of its include folder. Both are offered to find_package
# through small package files, as the areas' own CMakeLists ask for them.
set(packages ${CMAKE_BINARY_DIR}/windows-packages)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
file(MAKE_DIRECTORY ${packages}/include)
file(CREATE_LINK /usr/include/nlohmann ${packages}/include/nlohmann SYMBOLIC)
file(WRITE ${packages}/GTestConfig.cmake
     "if(NOT TARGET GTest::gtest)\n  add_library(GTest::gtest ALIAS gtest)\nendif()\n")
file(WRITE ${packages}/nlohmann_jsonConfig.cmake
     "if(NOT TARGET nlohmann_json::nlohmann_json)\n"
     "  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)\n"
     "  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES\n"
     "    INTERFACE_INCLUDE_DIRECTORIES ${packages}/include)\n"
     "endif()\n")
file(WRITE ${packages}/nlohmann_jsonConfigVersion.cmake
     "set(PACKAGE_VERSION 3)\nset(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
set(GTest_DIR ${packages} CACHE PATH "" FORCE)
set(nlohmann_json_DIR ${packages} CACHE PATH "" FORCE)

enable_testing()
include(cmake/areas.cmake)
include(GoogleTest)

add_subdirectory(engine)
add_subdirectory(shared)
add_subdirectory(transport)
add_subdirectory(client_ext)
# The test kit but its child-process runner, which only the Linux programs' tests use.
file(GLOB testkit_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/testkit/src/*.cpp)
list(REMOVE_ITEM testkit_sources ${CMAKE_SOURCE_DIR}/testkit/src/program.cpp)
add_library(testkit STATIC ${testkit_sources})
target_include_directories(testkit PUBLIC testkit/include)
target_link_libraries(testkit PUBLIC transport shared build_settings PkgConfig::SODIUM)
add_library(allocation_watch OBJECT testkit/alloc/allocation_watch.cpp)
target_include_directories(allocation_watch PUBLIC testkit/include)
add_subdirectory(tools/engine-host)
# What differs between the systems, and what rides on it: sockets, the netcode connection, the
# channel layer, the node's connection over them, the library through the host, the name rules.
add_subdirectory(tests/sockets)
add_subdirectory(tests/netcode)
add_subdirectory(tests/channel)
add_subdirectory(tests/client_core)
add_subdirectory(tests/client_ext)
add_subdirectory(tests/login)
add_subdirectory(tests/movement)

# The engine test project's session, step for step through engine-host under Wine with this
# build's DLL, against the Linux dev server on loopback.
set(session_test engine_host_session_against_busy_dev_server)
find_program(CLIENT_EXT_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(NOT CLIENT_EXT_WINE)
  add_test(NAME ${session_test}
           COMMAND sh -c "echo 'skipped: Wine is not installed (packages wine64, wine)'; exit 77")
elseif(CLIENT_EXT_DEV_SERVER)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME ${session_test}
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/godot/run_session.py
                   --dev-server ${CLIENT_EXT_DEV_SERVER}
                   --expected ${CMAKE_SOURCE_DIR}/tests/godot/session.expected
                   --work ${CMAKE_BINARY_DIR}/tests/host-session
                   --runner ${CMAKE_CROSSCOMPILING_EMULATOR}
                   --engine-host $<TARGET_FILE:engine-host> --gdextension ${client_ext_GDEXTENSION}
                   --script ${CMAKE_SOURCE_DIR}/tests/godot/session.script)
else()
  add_test(NAME ${session_test}
           COMMAND sh -c
                   "echo 'skipped: no Linux dev server given (CLIENT_EXT_DEV_SERVER)'; exit 77")
endif()
set_tests_properties(${session_test} PROPERTIES TIMEOUT 240 SKIP_RETURN_CODE 77)
