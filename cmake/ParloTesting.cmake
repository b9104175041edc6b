# Helpers that register test executables with CTest.
#
# parlo_add_qt_test(NAME name SOURCES ... LIBS ... [SANITIZE] [LABELS ...] [ENVIRONMENT ...])
#   A QtTest executable; runs with the offscreen platform unless ENVIRONMENT says otherwise.
# parlo_add_gtest(NAME name SOURCES ... LIBS ... [SANITIZE] [LABELS ...] [ENVIRONMENT ...])
#   SANITIZE: the test also runs in the asan preset.
#   A GoogleTest executable.

function(_parlo_register_test name)
  cmake_parse_arguments(ARG "" "" "LABELS;ENVIRONMENT;COMMAND" ${ARGN})
  if(ARG_COMMAND)
    add_test(NAME ${name} COMMAND ${ARG_COMMAND})
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS "${ARG_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${ARG_ENVIRONMENT}"
    TIMEOUT 300)
endfunction()

function(parlo_add_qt_test)
  cmake_parse_arguments(ARG "SANITIZE" "NAME" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT PARLO_BUILD_TESTS)
    return()
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE Qt6::Test ${ARG_LIBS})
  set(labels ${ARG_LABELS})
  if(ARG_SANITIZE)
    list(APPEND labels sanitize)
    set_property(GLOBAL APPEND PROPERTY PARLO_SANITIZED_TEST_TARGETS ${ARG_NAME})
  endif()
  _parlo_register_test(${ARG_NAME} LABELS ${labels} ENVIRONMENT ${ARG_ENVIRONMENT})
endfunction()

function(parlo_add_gtest)
  cmake_parse_arguments(ARG "SANITIZE" "NAME" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT PARLO_BUILD_TESTS)
    return()
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${ARG_LIBS})
  set(labels ${ARG_LABELS})
  if(ARG_SANITIZE)
    list(APPEND labels sanitize)
    set_property(GLOBAL APPEND PROPERTY PARLO_SANITIZED_TEST_TARGETS ${ARG_NAME})
  endif()
  _parlo_register_test(${ARG_NAME} LABELS ${labels} ENVIRONMENT ${ARG_ENVIRONMENT})
endfunction()

# Tests marked SANITIZE also run in the asan preset; scripts/test builds only these there.
function(parlo_finalize_sanitized_tests)
  get_property(targets GLOBAL PROPERTY PARLO_SANITIZED_TEST_TARGETS)
  add_custom_target(sanitized_tests)
  if(targets)
    add_dependencies(sanitized_tests ${targets})
  endif()
endfunction()
