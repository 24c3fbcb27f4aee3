# Every subfolder of DIR that has a CMakeLists.txt is added, so that each area keeps its own
# list of targets and nobody edits a shared list to add one.
function(add_area_subdirectories dir)
  file(GLOB _children LIST_DIRECTORIES true "${dir}/*")
  list(SORT _children)
  foreach(_child IN LISTS _children)
    if(IS_DIRECTORY "${_child}" AND EXISTS "${_child}/CMakeLists.txt")
      add_subdirectory("${_child}")
    endif()
  endforeach()
endfunction()

# A GoogleTest executable registered with CTest test by test.
function(add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # The host's main connects the engine value types to the host's storage before any test runs,
  # so tests can build and read engine values without loading an extension.
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} engine_host_test_main GTest::gtest)
  if(CMAKE_CROSSCOMPILING)
    # Under an emulator (Wine) a program starts slowly: one CTest entry runs all its tests.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
  endif()
endfunction()

# A libFuzzer target plus a short CTest run of it (a few seconds, from an empty corpus).
function(add_fuzz_target name)
  cmake_parse_arguments(ARG "" "SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 10)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_test(NAME ${name} COMMAND ${name} -max_total_time=${ARG_SECONDS} -rss_limit_mb=1024 -timeout=10)
endfunction()
