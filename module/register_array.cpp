// Registry of tests.array and tests.array.factory.

#include <pybind11/pybind11.h>

#include "registry.hpp"
#include "tests/array_access/array_access_tests.hpp"
#include "tests/array_factory/array_factory_tests.hpp"
#include "tests/array_operations/array_operations_tests.hpp"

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

// Construction, properties, strings, None-like arrays, scalars, contiguity, element types
// and the Data interface: entries 1 to 22 of tests.array.
void registerArrayInspectionTests(py::module_& array)
{
    array.def("constructorEmpty", &test_constructorEmpty);
    array.def("constructorPyArray", &test_constructorPyArray);
    array.def("constructorString", &test_constructorString);
    array.def("constructorAnotherArray", &test_constructorAnotherArray);
    array.def("getArrayProperties", &test_getArrayProperties);
    array.def("getFlatIndex", &test_getFlatIndex);
    array.def("getPyArray", &test_getPyArray);
    array.def("extractString", &test_extractString);
    array.def("getPrintStringAndInfo", &test_getPrintStringAndInfo);
    array.def("sharingData", &test_sharingData);
    array.def("arrayWithStringHasStringTrue", &test_arrayWithStringHasStringTrue);
    array.def("arrayWithUnicodeStringHasStringTrue", &test_arrayWithUnicodeStringHasStringTrue);
    array.def("arrayWithNumbersHasStringFalse", &test_arrayWithNumbersHasStringFalse);
    array.def("isNone", &test_isNone);
    array.def("arrayWithNumbersIsNotNone", &test_arrayWithNumbersIsNotNone);
    array.def("arrayWithStringIsNotNone", &test_arrayWithStringIsNotNone);
    array.def("arrayWithNumberOfSizeZeroIsNone", &test_arrayWithNumberOfSizeZeroIsNone);
    REGISTER_TYPED_TEST(array, "isScalar", test_isScalar, utils::AllTypes);
    REGISTER_TYPED_TEST(array, "contiguity", test_contiguity, utils::AllTypes);
    REGISTER_TYPED_TEST(array, "hasDataOfType", test_hasDataOfType, utils::AllTypes);
    array.def("doNotHaveDataOfType", &test_doNotHaveDataOfType);
    array.def("dataArrayInterface", &test_dataArrayInterface);
}

// Printing, views of one item, item references, pointers, accessors, flat indices and the
// string extraction: entries 23 to 42 of tests.array.
void registerArrayAccessTests(py::module_& array)
{
    array.def("print", &test_print);
    array.def("ArrayPrintWithNone", &test_ArrayPrintWithNone);
    array.def("ArrayPrintWithString", &test_ArrayPrintWithString);
    array.def("ArrayPrintWithUnicodeString", &test_ArrayPrintWithUnicodeString);
    array.def("ArrayPrintWithContiguousArray", &test_ArrayPrintWithContiguousArray);
    array.def("ArrayPrintWithNonContiguousArray", &test_ArrayPrintWithNonContiguousArray);
    array.def("ArrayPrintWithLongArrayEven", &test_ArrayPrintWithLongArrayEven);
    array.def("ArrayPrintWithLongArrayOdd", &test_ArrayPrintWithLongArrayOdd);
    REGISTER_TYPED_TEST(array, "scalarSlicingProducesScalar", test_scalarSlicingProducesScalar, utils::AllTypes);
    REGISTER_TYPED_TEST(array, "scalarSlicingDoesNotMakeCopy", test_scalarSlicingDoesNotMakeCopy, utils::AllTypes);
    REGISTER_TYPED_TEST(array, "getItemAtIndex", test_getItemAtIndex, utils::AllTypes);
    REGISTER_TYPED_TEST(array, "getPointerOfDataSafely", test_getPointerOfDataSafely, utils::AllTypes);
    REGISTER_TYPED_TEST(array, "getPointerOfModifiableDataFast", test_getPointerOfModifiableDataFast,
                        utils::AllTypes);
    REGISTER_TYPED_TEST(array, "getPointerOfReadOnlyDataFast", test_getPointerOfReadOnlyDataFast, utils::AllTypes);
    REGISTER_TYPED_TEST(array, "getAccessorOfReadOnlyData", test_getAccessorOfReadOnlyData, utils::NumericTypes);
    REGISTER_TYPED_TEST(array, "getAccessorOfModifiableData", test_getAccessorOfModifiableData,
                        utils::NumericTypes);
    array.def("getFlatIndexOfArrayInStyleC", &test_getFlatIndexOfArrayInStyleC);
    array.def("getFlatIndexOfArrayInStyleFortran", &test_getFlatIndexOfArrayInStyleFortran);
    array.def("extractStringAscii", &test_extractStringAscii);
    array.def("extractStringUnicode", &test_extractStringUnicode);
}

// The size and contract checks of ArrayMust: entries 78 to 87 of tests.array.
void registerArrayContractTests(py::module_& array)
{
    array.def("assertSameSizeAsVector", &test_assertSameSizeAsVector);
    array.def("assertSameSizeAsArray", &test_assertSameSizeAsArray);
    array.def("assertSameSizeAsPyArray", &test_assertSameSizeAsPyArray);
    REGISTER_TYPED_TEST(array, "mustHaveDataOfTypeAndDimensions", test_mustHaveDataOfTypeAndDimensions,
                        utils::AllTypes);
    REGISTER_TYPED_TEST(array, "mustHaveDataOfType", test_mustHaveDataOfType, utils::AllTypes);
    array.def("mustHaveDataOfTypeCatchExpectedError", &test_mustHaveDataOfTypeCatchExpectedError);
    array.def("mustHaveDataOfDimensions", &test_mustHaveDataOfDimensions);
    array.def("mustHaveDataOfDimensionsCatchExpectedError", &test_mustHaveDataOfDimensionsCatchExpectedError);
    REGISTER_TYPED_TEST(array, "mustHaveValidDataTypeForSettingScalar", test_mustHaveValidDataTypeForSettingScalar,
                        utils::AllTypes);
    array.def("mustHaveValidDataTypeForSettingScalarCatchExpectedError",
              &test_mustHaveValidDataTypeForSettingScalarCatchExpectedError);
}

// Equality with arrays, scalars and texts, assignment and the compound operators, in their order.
void registerArrayOperationTests(py::module_& array)
{
    REGISTER_TYPED_TEST(array, "twoIdenticalArraysAreEqual", test_twoIdenticalArraysAreEqual, utils::AllTypes);
    REGISTER_TYPED_TEST(array, "twoIdenticalArraysButWithDifferentMemoryLayoutAreEqual",
                        test_twoIdenticalArraysButWithDifferentMemoryLayoutAreEqual, utils::AllTypes);
    REGISTER_TYPED_TEST(array, "twoArraysWithDifferentItemsAreNotEqual", test_twoArraysWithDifferentItemsAreNotEqual,
                        utils::AllTypes);
    array.def("twoIdenticalArraysButWithDifferentDataTypesAreEqual",
              &test_twoIdenticalArraysButWithDifferentDataTypesAreEqual);
    REGISTER_TYPED_TEST(array, "twoArraysWithDifferentSizesAreNotEqual", test_twoArraysWithDifferentSizesAreNotEqual,
                        utils::AllTypes);
    REGISTER_TYPED_TEST(array, "twoArraysWithDifferentShapesButSameSizeAreEqual",
                        test_twoArraysWithDifferentShapesButSameSizeAreEqual, utils::AllTypes);
    REGISTER_TYPED_TEST(array, "arrayOfZerosIsEqualToScalarZero", test_arrayOfZerosIsEqualToScalarZero,
                        utils::AllTypes);
    REGISTER_TYPED_TEST(array, "arrayOfZerosIsDifferentToScalarOne", test_arrayOfZerosIsDifferentToScalarOne,
                        utils::AllTypes);
    array.def("rangeIsNeverEqualToScalar", &test_rangeIsNeverEqualToScalar);
    array.def("twoIdenticalArraysContainingStringsAreEqual", &test_twoIdenticalArraysContainingStringsAreEqual);
    array.def("twoIdenticalArraysContainingUnicodeStringsAreEqual",
              &test_twoIdenticalArraysContainingUnicodeStringsAreEqual);
    array.def("arrayEqualToString", &test_arrayEqualToString);
    array.def("arrayEqualToUnicodeString", &test_arrayEqualToUnicodeString);
    array.def("arrayDifferentToString", &test_arrayDifferentToString);
    array.def("numericalArrayDifferentToString", &test_numericalArrayDifferentToString);
    REGISTER_TYPED_TEST(array, "setArrayToScalar", test_setArrayToScalar, utils::AllTypes);
    REGISTER_TYPED_TEST(array, "setFromArrayConsideringAllTypes", test_setFromArrayConsideringAllTypes,
                        utils::AllTypes);
    array.def("setFromArrayToRange", &test_setFromArrayToRange);
    array.def("catchErrorWhenAssigningWrongScalarType", &test_catchErrorWhenAssigningWrongScalarType);
    array.def("catchErrorWhenAssigningScalarToStringArray", &test_catchErrorWhenAssigningScalarToStringArray);
    REGISTER_TYPED_TEST(array, "addScalarConsideringAllTypes", test_addScalarConsideringAllTypes,
                        utils::NumericTypes);
    array.def("addScalarToRange", &test_addScalarToRange);
    array.def("substractScalarToRange", &test_substractScalarToRange);
    REGISTER_TYPED_TEST(array, "multiplyScalarConsideringAllTypes", test_multiplyScalarConsideringAllTypes,
                        utils::NumericTypes);
    array.def("multiplyScalarToRange", &test_multiplyScalarToRange);
    array.def("divideScalarToRangeOfIntegers", &test_divideScalarToRangeOfIntegers);
    array.def("divideScalarToRangeOfFloats", &test_divideScalarToRangeOfFloats);
    REGISTER_TYPED_TEST(array, "addFromArrayConsideringAllTypes", test_addFromArrayConsideringAllTypes,
                        utils::NumericTypes);
    array.def("addFromArrayToRange", &test_addFromArrayToRange);
    REGISTER_TYPED_TEST(array, "substractFromArrayConsideringAllTypes", test_substractFromArrayConsideringAllTypes,
                        utils::NumericTypes);
    array.def("substractFromArrayToRange", &test_substractFromArrayToRange);
    REGISTER_TYPED_TEST(array, "multiplyFromArrayConsideringAllTypes", test_multiplyFromArrayConsideringAllTypes,
                        utils::NumericTypes);
    array.def("multiplyFromArrayToRange", &test_multiplyFromArrayToRange);
    REGISTER_TYPED_TEST(array, "divideFromArrayConsideringAllTypes", test_divideFromArrayConsideringAllTypes,
                        utils::NumericTypes);
    array.def("divideFromArrayToRange", &test_divideFromArrayToRange);
}

}  // namespace

void registerArrayTests(py::module_& tests)
{
    py::module_ array = tests.def_submodule("array");
    registerArrayInspectionTests(array);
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
    factory.def("arrayFromString", &test_arrayFromString);
    factory.def("arrayFromUnicodeString", &test_arrayFromUnicodeString);
    registerUniformFromCountTests(factory);
    REGISTER_TYPED_TEST(factory, "zeros_c_order", test_zeros_c_order, utils::NumericTypes);
    REGISTER_TYPED_TEST(factory, "zeros_f_order", test_zeros_f_order, utils::NumericTypes);
    REGISTER_TYPED_TEST(factory, "ones_c_order", test_ones_c_order, utils::NumericTypes);
    REGISTER_TYPED_TEST(factory, "ones_f_order", test_ones_f_order, utils::NumericTypes);
    REGISTER_TYPED_TEST(factory, "full_c_order", test_full_c_order, utils::NumericTypes);
    REGISTER_TYPED_TEST(factory, "full_f_order", test_full_f_order, utils::NumericTypes);
    REGISTER_TYPED_TEST(factory, "empty_c_order", test_empty_c_order, utils::NumericTypes);
    REGISTER_TYPED_TEST(factory, "empty_f_order", test_empty_f_order, utils::NumericTypes);
    registerArrayAccessTests(array);
    // Printing, slicing and item access come before these; the size and contract checks after.
    registerArrayOperationTests(array);
    registerArrayContractTests(array);
}
