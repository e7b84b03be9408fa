#pragma once

// The element type codes and owner kinds of Array, and for each element type its item size,
// its names and the call of a function with its C++ type.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/ElementTypes.hpp"

// Element type codes of Array: none, the element types, the two string kinds.
enum class ArrayTypeId : int {
    None = 0,
#define CORE_ARRAY_TYPE_ID(T, CODE, VALUE, ...) CODE = VALUE,
    CORE_ELEMENT_TYPES(CORE_ARRAY_TYPE_ID)
#undef CORE_ARRAY_TYPE_ID
    ByteString = 12,
    UnicodeString = 13,
};

// Who holds an array's bytes: nobody (a view), a shared byte block, or a NumPy array.
enum class ArrayOwnerKind : int {
    None = 0,
    Shared = 1,
    NumPy = 2,
};

// The element types of the library, with their code, their name and their dtype name.
template <typename T>
struct ArrayElement;

#define CORE_ARRAY_ELEMENT(T, CODE, VALUE, NAME, DTYPE)      \
    template <>                                            \
    struct ArrayElement<T> {                               \
        static constexpr ArrayTypeId id = ArrayTypeId::CODE; \
        static constexpr const char* name = NAME;          \
        static constexpr const char* dtype = DTYPE;        \
    };
CORE_ELEMENT_TYPES(CORE_ARRAY_ELEMENT)
#undef CORE_ARRAY_ELEMENT

// The types an Array holds as items, and those of them it computes with (bool excluded).
template <typename T>
concept ArrayItemType = requires { ArrayElement<T>::id; };
template <typename T>
concept ArrayNumberType = ArrayItemType<T> && !std::is_same_v<T, bool>;

static_assert(sizeof(long) == 8 && sizeof(unsigned long) == 8, "long must be the 64-bit integer");

// Item size of an element type code, 0 for the others.
constexpr size_t itemSizeOfType(ArrayTypeId id)
{
    switch (id) {
#define CORE_ITEM_SIZE(T, CODE, ...) case ArrayTypeId::CODE: return sizeof(T);
        CORE_ELEMENT_TYPES(CORE_ITEM_SIZE)
#undef CORE_ITEM_SIZE
    default: return 0;
    }
}

// The code of the element type with the name or the dtype name given (with dtypeOnly, the
// dtype name only), None when there is none. The names differ from the dtype names for the
// floating types alone ("float" and "double"), which are looked for apart.
constexpr ArrayTypeId elementTypeNamed(std::string_view name, bool dtypeOnly = false)
{
#define CORE_TYPE_NAMED(T, CODE, VALUE, NAME, DTYPE) \
    if (name == DTYPE) return ArrayTypeId::CODE;
    CORE_ELEMENT_TYPES(CORE_TYPE_NAMED)
#undef CORE_TYPE_NAMED
    if (dtypeOnly) return ArrayTypeId::None;
#define CORE_TYPE_CALLED(T, CODE, VALUE, NAME, DTYPE) \
    if (name == NAME) return ArrayTypeId::CODE;
    CORE_FLOATING_TYPES(CORE_TYPE_CALLED)
#undef CORE_TYPE_CALLED
    return ArrayTypeId::None;
}
#define CORE_SAME_NAMES(T, CODE, VALUE, NAME, DTYPE)                                 \
    static_assert(std::string_view(NAME) == DTYPE || std::is_floating_point_v<T>, \
                  "elementTypeNamed looks for the names of the floating types alone");
CORE_ELEMENT_TYPES(CORE_SAME_NAMES)
#undef CORE_SAME_NAMES

// Calls f(element_types::Tag<T>{}) for the element type of a code: the type is picked once
// per call, so that the loops inside f run without per-item dispatch. A code of no element
// type is refused.
template <typename F>
decltype(auto) withElementTypeOf(ArrayTypeId id, F&& f)
{
    switch (id) {
#define CORE_TYPE_CASE(T, CODE, ...) case ArrayTypeId::CODE: return f(element_types::Tag<T>{});
        CORE_ELEMENT_TYPES(CORE_TYPE_CASE)
#undef CORE_TYPE_CASE
    default:
        throw std::invalid_argument("no element type has the code " + std::to_string(static_cast<int>(id)));
    }
}
