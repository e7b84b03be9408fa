#pragma once

// String functions of the library.

#include <cstddef>
#include <string>

#include "core/export.hpp"

namespace utils {

CORE_API bool stringStartsWith(const std::string& text, const std::string& prefix);
CORE_API bool stringEndsWith(const std::string& text, const std::string& suffix);
// text itself when it has at most maxLength bytes, else its beginning followed by "..."
// (a plain cut when maxLength leaves no room for the marker), maxLength bytes in all; the cut
// may fall inside a UTF-8 sequence.
CORE_API std::string clipStringIfTooLong(const std::string& text, const size_t& maxLength);

}  // namespace utils
