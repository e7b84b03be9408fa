// Whole UTF-8 texts checked, decoded, made printable and cut.

#include "text/utf8.hpp"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace core_detail::utf8 {

bool isValid(std::string_view text)
{
    // Decoding stops at the first invalid sequence, so the text is valid only when every byte was
    // taken.
    return decode(text, [](uint32_t) { return true; }) == text.size();
}

bool codePoints(std::string_view text, std::vector<uint32_t>& points)
{
    // points is cleared first. On invalid text it holds the code points before the bad sequence.
    points.clear();
    return decode(text, [&](uint32_t point) {
               points.push_back(point);
               return true;
           }) == text.size();
}

std::string printable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        // The characters before the first byte that is not part of valid UTF-8 or is a NUL.
        const size_t valid = decode(text, [](uint32_t point) { return point != 0; });
        out.append(text.substr(0, valid));
        if (valid == text.size()) break;
        char escape[5];
        // Each bad byte or NUL becomes four ASCII characters, e.g. a lone 0xFF becomes \xFF, and
        // decoding resumes right after it.
        std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[valid]));
        out += escape;
        text.remove_prefix(valid + 1);
    }
    return out;
}

std::string clipAtCharacter(const std::string& text, size_t maxLength)
{
    if (text.size() <= maxLength) return text;
    constexpr std::string_view marker = "...";
    if (maxLength < marker.size()) return std::string(marker.substr(0, maxLength));
    size_t cut = maxLength - marker.size();
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut).append(marker);
}

}  // namespace core_detail::utf8
