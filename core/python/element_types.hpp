#pragma once

// Element types of the library, named as the Python side names them.

#include <stdexcept>
#include <string>

namespace binding {

template <typename T>
struct Tag {
    using type = T;
};

// Calls f(Tag<T>{}) for an element type given by its name.
template <typename F>
decltype(auto) withElementType(const std::string& name, F&& f)
{
    if (name == "bool") return f(Tag<bool>{});
    if (name == "float" || name == "float32") return f(Tag<float>{});
    if (name == "double" || name == "float64") return f(Tag<double>{});
    if (name == "int8") return f(Tag<signed char>{});
    if (name == "int16") return f(Tag<short>{});
    if (name == "int32") return f(Tag<int>{});
    if (name == "int64") return f(Tag<long>{});
    if (name == "uint8") return f(Tag<unsigned char>{});
    if (name == "uint16") return f(Tag<unsigned short>{});
    if (name == "uint32") return f(Tag<unsigned int>{});
    if (name == "uint64") return f(Tag<unsigned long>{});
    throw std::invalid_argument("unknown element type '" + name + "'");
}

}  // namespace binding
