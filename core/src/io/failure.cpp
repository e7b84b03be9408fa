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

void Failure::at(const std::string& path, const std::string& what) const
{
    std::string message(format_);
    message += ": ";
    if (!path.empty()) message.append("node '").append(path).append("': ");
    message.append(what).append(" in '").append(filename_).append("'");
    throw std::runtime_error(printable(message));
}

void Failure::outOfMemory(const std::string& path) const
{
    std::string message(format_);
    message += ": ";
    if (!path.empty()) message.append("node '").append(path).append("': ");
    message.append("cannot allocate memory in '").append(filename_).append("'");
    throw MemoryFailure(printable(message));
}

void Failure::system(const std::string& what, int errorNumber) const
{
    std::string reason(format_);
    reason.append(": ").append(what).append(": ").append(std::strerror(errorNumber));
    const std::string message = reason + " in '" + filename_ + "'";
    throw FileError(printable(message), printable(reason), errorNumber, filename_);
}

void checkUtf8(std::string_view text, const char* what, const Failure& fail, const std::string& path)
{
    if (!core_detail::utf8::isValid(text)) fail.at(path, std::string("the ") + what + " is not valid UTF-8 text");
}

void checkTextWidth(const std::string& dtype, size_t width, bool known, const Failure& fail, const std::string& path)
{
    if (!known || width > limits::maximumTextWidth) {
        fail.at(path, "the text items of '" + dtype + "' are wider than the " +
                          std::to_string(limits::maximumTextWidth) + " characters that a tree file holds");
    }
}

}  // namespace io::detail
