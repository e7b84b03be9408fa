// Registry of tests.array, tests.array.factory and tests.learn_pybind11.

#include <pybind11/pybind11.h>

#include "registry.hpp"
#include "tests/array_access/array_access_tests.hpp"
#include "tests/array_factory/array_factory_tests.hpp"
#include "tests/array_operations/array_operations_tests.hpp"

namespace py = pybind11;

namespace register_array {

// Binds the uniformFromCount family into the factory submodule it is given. Each typed entry
// becomes one Python function per element type of its list, named base_ followed by
// ArrayElement<T>::name. The zero_step and incoherent_step entries each bind a single untyped
// function.
void registerUniformFromCountTests(py::module_& factory)
{
    REGISTER_TYPED_TEST(factory, uniformFromCount_positive_step, utils::NumericTypes);
    REGISTER_TYPED_TEST(factory, uniformFromCount_negative_step, utils::NumericTypes);
    REGISTER_TEST(factory, uniformFromCount_zero_step);
    REGISTER_TEST(factory, uniformFromCount_incoherent_step);
    // From here on the list is FloatingTypes, so these tests get no integer-type instances in
    // Python.
    REGISTER_TYPED_TEST(factory, uniformFromCount_endpoint_true, utils::FloatingTypes);
    REGISTER_TYPED_TEST(factory, uniformFromCount_endpoint_false, utils::FloatingTypes);
    REGISTER_TYPED_TEST(factory, uniformFromCount_num_zero, utils::FloatingTypes);
    REGISTER_TYPED_TEST(factory, uniformFromCount_num_one, utils::FloatingTypes);
    REGISTER_TYPED_TEST(factory, uniformFromCount_floating_point_values, utils::FloatingTypes);
}

// Construction, properties, strings, None-like arrays, scalars, contiguity, element types
// and the Data interface: entries 1 to 22 of tests.array.
void registerArrayInspectionTests(py::module_& array)
{
    // These run before the factory submodule is made, so their names come before the attribute
    // factory in the array module's dictionary; the order of the def calls is the order of the
    // entries.
    REGISTER_TEST(array, constructorEmpty);
    REGISTER_TEST(array, constructorPyArray);
    REGISTER_TEST(array, constructorString);
    REGISTER_TEST(array, constructorAnotherArray);
    REGISTER_TEST(array, getArrayProperties);
    REGISTER_TEST(array, getFlatIndex);
    REGISTER_TEST(array, getPyArray);
    REGISTER_TEST(array, extractString);
    REGISTER_TEST(array, getPrintStringAndInfo);
    REGISTER_TEST(array, sharingData);
    REGISTER_TEST(array, arrayWithStringHasStringTrue);
    REGISTER_TEST(array, arrayWithUnicodeStringHasStringTrue);
    REGISTER_TEST(array, arrayWithNumbersHasStringFalse);
    // This binds the global test_isNone. tests.data binds testdata::test_isNone under the same
    // Python name, and the two do not collide because they live in separate submodules.
    REGISTER_TEST(array, isNone);
    REGISTER_TEST(array, arrayWithNumbersIsNotNone);
    REGISTER_TEST(array, arrayWithStringIsNotNone);
    REGISTER_TEST(array, arrayWithNumberOfSizeZeroIsNone);
    // The three typed tests here run over AllTypes, while doNotHaveDataOfType just below stays one
    // untyped function.
    REGISTER_TYPED_TEST(array, isScalar, utils::AllTypes);
    REGISTER_TYPED_TEST(array, contiguity, utils::AllTypes);
    REGISTER_TYPED_TEST(array, hasDataOfType, utils::AllTypes);
    REGISTER_TEST(array, doNotHaveDataOfType);
    REGISTER_TEST(array, dataArrayInterface);
}

// Printing, views of one item, item references, pointers, accessors, flat indices and the
// string extraction: entries 23 to 42 of tests.array.
void registerArrayAccessTests(py::module_& array)
{
    REGISTER_TEST(array, print);
    REGISTER_TEST(array, ArrayPrintWithNone);
    REGISTER_TEST(array, ArrayPrintWithString);
    REGISTER_TEST(array, ArrayPrintWithUnicodeString);
    REGISTER_TEST(array, ArrayPrintWithContiguousArray);
    REGISTER_TEST(array, ArrayPrintWithNonContiguousArray);
    REGISTER_TEST(array, ArrayPrintWithLongArrayEven);
    REGISTER_TEST(array, ArrayPrintWithLongArrayOdd);
    // The slicing tests over AllTypes give one Python name per element type, such as
    // scalarSlicingProducesScalar_ followed by the element's name.
    REGISTER_TYPED_TEST(array, scalarSlicingProducesScalar, utils::AllTypes);
    REGISTER_TYPED_TEST(array, scalarSlicingDoesNotMakeCopy, utils::AllTypes);
    REGISTER_TYPED_TEST(array, getItemAtIndex, utils::AllTypes);
    REGISTER_TYPED_TEST(array, getPointerOfDataSafely, utils::AllTypes);
    REGISTER_TYPED_TEST(array, getPointerOfModifiableDataFast, utils::AllTypes);
    REGISTER_TYPED_TEST(array, getPointerOfReadOnlyDataFast, utils::AllTypes);
    // These use NumericTypes, the list InstantiatorAccessors is run over in the accessor tests.
    // The header declares these templates without bodies, so a type listed here but not
    // instantiated there leaves the address taken by the macro unresolved at link time.
    REGISTER_TYPED_TEST(array, getAccessorOfReadOnlyData, utils::NumericTypes);
    REGISTER_TYPED_TEST(array, getAccessorOfModifiableData, utils::NumericTypes);
    REGISTER_TEST(array, getFlatIndexOfArrayInStyleC);
    REGISTER_TEST(array, getFlatIndexOfArrayInStyleFortran);
    REGISTER_TEST(array, extractStringAscii);
    REGISTER_TEST(array, extractStringUnicode);
}

// The size and contract checks of ArrayMust: entries 78 to 87 of tests.array.
void registerArrayContractTests(py::module_& array)
{
    // The three size checks are untyped; the must-have checks after them mix typed entries with
    // single CatchExpectedError entries.
    REGISTER_TEST(array, assertSameSizeAsVector);
    REGISTER_TEST(array, assertSameSizeAsArray);
    REGISTER_TEST(array, assertSameSizeAsPyArray);
    REGISTER_TYPED_TEST(array, mustHaveDataOfTypeAndDimensions, utils::AllTypes);
    REGISTER_TYPED_TEST(array, mustHaveDataOfType, utils::AllTypes);
    REGISTER_TEST(array, mustHaveDataOfTypeCatchExpectedError);
    REGISTER_TEST(array, mustHaveDataOfDimensions);
    REGISTER_TEST(array, mustHaveDataOfDimensionsCatchExpectedError);
    REGISTER_TYPED_TEST(array, mustHaveValidDataTypeForSettingScalar, utils::AllTypes);
    REGISTER_TEST(array, mustHaveValidDataTypeForSettingScalarCatchExpectedError);
}

// Equality with arrays, scalars and texts, assignment and the compound operators, in their order.
void registerArrayOperationTests(py::module_& array)
{
    // Equality, assignment and the compound operators are registered in exactly this order, and
    // each typed entry adds its names in type-list order.
    REGISTER_TYPED_TEST(array, twoIdenticalArraysAreEqual, utils::AllTypes);
    REGISTER_TYPED_TEST(array, twoIdenticalArraysButWithDifferentMemoryLayoutAreEqual, utils::AllTypes);
    REGISTER_TYPED_TEST(array, twoArraysWithDifferentItemsAreNotEqual, utils::AllTypes);
    REGISTER_TEST(array, twoIdenticalArraysButWithDifferentDataTypesAreEqual);
    REGISTER_TYPED_TEST(array, twoArraysWithDifferentSizesAreNotEqual, utils::AllTypes);
    REGISTER_TYPED_TEST(array, twoArraysWithDifferentShapesButSameSizeAreEqual, utils::AllTypes);
    REGISTER_TYPED_TEST(array, arrayOfZerosIsEqualToScalarZero, utils::AllTypes);
    REGISTER_TYPED_TEST(array, arrayOfZerosIsDifferentToScalarOne, utils::AllTypes);
    REGISTER_TEST(array, rangeIsNeverEqualToScalar);
    REGISTER_TEST(array, twoIdenticalArraysContainingStringsAreEqual);
    REGISTER_TEST(array, twoIdenticalArraysContainingUnicodeStringsAreEqual);
    REGISTER_TEST(array, arrayEqualToString);
    REGISTER_TEST(array, arrayEqualToUnicodeString);
    REGISTER_TEST(array, arrayDifferentToString);
    REGISTER_TEST(array, numericalArrayDifferentToString);
    REGISTER_TYPED_TEST(array, setArrayToScalar, utils::AllTypes);
    REGISTER_TYPED_TEST(array, setFromArrayConsideringAllTypes, utils::AllTypes);
    REGISTER_TEST(array, setFromArrayToRange);
    REGISTER_TEST(array, catchErrorWhenAssigningWrongScalarType);
    REGISTER_TEST(array, catchErrorWhenAssigningScalarToStringArray);
    // The compound operators switch to NumericTypes, so the ConsideringAllTypes tests are bound
    // only for the numeric element types. setArrayToScalar and setFromArrayConsideringAllTypes
    // above take AllTypes.
    REGISTER_TYPED_TEST(array, addScalarConsideringAllTypes, utils::NumericTypes);
    REGISTER_TEST(array, addScalarToRange);
    REGISTER_TEST(array, substractScalarToRange);
    REGISTER_TYPED_TEST(array, multiplyScalarConsideringAllTypes, utils::NumericTypes);
    REGISTER_TEST(array, multiplyScalarToRange);
    // Division of a range is split into two separate untyped tests, one for integers and one for
    // floats.
    REGISTER_TEST(array, divideScalarToRangeOfIntegers);
    REGISTER_TEST(array, divideScalarToRangeOfFloats);
    REGISTER_TYPED_TEST(array, addFromArrayConsideringAllTypes, utils::NumericTypes);
    REGISTER_TEST(array, addFromArrayToRange);
    REGISTER_TYPED_TEST(array, substractFromArrayConsideringAllTypes, utils::NumericTypes);
    REGISTER_TEST(array, substractFromArrayToRange);
    REGISTER_TYPED_TEST(array, multiplyFromArrayConsideringAllTypes, utils::NumericTypes);
    REGISTER_TEST(array, multiplyFromArrayToRange);
    REGISTER_TYPED_TEST(array, divideFromArrayConsideringAllTypes, utils::NumericTypes);
    REGISTER_TEST(array, divideFromArrayToRange);
}

}  // namespace register_array

// Unlike the other register functions, this one receives the parent tests module and creates
// tests.array and tests.array.factory itself.
void registerArrayTests(py::module_& tests)
{
    // No docstring is given for this submodule, unlike factory below.
    py::module_ array = tests.def_submodule("array");
    register_array::registerArrayInspectionTests(array);
    // factory is an attribute of array, so its tests are reached as tests.array.factory.<name> and
    // share no namespace with the array entries.
    py::module_ factory = array.def_submodule("factory", "Array factory tests submodule");

    // The one-dimensional conversions, each taking the copy flag.
    REGISTER_TYPED_TEST(factory, from_carray_toArray1D, utils::AllTypes);
    REGISTER_TYPED_TEST(factory, from_stdarray_toArray1D, utils::AllTypes);
    REGISTER_TYPED_TEST(factory, from_vector_toArray1D, utils::AllTypes);
    // The two- and three-dimensional conversions follow in the same carray, stdarray, vector
    // order.
    REGISTER_TYPED_TEST(factory, from_carray_toArray2D, utils::AllTypes);
    REGISTER_TYPED_TEST(factory, from_stdarray_toArray2D, utils::AllTypes);
    REGISTER_TYPED_TEST(factory, from_vector_toArray2D, utils::AllTypes);
    REGISTER_TYPED_TEST(factory, from_carray_toArray3D, utils::AllTypes);
    REGISTER_TYPED_TEST(factory, from_stdarray_toArray3D, utils::AllTypes);
    REGISTER_TYPED_TEST(factory, from_vector_toArray3D, utils::AllTypes);
    // These two are declared among the array access tests but bound to factory, so Python finds
    // them under tests.array.factory.
    REGISTER_TEST(factory, arrayFromString);
    REGISTER_TEST(factory, arrayFromUnicodeString);
    // Called between the string conversions and zeros, so the uniformFromCount names sit at that
    // point among the factory entries.
    register_array::registerUniformFromCountTests(factory);
    // Each filler comes as a C-order and a Fortran-order test, over NumericTypes only.
    REGISTER_TYPED_TEST(factory, zeros_c_order, utils::NumericTypes);
    REGISTER_TYPED_TEST(factory, zeros_f_order, utils::NumericTypes);
    REGISTER_TYPED_TEST(factory, ones_c_order, utils::NumericTypes);
    REGISTER_TYPED_TEST(factory, ones_f_order, utils::NumericTypes);
    REGISTER_TYPED_TEST(factory, full_c_order, utils::NumericTypes);
    REGISTER_TYPED_TEST(factory, full_f_order, utils::NumericTypes);
    REGISTER_TYPED_TEST(factory, empty_c_order, utils::NumericTypes);
    REGISTER_TYPED_TEST(factory, empty_f_order, utils::NumericTypes);
    // The access tests are added to array only now, after the factory attribute, so their entries
    // follow it.
    register_array::registerArrayAccessTests(array);
    // Printing, slicing and item access come before these; the size and contract checks after.
    register_array::registerArrayOperationTests(array);
    // The contract checks go last, so their entries come after every operation test.
    register_array::registerArrayContractTests(array);
}

// Receives the learn_pybind11 submodule already made by the caller; both tests are untyped and
// take no binding arguments.
void registerLearnPybind11Tests(py::module_& learnPybind11)
{
    REGISTER_TEST(learnPybind11, slicingReferences);
    REGISTER_TEST(learnPybind11, pointerAccess);
}
