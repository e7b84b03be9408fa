#pragma once

// Compile-time lists of element types and the drivers that instantiate test templates.

#include "core/ElementTypes.hpp"
#include "export.hpp"

namespace utils {

template <typename... Ts>
struct TESTS_EXPORT TypeList {};

// The eleven element types, the ten numeric ones and the two floating-point ones, in list order.
using AllTypes = element_types::Rebind<element_types::All, TypeList>;
using NumericTypes = element_types::Rebind<element_types::Numbers, TypeList>;
using FloatingTypes = element_types::Rebind<element_types::Floating, TypeList>;

// Names an instance: its address goes through a volatile local, so that the instance exists.
template <typename F>
void keepAddress(F f)
{
    volatile F p = f;
    (void)p;
}

namespace detail {
template <typename L>
struct Unpack;

template <typename... Ts>
struct Unpack<TypeList<Ts...>> {
    template <typename I>
    static void run()
    {
        I::template run<Ts...>();
    }
};
}  // namespace detail

// Runs the instantiator I over the types of the list L.
template <typename I, typename L>
TESTS_EXPORT void instantiateFromTypeList()
{
    detail::Unpack<L>::template run<I>();
}

// Runs the instantiator I over the types given.
template <typename I, typename... Ts>
TESTS_EXPORT void instantiate()
{
    I::template run<Ts...>();
}

}  // namespace utils
