#pragma once

// The element types of Array in list order: bool, float, double, then the signed and the
// unsigned integers by width; the number types are the same without bool. Written once, as
// X-macros (so that explicit instantiations can be written over them), and as type packs
// made from those.

#define CORE_NUMBER_TYPES(X) \
    X(float) X(double) X(signed char) X(short) X(int) X(long) X(unsigned char) X(unsigned short) X(unsigned int) \
    X(unsigned long)
#define CORE_ELEMENT_TYPES(X) X(bool) CORE_NUMBER_TYPES(X)

namespace element_types {

template <typename... Ts>
struct Pack {};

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
#define CORE_PACK_ENTRY(T) , T
using All = detail::DropFirst<Pack<void CORE_ELEMENT_TYPES(CORE_PACK_ENTRY)>>::type;
using Numbers = detail::DropFirst<Pack<void CORE_NUMBER_TYPES(CORE_PACK_ENTRY)>>::type;
#undef CORE_PACK_ENTRY

// The types of a pack as the arguments of another template: Rebind<All, L> is L<bool, float, ...>.
template <typename P, template <typename...> class L>
using Rebind = typename detail::Rebind<P, L>::type;

}  // namespace element_types
