// The errors of the tree-file readers and writers, and the checks of the texts of a tree file.

#include "io/failure.hpp"

#include <cstring>
#include <stdexcept>
#include <string>

#include "core/io.hpp"
#include "core/limits.hpp"
#include "text/utf8.hpp"

namespace io::detail {

using core_detail::utf8::printable;

std::string Failure::message(const std::string& path, const std::string& what) const
{
    std::string text(format_);
    text += ": ";
    // An empty path drops the node part: format "YAML", what "bad", file "a.yaml" gives "YAML: bad
    // in 'a.yaml'".
    if (!path.empty()) text.append("node '").append(path).append("': ");
    text.append(what).append(" in '").append(filename_).append("'");
    // The whole text, file name and node path included, goes through printable, so a name of
    // arbitrary bytes still yields a UTF-8 message.
    return printable(text);
}

void Failure::at(const std::string& path, const std::string& what) const
{
    throw std::runtime_error(message(path, what));
}

void Failure::outOfMemory(const std::string& path) const
{
    // MemoryFailure derives from std::bad_alloc, so handlers of bad_alloc still catch it.
    throw MemoryFailure(message(path, "cannot allocate memory"));
}

void Failure::system(const std::string& what, int errorNumber) const
{
    std::string reason(format_);
    reason.append(": ").append(what).append(": ").append(std::strerror(errorNumber));
    // The reason leaves out the file name, which FileError receives apart and unprinted.
    const std::string message = reason + " in '" + filename_ + "'";
    throw FileError(printable(message), printable(reason), errorNumber, filename_);
}

void checkUtf8(std::string_view text, const char* what, const Failure& fail, const std::string& path)
{
    if (!core_detail::utf8::isValid(text)) fail.at(path, std::string("the ") + what + " is not valid UTF-8 text");
}

void checkTextWidth(const std::string& dtype, size_t width, bool known, const Failure& fail, const std::string& path)
{
    // An unknown width fails whatever its value; a width equal to the maximum passes.
    if (!known || width > limits::maximumTextWidth) {
        fail.at(path, "the text items of '" + dtype + "' are wider than the " +
                          std::to_string(limits::maximumTextWidth) + " characters that a tree file holds");
    }
}

}  // namespace io::detail
