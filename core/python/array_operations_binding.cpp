// Array's comparison, assignment and compound operators for Python, as module functions that
// work in place on the Array they are given, and the copy of its items in an index order.

#include "core/python/bindings.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include "core/Array.hpp"
#include "core/python/element_types.hpp"
#include "core/itemorder.hpp"

namespace py = pybind11;

namespace {

template <typename T>
void applyOperator(Array& target, const std::string& op, const T& operand)
{
    if (op == "+=") {
        target += operand;
    } else if (op == "-=") {
        target -= operand;
    } else if (op == "*=") {
        target *= operand;
    } else if (op == "/=") {
        target /= operand;
    } else {
        throw std::invalid_argument("unknown operator '" + op + "'");
    }
}

}  // namespace

void bindArrayOperations(py::module_& m)
{
    // Both results, == first, so that a caller sees whether != answers the opposite.
    m.def("compare", [](const Array& a, const Array& b) { return py::make_tuple(a == b, a != b); }, py::arg("a"),
          py::arg("b"));
    m.def("compare", [](const Array& a, const std::string& text) { return py::make_tuple(a == text, a != text); },
          py::arg("a"), py::arg("text"));
    // Both results against one scalar of the named element type, through the Data operators.
    m.def("compare_scalar", [](const Array& a, const py::object& value, const std::string& dtype) {
        return binding::withElementType(dtype, [&](auto tag) {
            const auto scalar = value.cast<typename decltype(tag)::type>();
            const Data& data = a;
            return py::make_tuple(data == scalar, data != scalar);
        });
    }, py::arg("a"), py::arg("value"), py::arg("dtype"));
    // One comparison alone, for measuring it.
    m.def("equal", [](const Array& a, const Array& b) { return a == b; }, py::arg("a"), py::arg("b"));

    // The item bytes in C index order, or with the first index fastest for 'F': the copy that
    // the tree files make.
    m.def("items_in_order", [](const Array& a, char order) {
        const std::vector<unsigned char> bytes = itemorder::itemsInOrder(a, order);
        return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }, py::arg("array"), py::arg("order"));

    m.def("assign", [](Array& target, const Array& source) { target = source; }, py::arg("target"),
          py::arg("source"));
    // The value is converted to the named element type first, then assigned as a scalar of that type.
    m.def("assign_scalar", [](Array& target, const py::object& value, const std::string& dtype) {
        binding::withElementType(dtype, [&](auto tag) {
            target = binding::itemValue<typename decltype(tag)::type>(value, dtype);
        });
    }, py::arg("target"), py::arg("value"), py::arg("dtype"));

    m.def("apply", [](Array& target, const std::string& op, const Array& operand) {
        applyOperator(target, op, operand);
    }, py::arg("target"), py::arg("op"), py::arg("operand"));
    m.def("apply_scalar", [](Array& target, const std::string& op, const py::object& value, const std::string& dtype) {
        binding::withElementType(dtype, [&](auto tag) {
            using T = typename decltype(tag)::type;
            if constexpr (ArrayNumberType<T>) {
                applyOperator(target, op, binding::itemValue<T>(value, dtype));
            } else {
                throw std::invalid_argument("compound operators take numeric scalars, not " + dtype);
            }
        });
    }, py::arg("target"), py::arg("op"), py::arg("value"), py::arg("dtype"));
}
