// The library's binding module: registers Node and Array with pybind11, and gives Python
// what it needs to make arrays, convert them to and from NumPy and look at them.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "array_support/arraybridge.hpp"
#include "array_support/arrayfactory.hpp"
#include "array_support/node.hpp"
#include "core/Array.hpp"
#include "core/Node.hpp"
#include "core/factory.hpp"
#include "core/io.hpp"
#include "core/limits.hpp"
#include "core/python/array_access_binding.hpp"
#include "core/python/array_operations_binding.hpp"
#include "core/python/element_types.hpp"
#include "core/python/navigation_binding.hpp"
#include "core/python/node_binding.hpp"
#include "core/python/zone_binding.hpp"
#include "core/utils.hpp"

namespace py = pybind11;

namespace {

using binding::withElementType;

template <typename T>
constexpr bool isNumeric = !std::is_same_v<T, bool>;

std::string textOf(const Array& a)
{
    if (a.typeId() == ArrayTypeId::None) return "Array(None)";
    return "Array(" + py::str(a.getPyArray()).cast<std::string>() + ", dtype=" + a.dtype() + ")";
}

// Array.from_numpy and Array.to_numpy, the two halves of every round trip, are plain Python
// built-ins of the type: Python calls them without making a bound method and without
// pybind11's overload dispatch, and they find pybind11's record of the Array type in
// arrayTypeInfo, taken once when the type is registered, instead of looking it up per call.
// C++ exceptions are translated as pybind11 does.
const py::detail::type_info* arrayTypeInfo = nullptr;

template <typename F>
PyObject* translated(F&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        py::detail::try_translate_exceptions();
        return nullptr;
    }
}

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
        // Made in one block with its count; the new instance takes a copy of that holder.
        const auto made = std::make_shared<Array>(arraybridge::arrayFromPyArray(py::reinterpret_borrow<py::array>(given)));
        return py::detail::type_caster_generic::cast(made.get(), py::return_value_policy::take_ownership, {},
                                                     arrayTypeInfo, nullptr, nullptr, &made)
            .ptr();
    });
}

PyObject* toNumpy(PyObject* self, PyObject* /*unused*/) noexcept
{
    return translated([&] {
        py::detail::type_caster_generic loaded(arrayTypeInfo);
        if (!loaded.load(self, false) || loaded.value == nullptr) throw py::reference_cast_error();
        return static_cast<const Array*>(loaded.value)->getPyArray().release().ptr();
    });
}

PyMethodDef fromNumpyMethod{"from_numpy", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fromNumpy)),
                            METH_FASTCALL | METH_KEYWORDS, "from_numpy(array)\n--\n\nAn Array over the NumPy array's memory, keeping it alive"};
PyMethodDef toNumpyMethod{"to_numpy", toNumpy, METH_NOARGS, "to_numpy($self)\n--\n\nThe NumPy array over the Array's memory"};

// Sets the type's attribute from what a CPython descriptor maker returns.
void setTypeAttribute(py::handle type, const char* name, PyObject* made)
{
    if (made == nullptr) throw py::error_already_set();
    type.attr(name) = py::reinterpret_steal<py::object>(made);
}

}  // namespace

PYBIND11_MODULE(core, m)
{
    m.doc() = "Python types of the data-model library";

    py::class_<Node, py::smart_holder> node(m, "Node");
    node.def(py::init<const std::string&, const std::string&>(), py::arg("name") = "", py::arg("type") = "")
        .def_property("name", &Node::name, &Node::setName)
        .def_property("type", &Node::type, &Node::setType)
        .def("children", &Node::children)
        .def("no_data", &Node::noData)
        .def("data", [](const Node& n) { return std::dynamic_pointer_cast<Array>(n.dataPtr()); })
        .def("set_text", [](Node& n, const std::string& text) { n.setData(text.c_str()); }, py::arg("text"))
        .def("set_int", [](Node& n, int value) { n.setData(value); }, py::arg("value"))
        .def("__repr__", [](const Node& n) { return "Node('" + n.name() + "', '" + n.type() + "')"; });
    bindNodeTree(m, node);
    bindNavigation(m, node);
    bindZone(m, node);

    m.def("new_node", [](const std::string& name, const std::string& type) { return newNode(name, type); },
          py::arg("name") = "", py::arg("type") = "");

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
             [](const Array& a, size_t index, size_t axis) { return std::dynamic_pointer_cast<Array>(a.take(index, axis)); },
             py::arg("index"), py::arg("axis"))
        .def("is_none", &Array::isNone)
        .def("has_string", &Array::hasString)
        .def("extract_string", &Array::extractString)
        .def("must_have_data_of_type",
             [](const Array& a, const std::string& type) {
                 withElementType(type, [&](auto tag) { a.must().haveDataOfType<typename decltype(tag)::type>(); });
             },
             py::arg("type"))
        .def("__str__", &textOf)
        .def("__repr__", &textOf);
    arrayTypeInfo = py::detail::get_type_info(typeid(Array));
    auto* arrayType = reinterpret_cast<PyTypeObject*>(array.ptr());
    setTypeAttribute(array, "to_numpy", PyDescr_NewMethod(arrayType, &toNumpyMethod));
    {
        PyObject* function = PyCFunction_NewEx(&fromNumpyMethod, nullptr, m.attr("__name__").ptr());
        if (function == nullptr) throw py::error_already_set();
        setTypeAttribute(array, "from_numpy", PyStaticMethod_New(py::reinterpret_steal<py::object>(function).ptr()));
    }
    bindArrayOperations(m);
    bindArrayAccess(m);

    m.def("empty", [](const std::vector<size_t>& shape, const std::string& dtype, char order) {
        return withElementType(dtype, [&](auto tag) { return arrayfactory::empty<typename decltype(tag)::type>(shape, order); });
    }, py::arg("shape"), py::arg("dtype"), py::arg("order") = 'C');

    m.def("zeros", [](const std::vector<size_t>& shape, const std::string& dtype, char order) {
        return withElementType(dtype, [&](auto tag) { return arrayfactory::zeros<typename decltype(tag)::type>(shape, order); });
    }, py::arg("shape"), py::arg("dtype"), py::arg("order") = 'C');

    m.def("full", [](const std::vector<size_t>& shape, py::object value, const std::string& dtype, char order) {
        return withElementType(dtype, [&](auto tag) {
            using T = typename decltype(tag)::type;
            if constexpr (isNumeric<T>) {
                return arrayfactory::full<T>(shape, value.cast<T>(), order);
            } else {
                throw std::invalid_argument("full needs a numeric element type");
                return Array();
            }
        });
    }, py::arg("shape"), py::arg("value"), py::arg("dtype"), py::arg("order") = 'C');

    // A copy, or a view that keeps the NumPy array alive, of a contiguous NumPy buffer as
    // a one-dimensional array.
    m.def("array_from_buffer", [](const py::array& source, bool copy) {
        if (!(source.flags() & py::array::c_style)) throw std::invalid_argument("the buffer must be C-contiguous");
        const std::string dtype = py::str(source.dtype()).cast<std::string>();
        return withElementType(dtype, [&](auto tag) {
            using T = typename decltype(tag)::type;
            const T* data = static_cast<const T*>(source.data());
            Array a = arrayfactory::toArray1D<T>(data, static_cast<size_t>(source.size()), copy);
            if (copy) return a;
            Array view(a.typeId(), a.itemSize(), a.dataPointer(), a.shape(), a.strides(),
                       arraybridge::ownerFromPyArray(source));
            if (!source.writeable()) view.markReadOnly();
            return view;
        });
    }, py::arg("source"), py::arg("copy"));

    // The raw-buffer copy of a shape and strides, exactly as given. The copy takes the bytes as
    // they lie from the first one, so only a C-contiguous source holds them.
    m.def("copy_from_buffer", [](const py::array& source, const std::vector<size_t>& shape,
                                 const std::vector<size_t>& strides) {
        if (!(source.flags() & py::array::c_style)) throw std::invalid_argument("the buffer must be C-contiguous");
        const std::string dtype = py::str(source.dtype()).cast<std::string>();
        if (arrayfactory::detail::checkedByteSize(shape, static_cast<size_t>(source.itemsize())) >
            static_cast<size_t>(source.nbytes())) {
            throw std::invalid_argument("the shape covers more bytes than the buffer holds");
        }
        return withElementType(dtype, [&](auto tag) {
            using T = typename decltype(tag)::type;
            return arrayfactory::detail::copyFromRawBuffer<T>(static_cast<const T*>(source.data()), shape, strides);
        });
    }, py::arg("source"), py::arg("shape"), py::arg("strides"));

    // The vector conversions; a view keeps its vector alive in the array's owner.
    m.def("array_from_vector", [](py::object values, const std::string& dtype, bool copy) {
        return withElementType(dtype, [&](auto tag) {
            using T = typename decltype(tag)::type;
            if constexpr (std::is_same_v<T, bool>) {
                auto v = values.cast<std::vector<bool>>();
                return arrayfactory::toArray1D(v, copy);
            } else {
                auto v = std::make_shared<std::vector<T>>(values.cast<std::vector<T>>());
                Array a = arrayfactory::toArray1D(*v, copy);
                if (copy) return a;
                return Array(a.typeId(), a.itemSize(), a.dataPointer(), a.shape(), a.strides(), v);
            }
        });
    }, py::arg("values"), py::arg("dtype"), py::arg("copy"));

    m.def("array_from_rows", [](py::object rows, const std::string& dtype, bool copy) {
        return withElementType(dtype, [&](auto tag) {
            auto v = rows.cast<std::vector<std::vector<typename decltype(tag)::type>>>();
            return arrayfactory::toArray2D(v, copy);
        });
    }, py::arg("rows"), py::arg("dtype"), py::arg("copy"));

    m.def("array_from_planes", [](py::object planes, const std::string& dtype, bool copy) {
        return withElementType(dtype, [&](auto tag) {
            auto v = planes.cast<std::vector<std::vector<std::vector<typename decltype(tag)::type>>>>();
            return arrayfactory::toArray3D(v, copy);
        });
    }, py::arg("planes"), py::arg("dtype"), py::arg("copy"));

    m.def("uniform_from_step", [](double start, double stop, double step, const std::string& dtype) {
        return withElementType(dtype, [&](auto tag) {
            using T = typename decltype(tag)::type;
            if constexpr (isNumeric<T>) {
                return arrayfactory::uniformFromStep<T>(start, stop, step);
            } else {
                throw std::invalid_argument("uniform_from_step needs a numeric element type");
                return Array();
            }
        });
    }, py::arg("start"), py::arg("stop"), py::arg("step"), py::arg("dtype"));

    m.def("uniform_from_count", [](double start, double stop, size_t num, bool endpoint, const std::string& dtype) {
        if (dtype == "float" || dtype == "float32") return arrayfactory::uniformFromCount<float>(start, stop, num, endpoint);
        if (dtype == "double" || dtype == "float64") return arrayfactory::uniformFromCount<double>(start, stop, num, endpoint);
        throw std::invalid_argument("uniform_from_count needs float or double");
    }, py::arg("start"), py::arg("stop"), py::arg("num"), py::arg("endpoint"), py::arg("dtype"));

    // A view that owns nothing over a NumPy array's memory: the caller keeps the NumPy array alive.
    m.def("unowned_view", [](const py::array& source) {
        Array a = arraybridge::arrayFromPyArray(source);
        Array view(a.typeId(), a.itemSize(), a.dataPointer(), a.shape(), a.strides(), nullptr);
        if (a.isReadOnly()) view.markReadOnly();
        return view;
    }, py::arg("source"));

    // Tree files.
    m.def("read_cgns", &io::hdf5::cgns::read, py::arg("filename"));
    m.def("write_cgns", &io::hdf5::cgns::write_node, py::arg("filename"), py::arg("node"), py::arg("version") = 3.1f);
    m.def("read_yaml", &io::yaml::read, py::arg("filename"));
    m.def("write_yaml", &io::yaml::write_node, py::arg("filename"), py::arg("node"));
    m.attr("TREE_FILE_MAXIMUM_DEPTH") = io::limits::maximumDepth;
    m.attr("TREE_FILE_MAXIMUM_NODE_COUNT") = io::limits::maximumNodeCount;

    m.def("clip_string_if_too_long", &utils::clipStringIfTooLong, py::arg("text"), py::arg("max_length"));
    m.def("string_starts_with", &utils::stringStartsWith, py::arg("text"), py::arg("prefix"));
    m.def("string_ends_with", &utils::stringEndsWith, py::arg("text"), py::arg("suffix"));

    // Returns its argument: the cost of one trivial binding call, the reference of benchmarks.
    m.def("pass_through", [](py::object value) { return value; }, py::arg("value"));

    m.def("to_size_vector", &arraybridge::toSizeVector, py::arg("values"));
    m.def("to_ssize_vector", &arraybridge::toSsizeVector, py::arg("values"));
}
