// One-item string arrays: byte strings and Unicode strings.

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/arraycreation.hpp"
#include "core/factory.hpp"
#include "text/utf8.hpp"

namespace arrayfactory {

namespace {

[[noreturn]] void refuseUtf8(size_t position)
{
    throw std::invalid_argument("arrayFromUnicodeString: invalid UTF-8 at byte " + std::to_string(position));
}

// The code points of a UTF-8 text; refuses bad lead or continuation bytes, truncated and
// overlong sequences, surrogates and values beyond U+10FFFF.
std::vector<uint32_t> decodeUtf8(const std::string& text)
{
    std::vector<uint32_t> points;
    points.reserve(text.size());
    const size_t valid = core_detail::utf8::decode(text, [&](uint32_t point) {
        points.push_back(point);
        return true;
    });
    if (valid < text.size()) refuseUtf8(valid + core_detail::utf8::brokenAt(std::string_view(text).substr(valid)));
    return points;
}

Array oneItemString(ArrayTypeId typeId, const void* bytes, size_t count)
{
    std::shared_ptr<void> owner = count ? detail::allocateBytes(count) : nullptr;
    if (count) std::memcpy(owner.get(), bytes, count);
    void* data = owner.get();
    return Array(typeId, count, data, {1}, {count}, std::move(owner));
}

}  // namespace

Array arrayFromString(const std::string& text) { return Array(text); }

Array arrayFromUnicodeString(const std::string& utf8)
{
    const std::vector<uint32_t> points = decodeUtf8(utf8);
    // No overflow: a vector of 4-byte items holds fewer than SIZE_MAX / 4 of them (max_size()).
    return oneItemString(ArrayTypeId::UnicodeString, points.data(), points.size() * 4);
}

}  // namespace arrayfactory
