// One-item string arrays: byte strings and Unicode strings.

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/arraycreation.hpp"
#include "core/factory.hpp"

namespace arrayfactory {

namespace {

// Reports the byte offset where decoding failed, counted from the start of the text.
[[noreturn]] void refuseUtf8(size_t position)
{
    throw std::invalid_argument("arrayFromUnicodeString: invalid UTF-8 at byte " + std::to_string(position));
}

// The code points of a UTF-8 text; refuses bad lead or continuation bytes, truncated and
// overlong sequences, surrogates and values beyond U+10FFFF.
std::vector<uint32_t> decodeUtf8(const std::string& text)
{
    std::vector<uint32_t> points;
    // A text has at most one code point per byte, so reserving text.size() avoids regrowth.
    points.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length;
        uint32_t point;
        uint32_t least;
        if (lead < 0x80) {
            points.push_back(lead);
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            // Each branch sets the sequence length, the lead byte's payload bits and the least
            // value that length may encode. For example, lead 0xC3 gives length 2 and payload 3.
            length = 2, point = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, point = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, point = lead & 0x07, least = 0x10000;
        } else {
            refuseUtf8(i);
        }
        // Checked before the continuation loop, so it never reads past the end of the text.
        if (n - i < length) refuseUtf8(i);
        for (size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            if ((byte & 0xC0) != 0x80) refuseUtf8(i + k);
            // Each continuation byte adds six bits: 0xC3 0xA9 gives (3 << 6) | 0x29 = 0xE9.
            point = (point << 6) | (byte & 0x3F);
        }
        // least rejects overlong forms. For example, 0xC0 0x80 decodes to 0, which is below 0x80.
        if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) refuseUtf8(i);
        points.push_back(point);
        i += length;
    }
    return points;
}

Array oneItemString(ArrayTypeId typeId, const void* bytes, size_t count)
{
    // An empty text allocates nothing and gives a one-item array of item size 0 with no owner.
    std::shared_ptr<void> owner = count ? detail::allocateBytes(count) : nullptr;
    if (count) std::memcpy(owner.get(), bytes, count);
    void* data = owner.get();
    return Array(typeId, count, data, {1}, {count}, std::move(owner));
}

}  // namespace

Array arrayFromString(const std::string& text)
{
    return oneItemString(ArrayTypeId::ByteString, text.data(), text.size());
}

Array arrayFromUnicodeString(const std::string& utf8)
{
    const std::vector<uint32_t> points = decodeUtf8(utf8);
    // Keeps points.size() * 4 from wrapping size_t.
    if (points.size() > SIZE_MAX / 4) throw std::overflow_error("arrayFromUnicodeString: text too long");
    return oneItemString(ArrayTypeId::UnicodeString, points.data(), points.size() * 4);
}

}  // namespace arrayfactory
