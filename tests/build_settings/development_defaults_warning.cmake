# cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DC_COMPILER=... -DCXX_COMPILER=... -P
#
# Configures the tree once per case and checks which warnings about public development values
# CMake gives. An empty key or prefix leaves the setting at its default.
include(${SOURCE_DIR}/cmake/development_defaults.cmake)

set(own_key "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff")
set(own_prefix "ourgame-2024x")
string(TOUPPER "${client_ext_development_token_key}" default_key_in_capitals)
set(key_warning "CLIENT_EXT_TOKEN_KEY is the public development default")
set(prefix_warning "CLIENT_EXT_LOGIN_KEY_PREFIX is the public development default")

# Whether `text`, CMake's wrapped warning output with its white space folded, says `warning`.
function(says text warning result)
  string(REGEX REPLACE "[ \t\r\n]+" " " folded "${text}")
  string(FIND "${folded}" "${warning}" at)
  if(at EQUAL -1)
    set(${result} OFF PARENT_SCOPE)
  else()
    set(${result} ON PARENT_SCOPE)
  endif()
endfunction()

function(check name build_type key prefix warns_of_key warns_of_prefix)
  set(dir ${WORK_DIR}/${name})
  file(REMOVE_RECURSE ${dir})
  set(settings -DCMAKE_BUILD_TYPE=${build_type})
  if(key)
    list(APPEND settings -DCLIENT_EXT_TOKEN_KEY=${key})
  endif()
  if(prefix)
    list(APPEND settings -DCLIENT_EXT_LOGIN_KEY_PREFIX=${prefix})
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${dir} -G ${GENERATOR}
            -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
            -DCLIENT_EXT_BENCH=OFF ${settings}
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0)
    message(SEND_ERROR "${name}: configure failed (${status}):\n${warnings}")
    return()
  endif()
  says("${warnings}" "${key_warning}" key_said)
  says("${warnings}" "${prefix_warning}" prefix_said)
  if(NOT key_said STREQUAL warns_of_key OR NOT prefix_said STREQUAL warns_of_prefix)
    message(SEND_ERROR "${name}: expected the token-key warning ${warns_of_key} and the prefix "
                       "warning ${warns_of_prefix}, CMake said:\n${warnings}")
  endif()
endfunction()

#     case                       build type      key                       prefix         key  prefix
check(release_defaults           Release         ""                        ""             ON   ON)
check(min_size_release_defaults  MinSizeRel      ""                        ""             ON   ON)
check(default_key_in_capitals    Release         ${default_key_in_capitals} ${own_prefix}  ON   OFF)
check(own_key_default_prefix     Release         ${own_key}                ""             OFF  ON)
check(own_settings               Release         ${own_key}                ${own_prefix}  OFF  OFF)
check(development_build          RelWithDebInfo  ""                        ""             OFF  OFF)
