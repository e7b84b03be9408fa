// Registry of tests.utils.

#include <pybind11/pybind11.h>

#include "registry.hpp"
#include "tests/navigation_zone_io/utils_tests.hpp"

// No py alias is declared here, so the type is spelled pybind11::module_; the names keep the test_
// prefix.
void registerUtilsTests(pybind11::module_& utils)
{
    REGISTER_FULL_NAME(utils, test_stringStartsWith);
    REGISTER_FULL_NAME(utils, test_stringEndsWith);
    REGISTER_FULL_NAME(utils, test_clipStringIfTooLong);
    REGISTER_FULL_NAME(utils, test_approxEqual);
}
