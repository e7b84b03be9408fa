// Registry of tests.utils.

#include <pybind11/pybind11.h>

#include "registry.hpp"
#include "tests/navigation_zone_io/utils_tests.hpp"

void registerUtilsTests(pybind11::module_& utils)
{
    utils.def("test_stringStartsWith", &test_stringStartsWith);
    utils.def("test_stringEndsWith", &test_stringEndsWith);
    utils.def("test_clipStringIfTooLong", &test_clipStringIfTooLong);
    utils.def("test_approxEqual", &test_approxEqual);
}
