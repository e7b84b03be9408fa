#pragma once

// The parts of the library's messages about arrays: what an array holds, a requested element
// type, and an index with the range it must lie in.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Array.hpp"

namespace core_detail {

// What an array holds: "float64 items", "byte-string items of 3 bytes", "a None-like array".
inline std::string describe(const Array& a)
{
    switch (a.typeId()) {
    case ArrayTypeId::None: return "a None-like array";
    case ArrayTypeId::ByteString: return "byte-string items of " + std::to_string(a.itemSize()) + " bytes";
    case ArrayTypeId::UnicodeString: return "Unicode-string items of " + std::to_string(a.itemSize()) + " bytes";
    default: return a.dtype() + " items";
    }
}

// An element type by its name, and by its dtype name where that differs: "int32", "float (float32)".
inline std::string typeText(const char* name, const char* dtype)
{
    return std::string(name) == dtype ? std::string(name) : std::string(name) + " (" + dtype + ")";
}

// "index 5 out of range for <what> (valid: 0 to 2)", of count valid values. An index past the
// largest signed size is a negative one made a size_t (-1 as 18446744073709551615): it is
// written as the negative number that the caller wrote.
inline std::string indexOutOfRange(size_t index, const std::string& what, size_t count, const char* noun = "index")
{
    const bool negative = index > static_cast<size_t>(PTRDIFF_MAX);
    const std::string number = negative ? std::to_string(static_cast<std::ptrdiff_t>(index)) : std::to_string(index);
    const std::string valid = count == 0 ? "none" : "0 to " + std::to_string(count - 1);
    return std::string(noun) + " " + number + " out of range for " + what + " (valid: " + valid + ")";
}

}  // namespace core_detail
