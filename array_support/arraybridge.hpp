#pragma once

// Conversion between Array and NumPy arrays in both directions, over the same memory (save for
// arrays of empty strings), with the bodies of Array::getPyArray and of ArrayMust's size check
// against a NumPy array.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "array_support/python_instance.hpp"
#include "core/Array.hpp"

namespace arraybridge {

namespace py = pybind11;

namespace detail {

// The NumPy type number of an element type code, -1 for the other codes.
inline int numpyTypeNumberOf(ArrayTypeId id)
{
    switch (id) {
#define CORE_NUMPY_TYPE_NUMBER(T, CODE, ...) \
    case ArrayTypeId::CODE: return py::detail::npy_format_descriptor<T>::value;
        CORE_ELEMENT_TYPES(CORE_NUMPY_TYPE_NUMBER)
#undef CORE_NUMPY_TYPE_NUMBER
    default: return -1;
    }
}

// The heap handle of an owner from ownerFromPyArray, in one block with the owner's count.
// The last holder of an array may let go anywhere, even while the interpreter is shutting down
// (python_instance::dropReference).
struct HeldPyArray {
    py::array array;
    explicit HeldPyArray(const py::array& a) : array(a) {}
    HeldPyArray(const HeldPyArray&) = delete;
    HeldPyArray& operator=(const HeldPyArray&) = delete;
    ~HeldPyArray() { python_instance::dropReference(array.release().ptr()); }
};

// (The capsule's pointer is never null: delete's check of it has one side.)
inline void deleteCapsuledOwner(void* p) { delete static_cast<std::shared_ptr<void>*>(p); }  // GCOVR_EXCL_BR_LINE

// Kept out of line: inlined twice into arrayFromPyArray, it made every conversion from NumPy
// slower (bench/round_trip.py: 7% a round trip). A reversed NumPy view is refused by this
// text alone; the docstring of Array.from_numpy gives the reason and the fix.
[[gnu::noinline]] inline std::vector<size_t> toSizeVector(const py::ssize_t* v, size_t n)
{
    std::vector<size_t> out;
    out.reserve(n);
    for (size_t k = 0; k < n; ++k) {
        if (v[k] < 0) throw std::overflow_error("Negative ssize_t cannot be converted to size_t");
        out.push_back(static_cast<size_t>(v[k]));
    }
    return out;
}

// The element type code of a bool or number dtype: the dtype must be NumPy's own object for
// the type number of an element type (so not one of the other byte order); else None.
inline ArrayTypeId numberOrBoolCodeOf(const py::dtype& dt)
{
    const int number = dt.num();
#define CORE_CODE_OF_NUMBER(T, CODE, ...)                                                  \
    if (number == py::detail::npy_format_descriptor<T>::value) {                           \
        return py::dtype(number).ptr() == dt.ptr() ? ArrayTypeId::CODE : ArrayTypeId::None; \
    }
    CORE_ELEMENT_TYPES(CORE_CODE_OF_NUMBER)
#undef CORE_CODE_OF_NUMBER
    return ArrayTypeId::None;
}

// Whether a NumPy array lies over exactly the items of an Array.
inline bool sameItems(const py::array& n, const Array& a)
{
    if (n.data() != a.dataPointer() || static_cast<size_t>(n.ndim()) != a.dimensions()) return false;
    for (size_t k = 0; k < a.dimensions(); ++k) {
        const auto d = static_cast<py::ssize_t>(k);
        // NumPy's extents are never negative, nor the strides of the arrays that an Array holds,
        // which from_numpy refuses otherwise: the two checks keep the casts safe.
        if (n.shape(d) < 0 || static_cast<size_t>(n.shape(d)) != a.shapeView()[k]) return false;  // GCOVR_EXCL_BR_LINE
    }
    for (size_t k = 0; k < a.dimensions(); ++k) {
        const auto d = static_cast<py::ssize_t>(k);
        if (n.strides(d) < 0 || static_cast<size_t>(n.strides(d)) != a.stridesView()[k]) return false;  // GCOVR_EXCL_BR_LINE
    }
    return true;
}

}  // namespace detail

// Extents or strides as sizes, refusing a negative value.
inline std::vector<size_t> toSizeVector(const std::vector<py::ssize_t>& v)
{
    return detail::toSizeVector(v.data(), v.size());
}

// Sizes as NumPy's signed extents or strides, refusing a value beyond their range.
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
    auto held = std::make_shared<detail::HeldPyArray>(arr);
    py::array* handle = &held->array;
    return std::shared_ptr<void>(std::move(held), handle);
}

// The array's own fields are read directly (data pointer, extents, byte strides, item size,
// writeable flag): no buffer request, and one dtype object at most for the type test.
inline Array arrayFromPyArray(const py::array& arr)
{
    const py::dtype dt = arr.dtype();
    const char kind = dt.kind();
    ArrayTypeId code = detail::numberOrBoolCodeOf(dt);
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
    std::shared_ptr<void> owner = ownerFromPyArray(arr);
    const auto ndim = static_cast<size_t>(arr.ndim());
    std::vector<size_t> strides = detail::toSizeVector(arr.strides(), ndim);
    std::vector<size_t> shape = detail::toSizeVector(arr.shape(), ndim);
    Array result(code, static_cast<size_t>(dt.itemsize()), const_cast<void*>(arr.data()), std::move(shape),
                 std::move(strides), std::move(owner), ArrayOwnerKind::NumPy);
    // NumPy's word on its memory: a read-only array (over a bytes object, a read-only memory
    // map, a broadcast view) is refused to every write of the library.
    if (!arr.writeable()) result.markReadOnly();
    return result;
}

// The NumPy dtype of an Array's element type ('S' or 'U' of its item width for strings);
// refuses an array without element type.
inline py::dtype dtypeFromArray(const Array& a)
{
    const int number = detail::numpyTypeNumberOf(a.typeId());
    if (number >= 0) return py::dtype(number);
    if (a.typeId() == ArrayTypeId::ByteString) return py::dtype("S" + std::to_string(a.itemSize()));
    if (a.typeId() == ArrayTypeId::UnicodeString) return py::dtype("U" + std::to_string(a.itemSize() / 4));
    throw py::type_error("Cannot convert None-like Array to NumPy dtype");
}

// None for an array without element type, else a NumPy array over the Array's memory that
// holds the Array's owner (a view without owner holds nothing), read-only when the Array is.
inline py::object pyObjectFromArray(const Array& a)
{
    if (a.typeId() == ArrayTypeId::None) return py::none();
    if (a.hasString() && a.itemSize() == 0) {
        // The one NumPy array that does not share the Array's memory: items of no bytes (the
        // empty string) have none to share, and NumPy gives every string item at least one
        // character; those are set to zero, so that each item is exactly the empty string.
        py::array empty(py::dtype(a.typeId() == ArrayTypeId::UnicodeString ? "U1" : "S1"), toSsizeVector(a.shape()));
        std::memset(empty.mutable_data(), 0, static_cast<size_t>(empty.nbytes()));
        return empty;
    }
    py::object base;
    void* stored = a.owner().get();
    if (stored != nullptr && a.ownerKind() == ArrayOwnerKind::NumPy) {
        py::array held = *static_cast<py::array*>(stored);
        // The held array itself, unless it would let read-only memory be written.
        if (detail::sameItems(held, a) && !(a.isReadOnly() && held.writeable())) return held;
        base = std::move(held);
    } else if (stored != nullptr) {
        auto* copy = new std::shared_ptr<void>(a.owner());
        try {
            base = py::capsule(copy, detail::deleteCapsuledOwner);
        } catch (...) {
            delete copy;  // GCOVR_EXCL_BR_LINE (no memory for the capsule)
            throw;
        }
    } else {
        // A view on memory that the caller keeps alive.
        base = py::none();
    }
    std::vector<py::ssize_t> strides = toSsizeVector(a.stridesView());
    std::vector<py::ssize_t> shape = toSsizeVector(a.shape());
    py::array result(dtypeFromArray(a), std::move(shape), std::move(strides), a.dataPointer(), base);
    if (a.isReadOnly()) {
        // NumPy must not write where the library may not.
        py::detail::array_proxy(result.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    }
    return result;
}

}  // namespace arraybridge

inline pybind11::array Array::getPyArray() const { return pybind11::array(arraybridge::pyObjectFromArray(*this)); }

inline void ArrayMust::haveSameSizeAs(const pybind11::array& other) const
{
    // The product of the shape: 1 for an array of no dimensions.
    const auto otherSize = static_cast<size_t>(other.size());
    if (array_->size() != otherSize) throwSizeMismatch(otherSize);
}
