// The library's string functions: prefixes, suffixes and the cut of a long text.

#include "core/utils.hpp"

#include <string>

#include "text/utf8.hpp"

namespace utils {

bool stringStartsWith(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool stringEndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string clipStringIfTooLong(const std::string& text, const size_t& maxLength)
{
    return core_detail::utf8::clipAtCharacter(text, maxLength);
}

}  // namespace utils
