// Writing trees to YAML files. Each node is a mapping of its name, type, data (element type,
// shape and items in C order, so that a round trip gives back the same types and values), link
// and children in order.
//
// The writer emits the text itself, node after node without recursion: plain scalars where
// they read back as the same text, double-quoted ones with escapes elsewhere, and texts that
// are no valid UTF-8 as lists of their byte (or code point) values.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/Array.hpp"
#include "core/Node.hpp"
#include "core/io.hpp"
#include "array/dispatch.hpp"
#include "io/array_items.hpp"
#include "io/failure.hpp"
#include "io/files.hpp"
#include "io/tree_walk.hpp"
#include "text/utf8.hpp"

namespace io::yaml {

namespace {

using detail::Failure;

// The file being written (created empty beside its destination), through a buffer.
class Output {
public:
    Output(const std::string& path, const Failure& fail) : fail_(fail)
    {
        fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd_ < 0) fail_.system("cannot create the file", errno);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output()
    {
        if (fd_ >= 0) ::close(fd_);
    }

    std::string& text() { return buffer_; }

    void flushIfFull()
    {
        if (buffer_.size() >= (size_t{1} << 20)) flush();
    }

    void close()
    {
        flush();
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) fail_(std::string("cannot write the file: ") + std::strerror(errno));
    }

private:
    void flush()
    {
        const char* p = buffer_.data();
        size_t left = buffer_.size();
        while (left > 0) {
            const ssize_t written = ::write(fd_, p, left);
            if (written < 0 && errno == EINTR) continue;
            if (written < 0) fail_(std::string("cannot write the file: ") + std::strerror(errno));
            // A write that takes nothing sets no errno: what errno holds is of another call.
            if (written == 0) fail_("cannot write the file: the system wrote none of the bytes given");
            p += written;
            left -= static_cast<size_t>(written);
        }
        buffer_.clear();
    }

    const Failure& fail_;
    int fd_ = -1;
    std::string buffer_;
};

// Whether a YAML 1.1 or 1.2 reader may resolve the plain text (not empty) to something else
// than a text: a boolean or null word in any letter case (YAML 1.1's y, n, yes, no, on and off
// included), or a text that starts as a number, a date or a time does (a digit, or a '.' before
// a digit or in .inf and .nan).
bool mayReadAsOtherType(std::string_view text)
{
    static constexpr std::string_view words[] = {"y", "n", "yes", "no", "on", "off", "true", "false", "null", "~"};
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (std::find(std::begin(words), std::end(words), lower) != std::end(words)) return true;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (digit(text[0])) return true;
    return text.size() > 1 && text[0] == '.' && (digit(text[1]) || lower == ".inf" || lower == ".nan");
}

// Characters that the parser may read otherwise than written, even between double quotes.
bool needsEscape(uint32_t c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFEFF ||
           (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

// A text as a YAML scalar (text must be valid UTF-8): plain when it holds only letters,
// digits and a few safe marks and no reader takes it for another type, else double-quoted
// with escapes.
void appendScalar(std::string& out, std::string_view text)
{
    auto safe = [](char c, bool first) {
        const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        return alphanumeric || c == '_' || c == '.' || c == '/' || (!first && (c == '-' || c == '+' || c == '#'));
    };
    bool plain = !text.empty() && !mayReadAsOtherType(text);
    for (size_t i = 0; plain && i < text.size(); ++i) plain = safe(text[i], i == 0);
    if (plain) {
        out.append(text);
        return;
    }
    std::vector<uint32_t> points;
    core_detail::utf8::codePoints(text, points);
    out += '"';
    for (uint32_t c : points) {
        char escape[12];
        switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\0': out += "\\0"; continue;
        case '\t': out += "\\t"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        default: break;
        }
        if (!needsEscape(c)) {
            core_detail::utf8::append(out, c);
        } else if (c <= 0xFF) {
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        } else if (c <= 0xFFFF) {
            std::snprintf(escape, sizeof escape, "\\u%04X", c);
            out += escape;
        } else {
            std::snprintf(escape, sizeof escape, "\\U%08X", c);
            out += escape;
        }
    }
    out += '"';
}

template <typename T>
void appendNumber(std::string& out, T value)
{
    if constexpr (std::is_same_v<T, bool>) {
        out += value ? "true" : "false";
    } else {
        if constexpr (std::is_floating_point_v<T>) {
            if (std::isnan(value)) {
                out += ".nan";
                return;
            }
            if (std::isinf(value)) {
                out += value > 0 ? ".inf" : "-.inf";
                return;
            }
        }
        char text[64];
        const auto result = std::to_chars(text, text + sizeof text, value);
        if constexpr (std::is_floating_point_v<T>) {
            // The shortest text that reads back as the value, with a '.' so that YAML 1.1
            // readers too take it for a float: 1.0, -0.0, 1.0e+20.
            const std::string_view written(text, static_cast<size_t>(result.ptr - text));
            const size_t exponent = written.find('e');
            if (written.find('.') == std::string_view::npos) {
                out.append(written.substr(0, exponent)).append(".0");
                if (exponent != std::string_view::npos) out.append(written.substr(exponent));
                return;
            }
        }
        out.append(text, result.ptr);
    }
}

// A string item: its text when that is valid UTF-8, else the list of its values.
void appendTextItem(std::string& out, const unsigned char* item, size_t itemSize, bool unicode)
{
    if (!unicode) {
        size_t length = itemSize;
        while (length > 0 && item[length - 1] == 0) --length;
        const std::string_view text(reinterpret_cast<const char*>(item), length);
        if (core_detail::utf8::isValid(text)) return appendScalar(out, text);
        out += '[';
        for (size_t k = 0; k < length; ++k) {
            if (k > 0) out += ", ";
            appendNumber(out, static_cast<unsigned>(item[k]));
        }
        out += ']';
        return;
    }
    const char* units = reinterpret_cast<const char*>(item);
    if (core_detail::utf8::isUtf32Text(units, itemSize)) {
        std::string text;
        core_detail::utf8::appendUtf32(text, units, itemSize);
        return appendScalar(out, text);
    }
    out += '[';
    const size_t length = core_detail::utf8::utf32Length(units, itemSize);
    for (size_t k = 0; k < length; ++k) {
        if (k > 0) out += ", ";
        appendNumber(out, core_detail::utf8::utf32At(units, k));
    }
    out += ']';
}

void appendLine(std::string& out, size_t indent, std::string_view text)
{
    out.append(indent, ' ');
    out.append(text);
}

void emitData(Output& file, const Array& array, size_t indent, const Failure& fail, const std::string& path)
{
    std::string& out = file.text();
    const bool unicode = array.typeId() == ArrayTypeId::UnicodeString;
    const bool text = unicode || array.typeId() == ArrayTypeId::ByteString;
    out += "data:\n";
    appendLine(out, indent + 2, "dtype: ");
    // A text of no characters is held in an item of one.
    if (text && array.itemSize() == 0) {
        out += unicode ? "U1" : "S1";
    } else {
        out += array.dtype();
    }
    out += '\n';
    appendLine(out, indent + 2, "shape: [");
    const std::vector<size_t>& shape = array.shapeView();
    for (size_t k = 0; k < shape.size(); ++k) {
        if (k > 0) out += ", ";
        appendNumber(out, shape[k]);
    }
    out += "]\n";
    appendLine(out, indent + 2, "items: [");
    std::shared_ptr<void> copy;
    const auto* items = static_cast<const unsigned char*>(detail::contiguousItems(array, 'C', copy, fail, path));
    const size_t n = array.size();
    const size_t itemSize = array.itemSize();
    if (text) {
        const unsigned char none[4] = {0, 0, 0, 0};
        for (size_t i = 0; i < n; ++i) {
            if (i > 0) out += ", ";
            appendTextItem(out, itemSize > 0 ? items + i * itemSize : none, itemSize, unicode);
            file.flushIfFull();
        }
    } else {
        core_detail::dispatchNumberOrBool(array.typeId(), [&](auto tag) {
            using T = typename decltype(tag)::type;
            for (size_t i = 0; i < n; ++i) {
                if (i > 0) out += ", ";
                T value;
                std::memcpy(&value, items + i * sizeof(T), sizeof(T));
                if constexpr (sizeof(T) == 1 && !std::is_same_v<T, bool>) {
                    appendNumber(out, static_cast<int>(value));
                } else {
                    appendNumber(out, value);
                }
                if ((i & 1023) == 1023) file.flushIfFull();
            }
        });
    }
    out += "]\n";
}

// Refuses, before the file is touched, texts that YAML cannot hold and shapes that the reader
// refuses.
void checkWritable(const Node& node, const Failure& fail, const std::string& path)
{
    detail::checkUtf8(node.name(), "node name", fail, path);
    detail::checkUtf8(node.type(), "node type", fail, path);
    if (node.hasLinkTarget()) {
        detail::checkUtf8(node.linkTargetFile(), "link target file", fail, path);
        detail::checkUtf8(node.linkTargetPath(), "link target path", fail, path);
    }
    if (const Array* array = detail::arrayToWrite(node, fail, path)) {
        const ArrayTypeId id = array->typeId();
        if (id == ArrayTypeId::ByteString || id == ArrayTypeId::UnicodeString) {
            const size_t width = id == ArrayTypeId::UnicodeString ? array->itemSize() / 4 : array->itemSize();
            detail::checkTextWidth(array->dtype(), width, true, fail, path);
        }
        detail::fileDataByteSize(array->shape(), array->itemSize(), fail, path);
    }
}

void emitTree(Output& file, const std::vector<detail::TreeEntry>& entries, const Failure& fail)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        const Node& node = *entries[i].node;
        const size_t indent = 4 * (entries[i].depth - 1);
        std::string& out = file.text();
        // A child is an item of its parent's list of children.
        appendLine(out, indent == 0 ? 0 : indent - 2, indent == 0 ? "" : "- ");
        out += "name: ";
        appendScalar(out, node.name());
        out += '\n';
        appendLine(out, indent, "type: ");
        appendScalar(out, node.type());
        out += '\n';
        appendLine(out, indent, "");
        if (const Array* array = detail::arrayToWrite(node, fail, {})) {
            emitData(file, *array, indent, fail, detail::pathOf(entries, i));
        } else {
            out += "data: ~\n";
        }
        if (node.hasLinkTarget()) {
            appendLine(out, indent, "link:\n");
            appendLine(out, indent + 2, "file: ");
            appendScalar(out, node.linkTargetFile());
            out += '\n';
            appendLine(out, indent + 2, "path: ");
            appendScalar(out, node.linkTargetPath());
            out += '\n';
        }
        appendLine(out, indent, node.children().empty() ? "children: []\n" : "children:\n");
        file.flushIfFull();
    }
}

}  // namespace

void write_node(const std::string& filename, std::shared_ptr<Node> node)
{
    const Failure fail("yaml", filename);
    if (!node) fail("no node to write");
    // Everything is checked before the file is created.
    const std::vector<detail::TreeEntry> entries = detail::treeToWrite({node.get()}, fail);
    for (size_t i = 0; i < entries.size(); ++i) checkWritable(*entries[i].node, fail, detail::pathOf(entries, i));
    detail::replaceFileWith(fail, [&](const std::string& path) {
        Output file(path, fail);
        emitTree(file, entries, fail);
        file.close();
    });
}

}  // namespace io::yaml
