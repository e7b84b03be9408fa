#pragma once

#include <cstddef>
#include <type_traits>

// Element type codes of Array.
enum class ArrayTypeId : int {
    None = 0,
    Bool = 1,
    Int8 = 2,
    Int16 = 3,
    Int32 = 4,
    Int64 = 5,
    UInt8 = 6,
    UInt16 = 7,
    UInt32 = 8,
    UInt64 = 9,
    Float32 = 10,
    Float64 = 11,
    ByteString = 12,
    UnicodeString = 13,
};

// Who holds an array's bytes: nobody (a view), a shared byte block, or a NumPy array.
enum class ArrayOwnerKind : int {
    None = 0,
    Shared = 1,
    NumPy = 2,
};

// The element types of the library, with their code and their name.
template <typename T>
struct ArrayElement;

#define CORE_ARRAY_ELEMENT(T, CODE, NAME)                  \
    template <>                                            \
    struct ArrayElement<T> {                               \
        static constexpr ArrayTypeId id = ArrayTypeId::CODE; \
        static constexpr const char* name = NAME;          \
    };

CORE_ARRAY_ELEMENT(bool, Bool, "bool")
CORE_ARRAY_ELEMENT(signed char, Int8, "int8")
CORE_ARRAY_ELEMENT(short, Int16, "int16")
CORE_ARRAY_ELEMENT(int, Int32, "int32")
CORE_ARRAY_ELEMENT(long, Int64, "int64")
CORE_ARRAY_ELEMENT(unsigned char, UInt8, "uint8")
CORE_ARRAY_ELEMENT(unsigned short, UInt16, "uint16")
CORE_ARRAY_ELEMENT(unsigned int, UInt32, "uint32")
CORE_ARRAY_ELEMENT(unsigned long, UInt64, "uint64")
CORE_ARRAY_ELEMENT(float, Float32, "float")
CORE_ARRAY_ELEMENT(double, Float64, "double")
#undef CORE_ARRAY_ELEMENT

// The types an Array holds as items, and those of them it computes with (bool excluded).
template <typename T>
concept ArrayItemType = requires { ArrayElement<T>::id; };
template <typename T>
concept ArrayNumberType = ArrayItemType<T> && !std::is_same_v<T, bool>;

static_assert(sizeof(long) == 8 && sizeof(unsigned long) == 8, "long must be the 64-bit integer");

// Item size of a numeric code, 0 for the others.
constexpr size_t itemSizeOfType(ArrayTypeId id)
{
    switch (id) {
    case ArrayTypeId::Bool: case ArrayTypeId::Int8: case ArrayTypeId::UInt8: return 1;
    case ArrayTypeId::Int16: case ArrayTypeId::UInt16: return 2;
    case ArrayTypeId::Int32: case ArrayTypeId::UInt32: case ArrayTypeId::Float32: return 4;
    case ArrayTypeId::Int64: case ArrayTypeId::UInt64: case ArrayTypeId::Float64: return 8;
    default: return 0;
    }
}
