// The Python type of Array: its properties, and from_numpy and to_numpy, the two halves of
// every round trip.

#include "core/python/bindings.hpp"
#include "core/python/array_object.hpp"
#include "core/python/builtin_methods.hpp"
#include "core/python/data_objects.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <string>

#include "array_support/arraybridge.hpp"
#include "array_support/python_instance.hpp"
#include "core/Array.hpp"
#include "core/python/element_types.hpp"
#include "core/python/indexes.hpp"

namespace py = pybind11;

namespace {

std::string printedText(const Array& a)
{
    if (a.typeId() == ArrayTypeId::None) return "Array(None)";
    return "Array(" + py::str(a.getPyArray()).cast<std::string>() + ", dtype=" + a.dtype() + ")";
}

using binding::setTypeAttribute;
using binding::translated;

// Array.from_numpy and Array.to_numpy, the two halves of every round trip, are plain Python
// built-ins of the type (builtin_methods.hpp); they find pybind11's record of the Array type in
// arrayTypeInfo, taken once when the type is registered, instead of looking it up per call.
const py::detail::type_info* arrayTypeInfo = nullptr;

// from_numpy(array): one argument, by position or by its name.
PyObject* fromNumpy(PyObject* /*unused*/, PyObject* const* args, Py_ssize_t count, PyObject* names) noexcept
{
    return translated([&] {
        const Py_ssize_t positional = PyVectorcall_NARGS(count);
        const Py_ssize_t named = names == nullptr ? 0 : PyTuple_GET_SIZE(names);
        if (positional + named != 1 ||
            (named == 1 && PyUnicode_CompareWithASCIIString(PyTuple_GET_ITEM(names, 0), "array") != 0)) {
            throw py::type_error("from_numpy() takes one argument, array");
        }
        const py::handle given(args[0]);
        if (!py::isinstance<py::array>(given)) {
            throw py::type_error("from_numpy(): array must be a NumPy array, not " +
                                 std::string(Py_TYPE(given.ptr())->tp_name));
        }
        // Made in one block with its count; the new object takes that holder over.
        return binding::newArrayObject(arraybridge::arrayFromPyArray(py::reinterpret_borrow<py::array>(given)))
            .release()
            .ptr();
    });
}

PyObject* toNumpy(PyObject* self, PyObject* /*unused*/) noexcept
{
    return translated([&] {
        // An object of the type Array itself holds its Array in the simple layout; a subclass
        // object, or one without value (refused with pybind11's word), is loaded as pybind11
        // loads it.
        Array* array = nullptr;
        const py::detail::type_info* simple = python_instance::simpleSharedType<Array>();
        // (simple is never null: Array's objects have the simple layout, python_instance.hpp.)
        if (simple == nullptr || !python_instance::exactValueOf(simple, self, array) || array == nullptr) {  // GCOVR_EXCL_BR_LINE
            py::detail::type_caster_generic loaded(arrayTypeInfo);
            // The method's descriptor lets objects of Array and its subclasses alone through, which
            // load, or refuse an object without value by a TypeError of their own: the two checks
            // hold for a caller that does not.
            if (!loaded.load(self, false)) throw py::reference_cast_error();  // GCOVR_EXCL_BR_LINE
            array = static_cast<Array*>(loaded.value);
        }
        if (array == nullptr) throw py::reference_cast_error();  // GCOVR_EXCL_BR_LINE
        return array->getPyArray().release().ptr();
    });
}

PyMethodDef fromNumpyMethod{"from_numpy", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fromNumpy)),
                            METH_FASTCALL | METH_KEYWORDS,
                            "from_numpy(array)\n--\n\n"
                            "An Array over the NumPy array's memory, keeping it alive.\n\n"
                            "An Array's byte strides are sizes: a view with a negative stride (a reversed view "
                            "such as a[::-1]) is refused with OverflowError \"Negative ssize_t cannot be converted "
                            "to size_t\". Pass a copy in memory order instead, numpy.ascontiguousarray(a)."};
PyMethodDef toNumpyMethod{"to_numpy", toNumpy, METH_NOARGS, "to_numpy($self)\n--\n\nThe NumPy array over the Array's memory"};

}  // namespace

binding::ArrayObject binding::newArrayObject(Array&& a)
{
    // Array and its count in one block; the object is made without looking for one of the Array.
    auto made = std::make_shared<Array>(std::move(a));
    // Array's objects have the simple layout (python_instance.hpp): pybind11's own way is for
    // another layout alone.
    if (const py::detail::type_info* info = python_instance::simpleSharedType<Array>()) {  // GCOVR_EXCL_BR_LINE
        return py::reinterpret_steal<ArrayObject>(python_instance::newObject<Array>(info, std::move(made)));
    }
    // GCOVR_EXCL_BR_START
    return py::reinterpret_steal<ArrayObject>(py::detail::type_caster_generic::cast(
        made.get(), py::return_value_policy::take_ownership, {}, arrayTypeInfo, nullptr, nullptr, &made));
    // GCOVR_EXCL_BR_STOP
}

binding::DataObject binding::dataObject(const std::shared_ptr<Data>& data)
{
    return py::reinterpret_steal<DataObject>(py::cast(std::dynamic_pointer_cast<Array>(data)).release());
}

std::vector<binding::DataObject> binding::dataObjects(const std::vector<std::shared_ptr<Data>>& data)
{
    std::vector<DataObject> objects;
    objects.reserve(data.size());
    for (const auto& d : data) objects.push_back(dataObject(d));
    return objects;
}

std::shared_ptr<Data> binding::arrayCopyOf(py::handle object)
{
    if (!py::isinstance<Array>(object)) return nullptr;
    return std::make_shared<Array>(object.cast<const Array&>());
}

const Data* binding::arrayOf(py::handle object, bool convert)
{
    py::detail::make_caster<Array> caster;
    if (!caster.load(object, convert)) return nullptr;
    return static_cast<const Array*>(caster.value);
}

void bindArray(py::module_& m)
{
    using binding::withElementType;
    py::class_<Array, std::shared_ptr<Array>> array(m, "Array");
    array.def(py::init<>())
        .def(py::init<const char*>(), py::arg("text"))
        .def(py::init<const Array&>(), py::arg("other"))
        .def("numpy_dtype", &arraybridge::dtypeFromArray)
        .def_property_readonly("type_id", [](const Array& a) { return static_cast<int>(a.typeId()); })
        .def_property_readonly("item_size", &Array::itemSize)
        .def_property_readonly("shape", &Array::shape)
        .def_property_readonly("strides", &Array::strides)
        .def_property_readonly("size", &Array::size)
        .def_property_readonly("dimensions", &Array::dimensions)
        .def_property_readonly("dtype", &Array::dtype)
        .def_property_readonly("owner_kind", [](const Array& a) { return static_cast<int>(a.ownerKind()); })
        .def_property_readonly("owns_memory", [](const Array& a) { return static_cast<bool>(a.owner()); })
        .def_property_readonly("read_only", &Array::isReadOnly)
        .def_property_readonly("data_address",
                               [](const Array& a) { return reinterpret_cast<std::uintptr_t>(a.dataPointer()); })
        // The sub-array at one index of an axis: same memory, same owner and owner kind.
        .def("take",
             [](const Array& a, py::ssize_t index, py::ssize_t axis) {
                 return std::dynamic_pointer_cast<Array>(a.take(binding::index(index), binding::index(axis)));
             },
             py::arg("index"), py::arg("axis"))
        .def("is_none", &Array::isNone)
        .def("has_string", &Array::hasString)
        .def("extract_string", &Array::extractString)
        .def("must_have_data_of_type",
             [](const Array& a, const std::string& type) {
                 withElementType(type, [&](auto tag) { a.must().haveDataOfType<typename decltype(tag)::type>(); });
             },
             py::arg("type"))
        .def("__str__", &printedText)
        .def("__repr__", &printedText);
    arrayTypeInfo = py::detail::get_type_info(typeid(Array));
    auto* arrayType = reinterpret_cast<PyTypeObject*>(array.ptr());
    setTypeAttribute(array, "to_numpy", PyDescr_NewMethod(arrayType, &toNumpyMethod));
    {
        PyObject* function = PyCFunction_NewEx(&fromNumpyMethod, nullptr, m.attr("__name__").ptr());
        if (function == nullptr) throw py::error_already_set();  // GCOVR_EXCL_BR_LINE (no memory at import)
        setTypeAttribute(array, "from_numpy", PyStaticMethod_New(py::reinterpret_steal<py::object>(function).ptr()));
    }
}

void bindSizeConversions(py::module_& m)
{
    m.def("to_size_vector", &arraybridge::toSizeVector, py::arg("values"));
    m.def("to_ssize_vector", &arraybridge::toSsizeVector, py::arg("values"));
}
