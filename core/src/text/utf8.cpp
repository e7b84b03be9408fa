// UTF-8 texts checked, decoded and made printable.

#include "text/utf8.hpp"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace core_detail::utf8 {

bool codePoints(std::string_view text, std::vector<uint32_t>& points)
{
    points.clear();
    for (size_t i = 0; i < text.size();) {
        uint32_t point;
        const size_t length = sequence(text.substr(i), point);
        if (length == 0) return false;
        points.push_back(point);
        i += length;
    }
    return true;
}

bool isValid(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        uint32_t point;
        const size_t length = sequence(text.substr(i), point);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string printable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t point;
        const size_t length = sequence(text.substr(i), point);
        if (length == 0 || point == 0) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[i]));
            out += escape;
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

}  // namespace core_detail::utf8
