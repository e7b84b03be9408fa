// The array factories of the Python side: arrays of a shape and element type, from NumPy
// buffers, from Python sequences, uniform ranges, and views that own nothing.

#include "core/python/bindings.hpp"
#include "core/python/array_object.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "array_support/arraybridge.hpp"
#include "array_support/arrayfactory.hpp"
#include "core/Array.hpp"
#include "core/factory.hpp"
#include "core/python/element_types.hpp"

namespace py = pybind11;

namespace {

// The shape argument of empty and zeros, read as pybind11 reads a std::vector<size_t>; a list
// or tuple of plain ints, by far the most common, is read here directly, without an iterator.
struct Shape {
    std::vector<size_t> extents;
};

}  // namespace

namespace pybind11::detail {

template <>
struct type_caster<Shape> {
    using Extents = make_caster<std::vector<size_t>>;
    PYBIND11_TYPE_CASTER(Shape, Extents::name);

    bool load(handle src, bool convert)
    {
        PyObject* given = src.ptr();
        if (PyList_CheckExact(given) || PyTuple_CheckExact(given)) {
            // No Python code runs while the items are read, so the list cannot change meanwhile.
            const Py_ssize_t n = PySequence_Fast_GET_SIZE(given);
            PyObject** items = PySequence_Fast_ITEMS(given);
            std::vector<size_t> read;
            read.reserve(static_cast<size_t>(n));
            Py_ssize_t k = 0;
            for (; k < n && PyLong_CheckExact(items[k]); ++k) {
                const size_t extent = PyLong_AsSize_t(items[k]);
                if (extent == static_cast<size_t>(-1) && PyErr_Occurred()) {
                    // Negative or beyond size_t: pybind11's reading below refuses it.
                    PyErr_Clear();
                    break;
                }
                read.push_back(extent);
            }
            if (k == n) {
                value.extents = std::move(read);
                return true;
            }
        }
        Extents extents;
        if (!extents.load(src, convert)) return false;
        value.extents = cast_op<std::vector<size_t>&&>(std::move(extents));
        return true;
    }
};

}  // namespace pybind11::detail

namespace {

using binding::withElementType;

// Nested sequences are read level by level as pybind11 reads a std::vector argument (any
// sequence but str and bytes, a generator, a set, ...), each level into Python objects by the
// one caster of std::vector<py::object>, and only the items are converted per element type:
// casting to vectors of vectors would compile a reader for each level and element type. What
// cannot be read is refused with a cast_error (RuntimeError), as pybind11 refuses a cast.
struct Reading {
    const char* function;  // the Python function, for messages
    const char* layout;    // "a sequence", "rows" or "planes of rows"
    py::handle given;
    const std::string& dtype;

    [[noreturn]] void refuse() const
    {
        throw py::cast_error(std::string(function) + ": cannot read a value of type " +
                             py::str(py::type::handle_of(given).attr("__name__")).cast<std::string>() + " as " +
                             layout + " of " + dtype + " items");
    }
};

std::vector<py::object> itemsOf(const py::handle& sequence, const Reading& r)
{
    py::detail::make_caster<std::vector<py::object>> caster;
    if (!caster.load(sequence, true)) r.refuse();
    return py::detail::cast_op<std::vector<py::object>&&>(std::move(caster));
}

template <typename T>
std::vector<T> vectorOf(const py::handle& sequence, const Reading& r)
{
    const std::vector<py::object> items = itemsOf(sequence, r);
    std::vector<T> v;
    v.reserve(items.size());
    for (const py::object& item : items) {
        py::detail::make_caster<T> caster;
        if (!caster.load(item, true)) r.refuse();
        v.push_back(py::detail::cast_op<T>(std::move(caster)));
    }
    return v;
}

template <typename T>
std::vector<std::vector<T>> rowsOf(const py::handle& sequence, const Reading& r)
{
    std::vector<std::vector<T>> rows;
    for (const py::object& row : itemsOf(sequence, r)) rows.push_back(vectorOf<T>(row, r));
    return rows;
}

}  // namespace

void bindArrayFactories(py::module_& m)
{
    m.def("empty", [](Shape shape, const std::string& dtype, char order) {
        return binding::newArrayObject(withElementType(dtype, [&](auto tag) {
            return arrayfactory::empty<typename decltype(tag)::type>(std::move(shape.extents), order);
        }));
    }, py::arg("shape"), py::arg("dtype"), py::arg("order") = 'C');

    m.def("zeros", [](Shape shape, const std::string& dtype, char order) {
        return binding::newArrayObject(withElementType(dtype, [&](auto tag) {
            return arrayfactory::zeros<typename decltype(tag)::type>(std::move(shape.extents), order);
        }));
    }, py::arg("shape"), py::arg("dtype"), py::arg("order") = 'C');

    m.def("full", [](const std::vector<size_t>& shape, py::object value, const std::string& dtype, char order) {
        return withElementType(dtype, [&](auto tag) {
            using T = typename decltype(tag)::type;
            if constexpr (ArrayNumberType<T>) {  // full and uniform_from_step take no bool
                return arrayfactory::full<T>(shape, binding::itemValue<T>(value, dtype), order);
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
            const Reading r{"array_from_vector", "a sequence", values, dtype};
            if constexpr (std::is_same_v<T, bool>) {
                auto v = vectorOf<bool>(values, r);
                return arrayfactory::toArray1D(v, copy);
            } else {
                auto v = std::make_shared<std::vector<T>>(vectorOf<T>(values, r));
                Array a = arrayfactory::toArray1D(*v, copy);
                if (copy) return a;
                return Array(a.typeId(), a.itemSize(), a.dataPointer(), a.shape(), a.strides(), v);
            }
        });
    }, py::arg("values"), py::arg("dtype"), py::arg("copy"));

    m.def("array_from_rows", [](py::object rows, const std::string& dtype, bool copy) {
        return withElementType(dtype, [&](auto tag) {
            auto v = rowsOf<typename decltype(tag)::type>(rows, {"array_from_rows", "rows", rows, dtype});
            return arrayfactory::toArray2D(v, copy);
        });
    }, py::arg("rows"), py::arg("dtype"), py::arg("copy"));

    m.def("array_from_planes", [](py::object planes, const std::string& dtype, bool copy) {
        return withElementType(dtype, [&](auto tag) {
            using T = typename decltype(tag)::type;
            const Reading r{"array_from_planes", "planes of rows", planes, dtype};
            std::vector<std::vector<std::vector<T>>> v;
            for (const py::object& plane : itemsOf(planes, r)) v.push_back(rowsOf<T>(plane, r));
            return arrayfactory::toArray3D(v, copy);
        });
    }, py::arg("planes"), py::arg("dtype"), py::arg("copy"));

    m.def("uniform_from_step", [](double start, double stop, double step, const std::string& dtype) {
        return withElementType(dtype, [&](auto tag) {
            using T = typename decltype(tag)::type;
            if constexpr (ArrayNumberType<T>) {  // full and uniform_from_step take no bool
                return arrayfactory::uniformFromStep<T>(start, stop, step);
            } else {
                throw std::invalid_argument("uniform_from_step needs a numeric element type");
                return Array();
            }
        });
    }, py::arg("start"), py::arg("stop"), py::arg("step"), py::arg("dtype"));

    m.def("uniform_from_count", [](double start, double stop, size_t num, bool endpoint, const std::string& dtype) {
        const auto refuse = [] { return std::invalid_argument("uniform_from_count needs float or double"); };
        const ArrayTypeId id = elementTypeNamed(dtype);
        if (id == ArrayTypeId::None) throw refuse();
        return withElementTypeOf(id, [&](auto tag) {
            using T = typename decltype(tag)::type;
            if constexpr (std::is_floating_point_v<T>) {
                return arrayfactory::uniformFromCount<T>(start, stop, num, endpoint);
            } else {
                throw refuse();
                return Array();
            }
        });
    }, py::arg("start"), py::arg("stop"), py::arg("num"), py::arg("endpoint"), py::arg("dtype"));

    // A view that owns nothing over a NumPy array's memory: the caller keeps the NumPy array alive.
    m.def("unowned_view", [](const py::array& source) {
        Array a = arraybridge::arrayFromPyArray(source);
        Array view(a.typeId(), a.itemSize(), a.dataPointer(), a.shape(), a.strides(), nullptr);
        if (a.isReadOnly()) view.markReadOnly();
        return view;
    }, py::arg("source"));
}
