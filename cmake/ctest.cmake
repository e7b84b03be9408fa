# CTest's tests, each pytest in the checkout's environment (the configured Python, .venv's) on
# this build, as pytest run directly would run them but without the build's check (ctest tests
# what was built, and tests that ran at once would build at once): one test per submodule of the
# module tests with tests of its own (suite.<submodule>, such as suite.array.factory), listed from
# the built module by each build, then one per topic file of the own tests (own.<topic>, from
# python/test_<topic>.py), found when ctest runs. ctest reads them through ctest_tests.cmake,
# made here from cmake/ctest_tests.cmake.in. The sanitizer build's tests run through
# scripts/with-sanitizers. Tests marked slow are skipped, as scripts/run-tests skips them;
# PYTEST_ADDOPTS=--all runs them.

enable_testing()

set(PYTEST_COMMAND ${Python_EXECUTABLE} -m pytest -q -p no:cacheprovider)
if(SANITIZE)
  list(PREPEND PYTEST_COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-sanitizers)
endif()
# TESTS_UNDER_CTEST: the own tests that run ctest do not start it again from inside it.
set(PYTEST_ENVIRONMENT TESTS_BUILD_DIR=${CMAKE_BINARY_DIR} TESTS_BUILD_CHECKED=1 TESTS_UNDER_CTEST=1)

set(SUITE_LIST ${CMAKE_BINARY_DIR}/suite_submodules.cmake)
set(SUITE_LISTER ${Python_EXECUTABLE} ${CMAKE_SOURCE_DIR}/python/suite/ctest_tests.py ${CMAKE_BINARY_DIR} ${SUITE_LIST})
if(SANITIZE)
  list(PREPEND SUITE_LISTER ${CMAKE_SOURCE_DIR}/scripts/with-sanitizers)
endif()
add_custom_command(OUTPUT ${SUITE_LIST} COMMAND ${SUITE_LISTER}
                   DEPENDS core tests ${CMAKE_SOURCE_DIR}/python/suite/ctest_tests.py
                           ${CMAKE_SOURCE_DIR}/python/suite/module_tree.py
                   COMMENT "Listing the submodules of tests for ctest" VERBATIM)
add_custom_target(suite_submodules ALL DEPENDS ${SUITE_LIST})

configure_file(${CMAKE_SOURCE_DIR}/cmake/ctest_tests.cmake.in ${CMAKE_BINARY_DIR}/ctest_tests.cmake @ONLY)
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/ctest_tests.cmake)
