#pragma once

// Factories of the library: ranges of numbers, and data made from plain values.

#include <memory>
#include <string>

#include "core/Data.hpp"
#include "core/export.hpp"

// Declared only: a caller that uses the arrays made here includes core/Array.hpp.
class Array;

namespace arrayfactory {

// start, start + step, ... stopping short of stop. Refuses a zero step, a step that points
// away from stop, values outside T and non-finite arguments with std::invalid_argument.
// Instantiated for the ten numeric element types.
template <typename T>
CORE_API Array uniformFromStep(const double& start, const double& stop, const double& step);

// num evenly spaced items from start; the last is stop when endpoint is true, and one step
// short of it when false. A count of 0 gives an empty array. Instantiated for float and double.
template <typename T>
CORE_API Array uniformFromCount(const double& start, const double& stop, const size_t& num, const bool& endpoint);

// A one-item byte-string array holding every byte of the text.
CORE_API Array arrayFromString(const std::string& text);

// A one-item Unicode string array (4 bytes per character, as NumPy's 'U' kind) holding the
// characters of a UTF-8 text; extractString gives the UTF-8 bytes back. Refuses text that is
// not valid UTF-8.
CORE_API Array arrayFromUnicodeString(const std::string& utf8);

}  // namespace arrayfactory

namespace datafactory {

// A one-item byte-string array holding the text.
CORE_API std::shared_ptr<Data> makeDataFrom(const char* text);

// A one-item array of the value's element type. Instantiated for the eleven element types.
template <typename T>
CORE_API std::shared_ptr<Data> makeDataFrom(const T& value);

// A one-item byte-string array holding the text.
template <>
CORE_API std::shared_ptr<Data> makeDataFrom<std::string>(const std::string& text);

// A copy of the array, sharing its items.
template <>
CORE_API std::shared_ptr<Data> makeDataFrom<Array>(const Array& array);

}  // namespace datafactory
