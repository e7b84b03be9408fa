#include "core/utils.hpp"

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
    if (text.size() <= maxLength) return text;
    static const std::string marker = "...";
    if (maxLength < marker.size()) return text.substr(0, maxLength);
    return text.substr(0, maxLength - marker.size()) + marker;
}

}  // namespace utils
