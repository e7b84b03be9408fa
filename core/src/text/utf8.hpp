#pragma once

// UTF-8 text for the whole library (arrays, nodes and tree files): a sequence checked and
// decoded, a character encoded, the characters of UTF-32 items, whole texts checked, decoded
// and made printable by one decoding loop, and the one way of cutting a long text.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace core_detail::utf8 {

// A Unicode scalar value: at most U+10FFFF and no surrogate.
inline bool isCharacter(uint32_t point) { return point <= 0x10FFFF && (point < 0xD800 || point > 0xDFFF); }

// The length of the valid UTF-8 sequence at the start of text (not empty), its code point in
// point; 0 for a stray continuation byte, a bad lead byte, a truncated or overlong sequence,
// a surrogate or a value beyond U+10FFFF.
inline size_t sequence(std::string_view text, uint32_t& point)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        point = lead;
        return 1;
    }
    size_t length;
    uint32_t least;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, point = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, point = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, point = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return 0;
        point = (point << 6) | (byte(k) & 0x3F);
    }
    return isCharacter(point) && point >= least ? length : 0;
}

// Where a sequence that sequence() refused breaks, counted from its start: the first byte that
// should continue it and does not, when the text is long enough to hold it whole; else its lead.
inline size_t brokenAt(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    const size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
    if (text.size() < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) return k;
    }
    return 0;
}

// Appends the UTF-8 form of a code point below 2^21.
inline void append(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The code points of a UTF-32 item of itemSize bytes (native order, any alignment) before the
// NULs that pad its end.
inline size_t utf32Length(const char* item, size_t itemSize)
{
    size_t n = itemSize / 4;
    for (; n > 0; --n) {
        uint32_t c;
        std::memcpy(&c, item + 4 * (n - 1), 4);
        if (c != 0) break;
    }
    return n;
}

inline uint32_t utf32At(const char* item, size_t k)
{
    uint32_t c;
    std::memcpy(&c, item + 4 * k, 4);
    return c;
}

// Whether every code point of a UTF-32 item before its padding is a character.
inline bool isUtf32Text(const char* item, size_t itemSize)
{
    const size_t n = utf32Length(item, itemSize);
    for (size_t k = 0; k < n; ++k) {
        if (!isCharacter(utf32At(item, k))) return false;
    }
    return true;
}

// Appends the UTF-8 form of the code points of a UTF-32 item before its padding (each below
// 2^21).
inline void appendUtf32(std::string& out, const char* item, size_t itemSize)
{
    const size_t n = utf32Length(item, itemSize);
    for (size_t k = 0; k < n; ++k) append(out, utf32At(item, k));
}

// The one loop that decodes a whole text: each(point) for every character from the start,
// while it returns true. The bytes taken: text.size() when every sequence is valid and each
// took every character, else the offset of the sequence that is not valid or that each declined.
template <typename Each>
size_t decode(std::string_view text, Each&& each)
{
    size_t i = 0;
    while (i < text.size()) {
        uint32_t point;
        const size_t length = sequence(text.substr(i), point);
        if (length == 0 || !each(point)) break;
        i += length;
    }
    return i;
}

// Valid UTF-8: no stray continuation byte, no truncated or overlong sequence, characters only.
bool isValid(std::string_view text);
// The code points of valid UTF-8 text; false for other text.
bool codePoints(std::string_view text, std::vector<uint32_t>& points);

// The text with every byte that is not part of valid UTF-8, and every NUL, written as \xNN, so
// that a message holding a name stays valid UTF-8 and is not cut short where it is handed on
// as a C string.
std::string printable(std::string_view text);

// A text longer than maxLength bytes cut to at most maxLength bytes for a message or a printed
// form, "..." at its end: the cut falls before the character it would split, so that the text
// stays valid UTF-8 (fewer bytes then); with no room for "...", the first maxLength bytes of
// "..." (utils::clipStringIfTooLong, the patterns and texts of Navigation's messages, the
// printed form of a one-item string array).
std::string clipAtCharacter(const std::string& text, size_t maxLength);

}  // namespace core_detail::utf8
