# Finds the Godot engine for the engine tests, once for every folder that includes this:
# CLIENT_EXT_GODOT when set, else the GODOT environment variable at configure time, else `godot`
# on the PATH, else the engine beside the repository in ../shared/engine/. The editor likewise,
# with CLIENT_EXT_GODOT_EDITOR, GODOT_EDITOR and `godot-editor`.
#
# Sets client_ext_godot and client_ext_godot_editor (empty when not found) and defines
# client_ext_engine_test(), which adds a test that ctest reports as skipped without the engine.
include_guard(GLOBAL)

set(CLIENT_EXT_GODOT "" CACHE FILEPATH
    "The Godot 4.2 (or later) runtime the engine tests run; empty to search for one")
set(CLIENT_EXT_GODOT_EDITOR "" CACHE FILEPATH
    "The Godot 4.2 (or later) editor the editor test and pictures use; empty to search for one")

# The results live in the cache (internal, found afresh at each configure) so that every
# folder sees them, not only the first to include this.
set(client_ext_godot_skip_code 77 CACHE INTERNAL "")
set(client_ext_godot_missing
    "no Godot engine found: set GODOT to a Godot 4.2+ runtime (or put godot on the PATH) to run the engine tests"
    CACHE INTERNAL "")
set(client_ext_godot_editor_missing
    "no Godot editor found: set GODOT_EDITOR to a Godot 4.2+ editor (or put godot-editor on the PATH) to run the editor test"
    CACHE INTERNAL "")

function(_client_ext_find_engine out override env_name program fallback)
  if(override)
    set(found "${override}")
  elseif(NOT "$ENV{${env_name}}" STREQUAL "")
    set(found "$ENV{${env_name}}")
  else()
    find_program(found ${program} NO_CACHE)
    if(NOT found AND EXISTS "${fallback}")
      set(found "${fallback}")
    endif()
  endif()
  if(found AND NOT EXISTS "${found}")
    message(WARNING "${found} (for ${program}) does not exist")
    set(found "")
  endif()
  if(NOT found)
    set(found "")
  endif()
  set(${out} "${found}" CACHE INTERNAL "")
endfunction()

_client_ext_find_engine(client_ext_godot "${CLIENT_EXT_GODOT}" GODOT godot
                        "${CMAKE_SOURCE_DIR}/../shared/engine/godot")
_client_ext_find_engine(client_ext_godot_editor "${CLIENT_EXT_GODOT_EDITOR}" GODOT_EDITOR
                        godot-editor "${CMAKE_SOURCE_DIR}/../shared/engine/godot-editor")
if(client_ext_godot)
  message(STATUS "Godot runtime for the engine tests: ${client_ext_godot}")
else()
  message(STATUS "${client_ext_godot_missing}")
endif()
if(client_ext_godot_editor)
  message(STATUS "Godot editor for the editor test: ${client_ext_godot_editor}")
else()
  message(STATUS "${client_ext_godot_editor_missing}")
endif()

# client_ext_engine_test(NAME name ENGINE path MISSING text TIMEOUT seconds COMMAND ...)
# With ENGINE empty the test only says MISSING and exits with the skip code.
function(client_ext_engine_test)
  cmake_parse_arguments(ARG "" "NAME;ENGINE;MISSING;TIMEOUT" "COMMAND" ${ARGN})
  if(ARG_ENGINE)
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_COMMAND})
    set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  else()
    add_test(NAME ${ARG_NAME}
             COMMAND sh -c "echo \"$1\"; exit ${client_ext_godot_skip_code}" sh "${ARG_MISSING}")
    set_tests_properties(${ARG_NAME} PROPERTIES SKIP_RETURN_CODE ${client_ext_godot_skip_code})
  endif()
endfunction()

# The later engines, each run inside a minimal Debian sid system through a wrapper in the build
# folder (from tests/godot/sid_engine.sh.in): Debian's own Godot 4.6.3 (`godot46`) and 4.6.3
# built without deprecated functions (`godot46nd`), unpacked from ../shared/engine/. Tests on
# them are named for the engine and report themselves skipped where the system cannot be made.
set(client_ext_sid_engines godot46 godot46nd CACHE INTERNAL "")
set(SID_ENGINE_TITLE "Debian's Godot 4.6.3 (package godot)")
set(SID_ENGINE_PROGRAM godot)
set(SID_ENGINE_PACKED "")
set(SID_ENGINE_WRAPPER ${CMAKE_BINARY_DIR}/engines/godot46)
configure_file(${CMAKE_SOURCE_DIR}/tests/godot/sid_engine.sh.in ${SID_ENGINE_WRAPPER} @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(SID_ENGINE_TITLE "Godot 4.6.3 built without deprecated functions")
set(SID_ENGINE_PROGRAM ${CMAKE_BINARY_DIR}/engines/godot-4.6-nodeprecated)
set(SID_ENGINE_PACKED ${CMAKE_SOURCE_DIR}/../shared/engine/godot-4.6-nodeprecated.xz)
set(SID_ENGINE_WRAPPER ${CMAKE_BINARY_DIR}/engines/godot46nd)
configure_file(${CMAKE_SOURCE_DIR}/tests/godot/sid_engine.sh.in ${SID_ENGINE_WRAPPER} @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)

# The first test to need the system makes it, which can take minutes on a fresh machine; the
# tests on the engines wait for it.
add_test(NAME sid_system_for_engines
         COMMAND sh -c "$0 --available && $1 --available" ${CMAKE_BINARY_DIR}/engines/godot46
                 ${CMAKE_BINARY_DIR}/engines/godot46nd)
set_tests_properties(sid_system_for_engines PROPERTIES TIMEOUT 1800 SKIP_RETURN_CODE 77
                                                       FIXTURES_SETUP sid_system)

# client_ext_sid_engine_test(NAME name ENGINE godot46|godot46nd TIMEOUT seconds COMMAND ...)
# COMMAND names the engine as ${CMAKE_BINARY_DIR}/engines/ENGINE.
function(client_ext_sid_engine_test)
  cmake_parse_arguments(ARG "" "NAME;ENGINE;TIMEOUT" "COMMAND" ${ARGN})
  add_test(NAME ${ARG_NAME}
           COMMAND sh -c "\"$0\" --available || exit $?; exec \"$@\""
                   ${CMAKE_BINARY_DIR}/engines/${ARG_ENGINE} ${ARG_COMMAND})
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT ${ARG_TIMEOUT} SKIP_RETURN_CODE 77
                                              FIXTURES_REQUIRED sid_system)
endfunction()
