#pragma once

// Item comparison and failure reporting shared by the tests.

#include <cmath>
#include <limits>
#include <source_location>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace checks {

// Integers and bool compare exactly; float and double are equal when they differ by less
// than the machine epsilon of their type, so a NaN is never equal to anything.
template <typename T>
bool sameItem(T item, T expected)
{
    if constexpr (std::is_floating_point_v<T>) {
        return std::abs(item - expected) < std::numeric_limits<T>::epsilon();
    } else {
        return item == expected;
    }
}

// A failed expectation. Python sees an exception of its kind carrying the message alone,
// with the check's C++ file, line and function in its attribute check_location, so that a
// failure report can point at the check (the modules that run tests translate it:
// tests/common/failure_translation.hpp). Plain C++, so that a test that binds nothing compiles
// without the binding headers.
class Failure : public std::runtime_error {
public:
    enum class Kind { ValueError, RuntimeError };

    Failure(Kind kind, const std::string& message, const std::source_location& where)
        : std::runtime_error(message), kind_(kind), where_(where)
    {
    }

    Kind kind() const { return kind_; }
    const std::source_location& where() const { return where_; }

private:
    Kind kind_;
    std::source_location where_;
};

// A failed expectation; Python sees a ValueError carrying the message.
[[noreturn]] inline void fail(const std::string& message, std::source_location where = std::source_location::current())
{
    throw Failure(Failure::Kind::ValueError, message, where);
}

// A failed expectation of the tests that report a RuntimeError.
[[noreturn]] inline void failRuntime(const std::string& message,
                                     std::source_location where = std::source_location::current())
{
    throw Failure(Failure::Kind::RuntimeError, message, where);
}

}  // namespace checks
