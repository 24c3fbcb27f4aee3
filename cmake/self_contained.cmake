# A player's machine has none of the build machine's libraries. On Linux the extension therefore
# takes libsodium and the C++ runtime (libstdc++, libgcc) in statically, and its version script
# keeps all of them out of what it exports, so it needs nothing beyond the C library.
#
# Sanitizer and fuzz builds keep the shared libraries: their runtimes come from the loading
# program and must see the same C++ runtime. Sets CLIENT_EXT_SELF_CONTAINED_ACTIVE, which
# add_engine_extension() reads for the extension's own link options.
if(WIN32 OR APPLE OR CLIENT_EXT_SANITIZE OR CLIENT_EXT_FUZZ)
  set(CLIENT_EXT_SELF_CONTAINED_ACTIVE OFF)
  return()
endif()

option(CLIENT_EXT_SELF_CONTAINED
       "Link libsodium and the C++ runtime into the extension, so that it needs only the C library"
       ON)
set(CLIENT_EXT_SELF_CONTAINED_ACTIVE ${CLIENT_EXT_SELF_CONTAINED})
if(NOT CLIENT_EXT_SELF_CONTAINED)
  return()
endif()

# Every target then uses the static libsodium, so tests and benchmarks run the code that ships.
find_library(CLIENT_EXT_SODIUM_ARCHIVE NAMES libsodium.a HINTS ${SODIUM_LIBRARY_DIRS})
if(NOT CLIENT_EXT_SODIUM_ARCHIVE)
  message(FATAL_ERROR "libsodium.a not found (Debian's libsodium-dev has it); "
                      "configure with -DCLIENT_EXT_SELF_CONTAINED=OFF to link the shared one")
endif()
set_target_properties(PkgConfig::SODIUM PROPERTIES INTERFACE_LINK_LIBRARIES
                                                   "${CLIENT_EXT_SODIUM_ARCHIVE}")
