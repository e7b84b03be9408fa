"""The module itself: version gate, one body run per interpreter, the submodule tree, the
registry's names, order and call forms, and the names it leaves out.

Covers module/module.cpp, module/registry.hpp, module/typelist.hpp, module/export.hpp and the
registration files module/register_array.cpp, module/register_io.cpp,
module/register_navigation_zone.cpp, module/register_node.cpp and module/register_utils.cpp."""

import ctypes
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

import suite_fixture
import tests
from harness.build_env import BUILD_DIR
from support.arrays import NUMERIC_TYPE_NAMES as NUMERIC, TYPE_NAMES as ALL
from support.child_processes import another_python, run_python

FLOATING = ["float", "double"]


def family(base, suffixes):
    return [f"{base}_{s}" for s in suffixes]


# tests.array.factory in registration order.
FACTORY = [
    *family("from_carray_toArray1D", ALL),
    *family("from_stdarray_toArray1D", ALL),
    *family("from_vector_toArray1D", ALL),
    *family("from_carray_toArray2D", ALL),
    *family("from_stdarray_toArray2D", ALL),
    *family("from_vector_toArray2D", ALL),
    *family("from_carray_toArray3D", ALL),
    *family("from_stdarray_toArray3D", ALL),
    *family("from_vector_toArray3D", ALL),
    "arrayFromString",
    "arrayFromUnicodeString",
    *family("uniformFromCount_positive_step", NUMERIC),
    *family("uniformFromCount_negative_step", NUMERIC),
    "uniformFromCount_zero_step",
    "uniformFromCount_incoherent_step",
    *family("uniformFromCount_endpoint_true", FLOATING),
    *family("uniformFromCount_endpoint_false", FLOATING),
    *family("uniformFromCount_num_zero", FLOATING),
    *family("uniformFromCount_num_one", FLOATING),
    *family("uniformFromCount_floating_point_values", FLOATING),
    *family("zeros_c_order", NUMERIC),
    *family("zeros_f_order", NUMERIC),
    *family("ones_c_order", NUMERIC),
    *family("ones_f_order", NUMERIC),
    *family("full_c_order", NUMERIC),
    *family("full_f_order", NUMERIC),
    *family("empty_c_order", NUMERIC),
    *family("empty_f_order", NUMERIC),
]

# tests.array in registration order; the submodule factory is made after entry 22.
ARRAY = [
    "constructorEmpty",
    "constructorPyArray",
    "constructorString",
    "constructorAnotherArray",
    "getArrayProperties",
    "getFlatIndex",
    "getPyArray",
    "extractString",
    "getPrintStringAndInfo",
    "sharingData",
    "arrayWithStringHasStringTrue",
    "arrayWithUnicodeStringHasStringTrue",
    "arrayWithNumbersHasStringFalse",
    "isNone",
    "arrayWithNumbersIsNotNone",
    "arrayWithStringIsNotNone",
    "arrayWithNumberOfSizeZeroIsNone",
    *family("isScalar", ALL),
    *family("contiguity", ALL),
    *family("hasDataOfType", ALL),
    "doNotHaveDataOfType",
    "dataArrayInterface",
    "factory",
    "print",
    "ArrayPrintWithNone",
    "ArrayPrintWithString",
    "ArrayPrintWithUnicodeString",
    "ArrayPrintWithContiguousArray",
    "ArrayPrintWithNonContiguousArray",
    "ArrayPrintWithLongArrayEven",
    "ArrayPrintWithLongArrayOdd",
    *family("scalarSlicingProducesScalar", ALL),
    *family("scalarSlicingDoesNotMakeCopy", ALL),
    *family("getItemAtIndex", ALL),
    *family("getPointerOfDataSafely", ALL),
    *family("getPointerOfModifiableDataFast", ALL),
    *family("getPointerOfReadOnlyDataFast", ALL),
    *family("getAccessorOfReadOnlyData", NUMERIC),
    *family("getAccessorOfModifiableData", NUMERIC),
    "getFlatIndexOfArrayInStyleC",
    "getFlatIndexOfArrayInStyleFortran",
    "extractStringAscii",
    "extractStringUnicode",
    *family("twoIdenticalArraysAreEqual", ALL),
    *family("twoIdenticalArraysButWithDifferentMemoryLayoutAreEqual", ALL),
    *family("twoArraysWithDifferentItemsAreNotEqual", ALL),
    "twoIdenticalArraysButWithDifferentDataTypesAreEqual",
    *family("twoArraysWithDifferentSizesAreNotEqual", ALL),
    *family("twoArraysWithDifferentShapesButSameSizeAreEqual", ALL),
    *family("arrayOfZerosIsEqualToScalarZero", ALL),
    *family("arrayOfZerosIsDifferentToScalarOne", ALL),
    "rangeIsNeverEqualToScalar",
    "twoIdenticalArraysContainingStringsAreEqual",
    "twoIdenticalArraysContainingUnicodeStringsAreEqual",
    "arrayEqualToString",
    "arrayEqualToUnicodeString",
    "arrayDifferentToString",
    "numericalArrayDifferentToString",
    *family("setArrayToScalar", ALL),
    *family("setFromArrayConsideringAllTypes", ALL),
    "setFromArrayToRange",
    "catchErrorWhenAssigningWrongScalarType",
    "catchErrorWhenAssigningScalarToStringArray",
    *family("addScalarConsideringAllTypes", NUMERIC),
    "addScalarToRange",
    "substractScalarToRange",
    *family("multiplyScalarConsideringAllTypes", NUMERIC),
    "multiplyScalarToRange",
    "divideScalarToRangeOfIntegers",
    "divideScalarToRangeOfFloats",
    *family("addFromArrayConsideringAllTypes", NUMERIC),
    "addFromArrayToRange",
    *family("substractFromArrayConsideringAllTypes", NUMERIC),
    "substractFromArrayToRange",
    *family("multiplyFromArrayConsideringAllTypes", NUMERIC),
    "multiplyFromArrayToRange",
    *family("divideFromArrayConsideringAllTypes", NUMERIC),
    "divideFromArrayToRange",
    "assertSameSizeAsVector",
    "assertSameSizeAsArray",
    "assertSameSizeAsPyArray",
    *family("mustHaveDataOfTypeAndDimensions", ALL),
    *family("mustHaveDataOfType", ALL),
    "mustHaveDataOfTypeCatchExpectedError",
    "mustHaveDataOfDimensions",
    "mustHaveDataOfDimensionsCatchExpectedError",
    *family("mustHaveValidDataTypeForSettingScalar", ALL),
    "mustHaveValidDataTypeForSettingScalarCatchExpectedError",
]

IO = ["test_write_nodes", "test_read", "test_write_link_nodes", "test_read_links", "list_root_links",
      "test_write_yaml_nodes", "test_read_yaml", "test_write_yaml_link_nodes", "test_read_yaml_links",
      "test_read_yaml_cgns_tree"]

NODE = ["test_init", "test_name", "test_setName", "test_type", "test_setType", "test_binding_setNameAndTypeFromPython",
        "test_noData", "test_children_empty", "test_parent_empty", "test_root_itself", "test_level_0",
        "test_position_null", "test_getPath_itself", "test_attachTo", "test_attachTo_multiple_levels", "test_addChild",
        "test_example_addChild", "test_addChildAsPointer", "test_detach_0", "test_detach_1", "test_detach_2",
        "test_detach_3", "test_delete_multiple_descendants", "test_getPath", "test_root", "test_level",
        "test_printTree", "test_children", "test_binding_addChildrenFromPython", "test_position", "test_hasChildren",
        "test_siblings", "test_hasSiblings", "test_getChildrenNames", "test_addChildren",
        "test_overrideSiblingByName_attachTo", "test_overrideSiblingByName_addChild",
        "test_overrideSiblingByName_addChildren", "test_swap", "test_copy", "test_getAtPath", "test_getLinks",
        "test_setParametersAndGetParameters", "test_getParametersMixedListAndDictFallback",
        "test_node_method_examples", "test_reloadNodeData", "test_saveThisNodeOnly", "test_merge"]

NODE_FACTORY = ["test_newNodeNoArgs", "test_newNodeNoArgsHasNoneData", "test_newNodeOnlyName",
                "test_newNodeOnlyNameChars", "test_newNodeNameAndType", "test_newNodeNameTypeAndData",
                "test_newNodeDataString", "test_newNodeDataStringChars", "test_newNodeParent"]

DATA = ["hasString", "isNone", "isScalar", "expectedString", "extractString", "isEqualToInteger"]

NAVIGATION = ["childByName", "byName", "allByName", "byNameRegex", "allByNameRegex", "byNameGlob", "allByNameGlob",
              "childByType", "byType", "allByType", "byTypeRegex", "allByTypeRegex", "byTypeGlob", "allByTypeGlob",
              "childByData", "childByDataUsingChar", "childByDataScalarDirect", "byData", "allByData", "byDataGlob",
              "allByDataGlob", "byDataScalarDirect", "allByDataScalarDirect", "byAnd", "byAndScalar", "allByAnd",
              "depthSemantics"]

NODE_GROUP = ["test_operator_plus_attachToFirstParent", "test_operator_div_addChild_chain",
              "test_operator_div_with_plus_group", "test_operator_nested_expression_tree", "test_nodes_accessor",
              "test_empty_group"]

ZONE = ["test_zone_init", "test_zone_structure_flags", "test_zone_metrics", "test_zone_new_fields",
        "test_zone_fields_accessors", "test_zone_all_fields_and_xyz", "test_zone_infer_location_and_coherency",
        "test_zone_update_shape", "test_zone_is_empty", "test_zone_boundaries"]

UTILS = ["test_stringStartsWith", "test_stringEndsWith", "test_clipStringIfTooLong", "test_approxEqual"]

LEARN_PYBIND11 = ["slicingReferences", "pointerAccess"]

# Every submodule's registered names, in registration order.
REGISTERED = {
    "io": IO,
    "array": ARRAY,
    "array.factory": FACTORY,
    "node": NODE,
    "node_factory": NODE_FACTORY,
    "data": DATA,
    "navigation": NAVIGATION,
    "node_group": NODE_GROUP,
    "zone": ZONE,
    "utils": UTILS,
    "learn_pybind11": LEARN_PYBIND11,
}

# Tests that are not built yet; they are left out of the expected order.
NOT_YET = {}

SUBMODULES = ["io", "array", "node", "node_factory", "data", "navigation", "node_group", "zone", "utils",
              "learn_pybind11"]


def public_names(module):
    return [name for name in vars(module) if not name.startswith("__")]


def built_module():
    return pathlib.Path(tests.__file__)


def test_version_gate_refuses_another_python(tmp_path):
    interpreter = another_python()
    if interpreter is None:
        pytest.skip("no CPython 3.10, 3.11, 3.12 or 3.14 on this machine")
    shutil.copy(built_module(), tmp_path / "tests.so")
    shutil.copy(BUILD_DIR / "libcore_shared.so", tmp_path / "libcore_shared.so")
    result = run_python(interpreter, """
        import os, sys
        sys.setdlopenflags(os.RTLD_LAZY)
        sys.path.insert(0, os.getcwd())
        try:
            import tests
        except ImportError as error:
            print(error)
            print(sys.version)
        else:
            print("imported")
    """, cwd=tmp_path)
    message, version = result.stdout.splitlines()
    assert message == ("Python version mismatch: module was compiled for Python 3.13, but the interpreter "
                       f"version is incompatible: {version}.")


def test_second_import_gives_the_same_module_without_running_the_body():
    result = run_python(sys.executable, f"""
        import importlib, sys
        sys.path.insert(0, {str(BUILD_DIR)!r})
        import core, tests
        first, factory, function = tests, tests.array.factory, tests.array.factory.zeros_c_order_float
        del sys.modules["tests"]
        import tests
        assert tests is first, "a new module object"
        assert tests.array.factory is factory, "a new submodule"
        assert tests.array.factory.zeros_c_order_float is function, "the body ran again"
        assert importlib.reload(tests) is first
        assert tests.array.factory.zeros_c_order_float is function, "reload ran the body again"
        print("ok")
    """)
    assert result.stdout.strip() == "ok", result.stderr


def test_isolated_subinterpreter_refuses_the_module():
    result = run_python(sys.executable, f"""
        import _interpreters
        interp = _interpreters.create()
        error = _interpreters.run_string(interp, "import sys; sys.path.insert(0, {str(BUILD_DIR)!r}); import tests")
        print(error.type.__name__, error.msg)
    """)
    assert result.stdout.strip() == "ImportError module tests does not support loading in subinterpreters"


class ModuleDefSlot(ctypes.Structure):
    _fields_ = [("slot", ctypes.c_int), ("value", ctypes.c_void_p)]


class ModuleDef(ctypes.Structure):
    _fields_ = [("ob_refcnt", ctypes.c_ssize_t), ("ob_type", ctypes.c_void_p), ("m_init", ctypes.c_void_p),
                ("m_index", ctypes.c_ssize_t), ("m_copy", ctypes.c_void_p), ("m_name", ctypes.c_char_p),
                ("m_doc", ctypes.c_char_p), ("m_size", ctypes.c_ssize_t), ("m_methods", ctypes.c_void_p),
                ("m_slots", ctypes.POINTER(ModuleDefSlot)), ("m_traverse", ctypes.c_void_p),
                ("m_clear", ctypes.c_void_p), ("m_free", ctypes.c_void_p)]


def test_module_definition_and_slots():
    get_def = ctypes.pythonapi.PyModule_GetDef
    get_def.restype, get_def.argtypes = ctypes.POINTER(ModuleDef), [ctypes.py_object]
    definition = get_def(tests).contents
    assert (definition.m_name, definition.m_doc, definition.m_size, definition.m_methods) == (b"tests", None, 0, None)
    assert (definition.m_traverse, definition.m_clear, definition.m_free) == (None, None, None)
    slots = [(definition.m_slots[i].slot, definition.m_slots[i].value) for i in range(4)]
    # Py_mod_create, Py_mod_exec, Py_mod_multiple_interpreters (not supported), terminator.
    assert [slot for slot, _ in slots] == [1, 2, 3, 0]
    assert slots[0][1] is not None and slots[1][1] is not None
    assert slots[2][1] is None and slots[3][1] is None


def test_create_slot_reports_a_failing_name_lookup():
    # A spec name whose hash fails breaks the module cache lookup of the create slot.
    result = run_python(sys.executable, f"""
        import importlib.util, sys
        sys.path.insert(0, {str(BUILD_DIR)!r})
        import core
        spec = importlib.util.find_spec("tests")
        class Unhashable(str):
            def __hash__(self):
                raise RuntimeError("no hash")
        spec.name = Unhashable("tests")
        try:
            importlib.util.module_from_spec(spec)
        except ImportError as error:
            print(error, "|", repr(error.__cause__))
        import tests
        print(tests.array.factory.zeros_c_order_float())
    """)
    assert result.stdout.splitlines() == ["initialization failed | RuntimeError('no hash')", "None"], result.stderr


SUFFIXES = {"bool": "bool", "float": "float", "double": "double", "signed char": "int8", "short": "int16",
            "int": "int32", "long": "int64", "unsigned char": "uint8", "unsigned short": "uint16",
            "unsigned int": "uint32", "unsigned long": "uint64"}
NAMESPACES = {"io": "test_io", "data": "testdata"}
FULL_NAMES = {"io", "node", "node_factory", "node_group", "zone", "utils"}
SYMBOL = re.compile(r"(?:void )?(?:(\w+)::)?(\w+)(?:<([\w ]+)>)?\(.*\)")


def python_name(submodule, symbol):
    """The name under which the naming rule registers the C++ function symbol in submodule."""
    namespace, function, element_type = SYMBOL.fullmatch(symbol).groups()
    assert (namespace or "") == NAMESPACES.get(submodule, ""), symbol
    if submodule not in FULL_NAMES:
        assert function.startswith("test_"), symbol
        function = function.removeprefix("test_")
    return f"{function}_{SUFFIXES[element_type]}" if element_type else function


def test_every_name_is_bound_to_the_test_it_names():
    bound = []
    for submodule, names in REGISTERED.items():
        module = sys.modules[f"tests.{submodule}"]
        for name in names:
            if name == "factory":
                continue
            symbol, library = suite_fixture.bound_function(getattr(module, name))
            assert pathlib.Path(library).samefile(built_module()), (name, library)
            assert python_name(submodule, symbol) == name, (submodule, name, symbol)
            bound.append(symbol)
    assert len(set(bound)) == len(bound)


def test_submodule_tree_and_docstrings():
    assert public_names(tests) == SUBMODULES
    for name in SUBMODULES:
        submodule = getattr(tests, name)
        assert submodule.__name__ == f"tests.{name}"
        assert sys.modules[f"tests.{name}"] is submodule
        assert submodule.__doc__ is None
    assert tests.array.factory.__name__ == "tests.array.factory"
    assert sys.modules["tests.array.factory"] is tests.array.factory
    assert tests.array.factory.__doc__ == "Array factory tests submodule"


@pytest.mark.parametrize("submodule", REGISTERED)
def test_names_in_registration_order(submodule):
    module = sys.modules[f"tests.{submodule}"]
    skipped = NOT_YET.get(submodule, set())
    assert public_names(module) == [name for name in REGISTERED[submodule] if name not in skipped]


@pytest.mark.parametrize("name", ["zeros_c_order_bool", "uniformFromCount_num_one_int32", "ones_f_order_float32",
                                  "arrayFromString_bool"])
def test_no_member_outside_the_type_lists(name):
    assert not hasattr(tests.array.factory, name)


def test_unregistered_and_misplaced_names_are_absent():
    for module in (tests.array, tests.array.factory, tests.learn_pybind11):
        assert not hasattr(module, "arrayEmptyHasStringFalse")
    assert not hasattr(tests.array, "arrayFromString")
    assert not hasattr(tests.array, "arrayFromUnicodeString")
    assert not hasattr(tests.array, "getAccessorOfReadOnlyData_bool")
    assert not hasattr(tests.array, "getAccessorOfModifiableData_bool")
    assert not hasattr(tests.array, "isScalar")
    assert tests.array.isNone is not tests.data.__dict__.get("isNone")


def test_learn_pybind11_functions_have_no_docstring_but_their_signature():
    for function in (tests.learn_pybind11.slicingReferences, tests.learn_pybind11.pointerAccess):
        assert function.__doc__.strip() == f"{function.__name__}() -> None"


def test_copy_flag_form_takes_one_positional_bool():
    function = tests.array.factory.from_carray_toArray2D_int32
    assert function(True) is None and function(False) is None
    for call in (lambda: function(), lambda: function(True, False), lambda: function(copy=True)):
        with pytest.raises(TypeError):
            call()


def test_plain_form_takes_no_argument():
    with pytest.raises(TypeError):
        tests.array.factory.zeros_c_order_float(1)


def test_drivers_and_instances_are_exported():
    nm = shutil.which("nm")
    if nm is None:
        pytest.skip("nm not installed")
    symbols = subprocess.run([nm, "-DC", "--defined-only", str(built_module())], capture_output=True, text=True,
                             check=True).stdout
    for symbol in ["PyInit_tests", "void test_zeros_c_order<float>()", "void test_from_vector_toArray3D<bool>(bool)",
                   "void test_uniformFromCount_endpoint_true<double>()",
                   "void test_uniformFromCount_positive_step<unsigned long>()",
                   "test_uniformFromCount_zero_step()",
                   "void test_getAccessorOfReadOnlyData<float>()",
                   "void test_getAccessorOfModifiableData<unsigned long>()",
                   "void test_isScalar<bool>()", "void test_mustHaveDataOfType<unsigned long>()",
                   "test_arrayEmptyHasStringFalse()", "test_slicingReferences()",
                   "void utils::instantiateFromTypeList<InstantiatorAccessors, utils::TypeList<float, double, "
                   "signed char, short, int, long, unsigned char, unsigned short, unsigned int, unsigned long> >()",
                   "void utils::instantiate<InstantiatorLinspace, float, double>()",
                   "void utils::instantiateFromTypeList<conversion_tests::Instantiator, utils::TypeList<bool, float, "
                   "double, signed char, short, int, long, unsigned char, unsigned short, unsigned int, "
                   "unsigned long> >()",
                   "void utils::instantiateFromTypeList<creation_tests::Instantiator, utils::TypeList<float, double, "
                   "signed char, short, int, long, unsigned char, unsigned short, unsigned int, unsigned long> >()"]:
        assert symbol in symbols
