// Python side of Array inspection and access: what the project's own tests use to look at
// the printed form, the flat index, views and the ArrayMust checks from Python; and the
// string-array and scalar factories.

#include "core/python/bindings.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "array_support/arraybridge.hpp"
#include "core/Array.hpp"
#include "core/factory.hpp"
#include "core/python/element_types.hpp"
#include "core/python/errors.hpp"
#include "core/python/indexes.hpp"

namespace py = pybind11;

namespace {

using binding::withElementType;

// The dimension check for a count known only at run time (0 to 4).
void mustHaveDimensions(const Array& a, size_t n)
{
    switch (n) {
    case 0: return a.must().haveDataOfDimensions<0>();
    case 1: return a.must().haveDataOfDimensions<1>();
    case 2: return a.must().haveDataOfDimensions<2>();
    case 3: return a.must().haveDataOfDimensions<3>();
    case 4: return a.must().haveDataOfDimensions<4>();
    default: throw std::invalid_argument("must_have_dimensions: counts 0 to 4 only");
    }
}

template <typename T>
void mustHaveTypeAndDimensions(const Array& a, size_t n)
{
    switch (n) {
    case 0: return a.must().haveDataOfTypeAndDimensions<T, 0>();
    case 1: return a.must().haveDataOfTypeAndDimensions<T, 1>();
    case 2: return a.must().haveDataOfTypeAndDimensions<T, 2>();
    case 3: return a.must().haveDataOfTypeAndDimensions<T, 3>();
    case 4: return a.must().haveDataOfTypeAndDimensions<T, 4>();
    default: throw std::invalid_argument("must_have_type_and_dimensions: counts 0 to 4 only");
    }
}

// The bytes as a Python str, decoded as UTF-8 with replacement characters where they are not
// whole UTF-8 characters (a printed form may be cut inside one).
py::str textOf(const std::string& bytes)
{
    PyObject* text = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "replace");
    // With replacement characters the decoding fails only for want of memory.
    if (text == nullptr) throw py::error_already_set();  // GCOVR_EXCL_BR_LINE
    return py::reinterpret_steal<py::str>(text);
}

}  // namespace

void bindArrayAccess(py::module_& m)
{
    auto array = py::reinterpret_borrow<py::class_<Array, std::shared_ptr<Array>>>(m.attr("Array"));
    array
        .def("print_string", [](const Array& a, size_t maxWidth) { return py::bytes(a.getPrintString(maxWidth)); },
             py::arg("max_width"), "The printed form as bytes")
        .def("print_text", [](const Array& a, size_t maxWidth) { return textOf(a.getPrintString(maxWidth)); },
             py::arg("max_width"), "The printed form as text")
        .def("print", &Array::print, py::arg("max_width"))
        .def("info", &Array::info)
        .def("flat_index", [](const Array& a, const std::vector<py::ssize_t>& index) {
            return a.getFlatIndex(binding::indexes(index));
        }, py::arg("index"))
        .def("is_contiguous", &Array::isContiguous)
        .def("is_c_contiguous", &Array::isContiguousInStyleC)
        .def("is_f_contiguous", &Array::isContiguousInStyleFortran)
        .def("is_scalar", &Array::isScalar)
        // An index past the first extent is an IndexError (that is a ValueError too), which ends
        // an iteration over the array.
        .def("__getitem__", [](Array& a, py::ssize_t given) {
            const size_t index = binding::index(given);
            try {
                return a[index];
            } catch (const std::invalid_argument& error) {  // GCOVR_EXCL_BR_LINE
                // A refusal of an index within the extent is one of a None-like header with a
                // shape, which C++ alone makes: it stays a ValueError. (The catch's side for other
                // exceptions is met for want of memory alone.)
                if (a.dimensions() == 0 || index < a.shapeView()[0]) throw;  // GCOVR_EXCL_BR_LINE
                binding::raiseIndexError(error.what());
            }
        }, py::arg("index"))
        .def("item_at", [](const Array& a, py::ssize_t index, const std::string& type) -> py::object {
            return withElementType(type, [&](auto tag) -> py::object {
                using T = typename decltype(tag)::type;
                return py::cast(a.getItemAtIndex<T>(binding::index(index)));
            });
        }, py::arg("index"), py::arg("type"))
        // Writes through the reference that getItemAtIndex hands out, into writable memory only.
        .def("set_item_at", [](Array& a, py::ssize_t index, py::object value, const std::string& type) {
            a.requireWritable("set_item_at");
            withElementType(type, [&](auto tag) {
                using T = typename decltype(tag)::type;
                a.getItemAtIndex<T>(binding::index(index)) = binding::itemValue<T>(value, type);
            });
        }, py::arg("index"), py::arg("value"), py::arg("type"))
        // Writes the first item through the pointer that getPointerOfDataSafely hands out.
        .def("set_first_item_safely", [](Array& a, py::object value, const std::string& type) {
            withElementType(type, [&](auto tag) {
                using T = typename decltype(tag)::type;
                if (a.size() == 0) throw std::invalid_argument("set_first_item_safely: the array has no items");
                *a.getPointerOfDataSafely<T>() = binding::itemValue<T>(value, type);
            });
        }, py::arg("value"), py::arg("type"))
        .def("full", [](const Array& a, const std::vector<size_t>& shape, double value, const std::string& dtype,
                        char order) { return std::dynamic_pointer_cast<Array>(a.full(shape, value, dtype, order)); },
             py::arg("shape"), py::arg("value"), py::arg("dtype"), py::arg("order") = 'F')
        .def("must_have_valid_type_for_scalar",
             [](const Array& a, const std::string& type) {
                 withElementType(type, [&](auto tag) {
                     a.must().haveValidDataTypeForSettingScalar<typename decltype(tag)::type>();
                 });
             },
             py::arg("type"))
        .def("must_have_dimensions", &mustHaveDimensions, py::arg("n"))
        .def("must_have_type_and_dimensions",
             [](const Array& a, const std::string& type, size_t n) {
                 withElementType(type, [&](auto tag) { mustHaveTypeAndDimensions<typename decltype(tag)::type>(a, n); });
             },
             py::arg("type"), py::arg("n"))
        .def("must_have_same_size_as_array", [](const Array& a, const Array& other) { a.must().haveSameSizeAs(other); },
             py::arg("other"))
        .def("must_have_same_size_as_numpy",
             [](const Array& a, const py::array& other) { a.must().haveSameSizeAs(other); }, py::arg("other"))
        .def("must_have_same_size_as_list",
             [](const Array& a, const std::vector<float>& other) { a.must().haveSameSizeAs(other); },
             py::arg("other"))
        // The Data interface of single items and flattening.
        .def("item_as_int64", [](const Array& a, const std::vector<py::ssize_t>& index) {
            return a.itemAsInt64(binding::indexes(index));
        }, py::arg("index"))
        .def("set_item_from_int64", [](Array& a, const std::vector<py::ssize_t>& index, int64_t value) {
            a.setItemFromInt64(binding::indexes(index), value);
        }, py::arg("index"), py::arg("value"))
        .def("ravel", [](const Array& a, const std::string& order) { return std::dynamic_pointer_cast<Array>(a.ravel(order)); },
             py::arg("order") = "K");

    m.def("array_from_string", &arrayfactory::arrayFromString, py::arg("text"));
    m.def("array_from_unicode_string", &arrayfactory::arrayFromUnicodeString, py::arg("utf8"));
    m.def("scalar", [](py::object value, const std::string& dtype) {
        return withElementType(dtype, [&](auto tag) {
            using T = typename decltype(tag)::type;
            return Array(binding::itemValue<T>(value, dtype));
        });
    }, py::arg("value"), py::arg("dtype"));
}
