#pragma once

// Conversion between Array and NumPy arrays in both directions, without copying items.

#include <memory>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "core/Array.hpp"

namespace arraybridge {

namespace py = pybind11;

namespace detail {

// NumPy type numbers of the element type codes 1 to 11.
inline constexpr int numpyTypeNumbers[] = {0, 1, 3, 5, 7, 2, 4, 6, 8, 11, 12};

inline void deleteHeldPyArray(void* p)
{
    // The last holder of an array may let go while the interpreter is shutting down;
    // then the reference is left to the interpreter instead of touching it.
    if (p == nullptr || Py_IsFinalizing()) return;
    py::gil_scoped_acquire gil;
    delete static_cast<py::array*>(p);
}

inline void deleteCapsuledOwner(void* p) { delete static_cast<std::shared_ptr<void>*>(p); }

}  // namespace detail

inline std::vector<size_t> toSizeVector(const std::vector<py::ssize_t>& v)
{
    std::vector<size_t> out;
    out.reserve(v.size());
    for (py::ssize_t x : v) {
        if (x < 0) throw std::overflow_error("Negative ssize_t cannot be converted to size_t");
        out.push_back(static_cast<size_t>(x));
    }
    return out;
}

inline std::vector<py::ssize_t> toSsizeVector(const std::vector<size_t>& v)
{
    std::vector<py::ssize_t> out;
    out.reserve(v.size());
    for (size_t x : v) {
        if (x > static_cast<size_t>(PY_SSIZE_T_MAX)) throw std::overflow_error("size_t value exceeds ssize_t range");
        out.push_back(static_cast<py::ssize_t>(x));
    }
    return out;
}

// An owner that keeps a NumPy array alive; its deleter takes the interpreter lock itself.
inline std::shared_ptr<void> ownerFromPyArray(const py::array& arr)
{
    return std::shared_ptr<void>(new py::array(arr), detail::deleteHeldPyArray);
}

inline Array arrayFromPyArray(const py::array& arr)
{
    const py::dtype dt = arr.dtype();
    const char kind = dt.kind();
    ArrayTypeId code = ArrayTypeId::None;
    for (int i = 0; i < 11; ++i) {
        if (py::dtype(detail::numpyTypeNumbers[i]).ptr() == dt.ptr()) {
            code = static_cast<ArrayTypeId>(i + 1);
            break;
        }
    }
    if (code == ArrayTypeId::None) {
        // A string dtype of the other byte order would be read as wrong characters.
        if (kind == 'S') {
            code = ArrayTypeId::ByteString;
        } else if (kind == 'U' && dt.byteorder() != '>') {
            code = ArrayTypeId::UnicodeString;
        } else if (kind == 'O') {
            const py::ssize_t n = arr.size();
            if (n == 0) return Array();
            if (n == 1 && arr.attr("flat").attr("__getitem__")(0).is_none()) return Array();
            throw py::type_error("Only NumPy object arrays representing None are supported");
        } else {
            throw py::type_error("Unsupported NumPy dtype for Array");
        }
    }
    py::buffer_info info = arr.request();
    std::shared_ptr<void> owner = ownerFromPyArray(arr);
    std::vector<size_t> strides = toSizeVector(info.strides);
    std::vector<size_t> shape = toSizeVector(info.shape);
    return Array(code, static_cast<size_t>(info.itemsize), info.ptr, std::move(shape), std::move(strides),
                 std::move(owner), ArrayOwnerKind::NumPy);
}

inline py::dtype dtypeFromArray(const Array& a)
{
    const int code = static_cast<int>(a.typeId());
    if (code >= 1 && code <= 11) return py::dtype(detail::numpyTypeNumbers[code - 1]);
    if (a.typeId() == ArrayTypeId::ByteString) return py::dtype("S" + std::to_string(a.itemSize()));
    if (a.typeId() == ArrayTypeId::UnicodeString) return py::dtype("U" + std::to_string(a.itemSize() / 4));
    throw py::type_error("Cannot convert None-like Array to NumPy dtype");
}

inline py::object pyObjectFromArray(const Array& a)
{
    if (a.typeId() == ArrayTypeId::None) return py::none();
    py::object base;
    void* stored = a.owner().get();
    if (stored != nullptr && a.ownerKind() == ArrayOwnerKind::NumPy) {
        py::array held = *static_cast<py::array*>(stored);
        py::buffer_info info = held.request();
        if (info.ptr == a.dataPointer() && toSizeVector(info.shape) == a.shapeView() &&
            toSizeVector(info.strides) == a.stridesView()) {
            return held;
        }
        base = std::move(held);
    } else if (stored != nullptr) {
        auto* copy = new std::shared_ptr<void>(a.owner());
        try {
            base = py::capsule(copy, detail::deleteCapsuledOwner);
        } catch (...) {
            delete copy;
            throw;
        }
    } else {
        // A view on memory that the caller keeps alive.
        base = py::none();
    }
    std::vector<py::ssize_t> strides = toSsizeVector(a.stridesView());
    std::vector<py::ssize_t> shape = toSsizeVector(a.shape());
    return py::array(dtypeFromArray(a), std::move(shape), std::move(strides), a.dataPointer(), base);
}

}  // namespace arraybridge

inline pybind11::array Array::getPyArray() const { return pybind11::array(arraybridge::pyObjectFromArray(*this)); }

inline void ArrayMust::haveSameSizeAs(const pybind11::array& other) const
{
    // The product of the shape: 1 for an array of no dimensions.
    const auto otherSize = static_cast<size_t>(other.size());
    if (array_->size() != otherSize) throwSizeMismatch(otherSize);
}
