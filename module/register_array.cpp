// Registry of tests.array and tests.array.factory.

#include <pybind11/pybind11.h>

#include "registry.hpp"
#include "tests/array_factory/array_factory_tests.hpp"

namespace py = pybind11;

namespace {

using FloatingTypes = utils::TypeList<float, double>;

void registerUniformFromCountTests(py::module_& factory)
{
    REGISTER_TYPED_TEST(factory, "uniformFromCount_positive_step", test_uniformFromCount_positive_step,
                        utils::NumericTypes);
    REGISTER_TYPED_TEST(factory, "uniformFromCount_negative_step", test_uniformFromCount_negative_step,
                        utils::NumericTypes);
    factory.def("uniformFromCount_zero_step", &test_uniformFromCount_zero_step);
    factory.def("uniformFromCount_incoherent_step", &test_uniformFromCount_incoherent_step);
    REGISTER_TYPED_TEST(factory, "uniformFromCount_endpoint_true", test_uniformFromCount_endpoint_true, FloatingTypes);
    REGISTER_TYPED_TEST(factory, "uniformFromCount_endpoint_false", test_uniformFromCount_endpoint_false,
                        FloatingTypes);
    REGISTER_TYPED_TEST(factory, "uniformFromCount_num_zero", test_uniformFromCount_num_zero, FloatingTypes);
    REGISTER_TYPED_TEST(factory, "uniformFromCount_num_one", test_uniformFromCount_num_one, FloatingTypes);
    REGISTER_TYPED_TEST(factory, "uniformFromCount_floating_point_values", test_uniformFromCount_floating_point_values,
                        FloatingTypes);
}

}  // namespace

void registerArrayTests(py::module_& tests)
{
    py::module_ array = tests.def_submodule("array");
    py::module_ factory = array.def_submodule("factory", "Array factory tests submodule");

    // The one-dimensional conversions, each taking the copy flag.
    registry::registerTypedTest(factory, "from_carray_toArray1D", utils::AllTypes{},
                                TEST_INSTANCE(test_from_carray_toArray1D));
    registry::registerTypedTest(factory, "from_stdarray_toArray1D", utils::AllTypes{},
                                TEST_INSTANCE(test_from_stdarray_toArray1D));
    registry::registerTypedTest(factory, "from_vector_toArray1D", utils::AllTypes{},
                                TEST_INSTANCE(test_from_vector_toArray1D));
    REGISTER_TYPED_TEST(factory, "from_carray_toArray2D", test_from_carray_toArray2D, utils::AllTypes);
    REGISTER_TYPED_TEST(factory, "from_stdarray_toArray2D", test_from_stdarray_toArray2D, utils::AllTypes);
    REGISTER_TYPED_TEST(factory, "from_vector_toArray2D", test_from_vector_toArray2D, utils::AllTypes);
    REGISTER_TYPED_TEST(factory, "from_carray_toArray3D", test_from_carray_toArray3D, utils::AllTypes);
    REGISTER_TYPED_TEST(factory, "from_stdarray_toArray3D", test_from_stdarray_toArray3D, utils::AllTypes);
    REGISTER_TYPED_TEST(factory, "from_vector_toArray3D", test_from_vector_toArray3D, utils::AllTypes);
    // arrayFromString and arrayFromUnicodeString go here, with the string array tests.
    registerUniformFromCountTests(factory);
    REGISTER_TYPED_TEST(factory, "zeros_c_order", test_zeros_c_order, utils::NumericTypes);
    REGISTER_TYPED_TEST(factory, "zeros_f_order", test_zeros_f_order, utils::NumericTypes);
    REGISTER_TYPED_TEST(factory, "ones_c_order", test_ones_c_order, utils::NumericTypes);
    REGISTER_TYPED_TEST(factory, "ones_f_order", test_ones_f_order, utils::NumericTypes);
    REGISTER_TYPED_TEST(factory, "full_c_order", test_full_c_order, utils::NumericTypes);
    REGISTER_TYPED_TEST(factory, "full_f_order", test_full_f_order, utils::NumericTypes);
    REGISTER_TYPED_TEST(factory, "empty_c_order", test_empty_c_order, utils::NumericTypes);
    REGISTER_TYPED_TEST(factory, "empty_f_order", test_empty_f_order, utils::NumericTypes);
}
