#pragma once

// The element types of Array, written once. X(T, CODE, VALUE, NAME, DTYPE) gives for each:
// the C++ type, its ArrayTypeId enumerator and that one's value, its name (the suffix of
// typed test names and an element type name of the Python side) and its name as
// Array::dtype gives it. List order: bool, float, double, then the signed and the unsigned
// integers by width; the number types are the same without bool, made of the floating-point
// types and the integers. Every table, dispatcher and explicit instantiation over the element
// types is written over these X-macros, and the type packs below are made from them.

#define CORE_FLOATING_TYPES(X)                                    \
    X(float, Float32, 10, "float", "float32")                     \
    X(double, Float64, 11, "double", "float64")
#define CORE_INTEGER_TYPES(X)                                     \
    X(signed char, Int8, 2, "int8", "int8")                       \
    X(short, Int16, 3, "int16", "int16")                          \
    X(int, Int32, 4, "int32", "int32")                            \
    X(long, Int64, 5, "int64", "int64")                           \
    X(unsigned char, UInt8, 6, "uint8", "uint8")                  \
    X(unsigned short, UInt16, 7, "uint16", "uint16")              \
    X(unsigned int, UInt32, 8, "uint32", "uint32")                \
    X(unsigned long, UInt64, 9, "uint64", "uint64")
#define CORE_NUMBER_TYPES(X) CORE_FLOATING_TYPES(X) CORE_INTEGER_TYPES(X)
#define CORE_ELEMENT_TYPES(X) X(bool, Bool, 1, "bool", "bool") CORE_NUMBER_TYPES(X)

namespace element_types {

template <typename... Ts>
struct Pack {};

// Stands for the type T in calls that pick a type at run time.
template <typename T>
struct Tag {
    using type = T;
};

namespace detail {

template <typename P>
struct DropFirst;

template <typename First, typename... Ts>
struct DropFirst<Pack<First, Ts...>> {
    using type = Pack<Ts...>;
};

template <typename P, template <typename...> class L>
struct Rebind;

template <typename... Ts, template <typename...> class L>
struct Rebind<Pack<Ts...>, L> {
    using type = L<Ts...>;
};

}  // namespace detail

// Each entry is preceded by a comma; the void in front takes the first one.
#define CORE_PACK_ENTRY(T, ...) , T
using All = detail::DropFirst<Pack<void CORE_ELEMENT_TYPES(CORE_PACK_ENTRY)>>::type;
using Numbers = detail::DropFirst<Pack<void CORE_NUMBER_TYPES(CORE_PACK_ENTRY)>>::type;
using Floating = detail::DropFirst<Pack<void CORE_FLOATING_TYPES(CORE_PACK_ENTRY)>>::type;
#undef CORE_PACK_ENTRY

// The types of a pack as the arguments of another template: Rebind<All, L> is L<bool, float, ...>.
template <typename P, template <typename...> class L>
using Rebind = typename detail::Rebind<P, L>::type;

}  // namespace element_types
