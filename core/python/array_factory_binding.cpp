// The array factories of the Python side: arrays of a shape and element type, from NumPy
// buffers, from Python sequences, uniform ranges, and views that own nothing.

#include "core/python/array_factory_binding.hpp"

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

using binding::withElementType;

template <typename T>
constexpr bool isNumeric = !std::is_same_v<T, bool>;

}  // namespace

void bindArrayFactories(py::module_& m)
{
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
