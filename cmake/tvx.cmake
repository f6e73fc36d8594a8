# Project helpers.

# tvx_add_gtest(<target> LABEL <label> SOURCES <files...> [LIBS <libs...>])
# One GoogleTest executable; every test in it is registered with CTest and
# carries the label of its area.
function(tvx_add_gtest target)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "tvx_add_gtest(${target}): LABEL is required")
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${ARG_LABEL}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# tvx_add_include_check(<name> LABEL <label> ROOT <dir> HEADER <file name>
#                       [ALLOWED <folders...>])
# A test that fails when a source of a folder of <dir> other than the
# allowed ones includes <file name> (cmake/tvx_include_check.cmake).
function(tvx_add_include_check name)
  cmake_parse_arguments(ARG "" "LABEL;ROOT;HEADER" "ALLOWED" ${ARGN})
  if(NOT ARG_LABEL OR NOT ARG_ROOT OR NOT ARG_HEADER)
    message(FATAL_ERROR "tvx_add_include_check(${name}): LABEL, ROOT and HEADER are required")
  endif()
  string(REPLACE ";" "," allowed "${ARG_ALLOWED}")
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DROOT=${ARG_ROOT} -DHEADER=${ARG_HEADER} -DALLOWED=${allowed}
            -P ${PROJECT_SOURCE_DIR}/cmake/tvx_include_check.cmake)
  set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL})
endfunction()
