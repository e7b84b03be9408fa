#pragma once

// The errors of the tree-file readers and writers, which name the file and the node and hold
// valid UTF-8 only, and the checks of the texts that a tree file holds.

#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace io::detail {

// An allocation that failed while a file was read, as MemoryError: its message names the file
// (and the node).
class MemoryFailure : public std::bad_alloc {
public:
    explicit MemoryFailure(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// The errors about one file, as std::runtime_error:
// "<format>: node '<path>': <what> in '<file>'" (without the node part when there is no path).
class Failure {
public:
    Failure(const char* format, std::string filename) : format_(format), filename_(std::move(filename)) {}
    [[noreturn]] void operator()(const std::string& what) const { at({}, what); }
    [[noreturn]] void at(const std::string& path, const std::string& what) const;
    // What the system refused, as an io::FileError: "<format>: <what>: <the error's text> in '<file>'".
    [[noreturn]] void system(const std::string& what, int errorNumber) const;
    // An allocation that failed, as a MemoryFailure: "<format>: node '<path>': cannot allocate
    // memory in '<file>'".
    [[noreturn]] void outOfMemory(const std::string& path) const;
    const std::string& filename() const { return filename_; }

private:
    // "<format>: node '<path>': <what> in '<file>'", valid UTF-8.
    std::string message(const std::string& path, const std::string& what) const;

    const char* format_;
    std::string filename_;
};

// Refuses text that is not valid UTF-8: "the <what> is not valid UTF-8 text".
void checkUtf8(std::string_view text, const char* what, const Failure& fail, const std::string& path);

// Refuses text items of the element type dtype ("S<width>", "U<width>") wider than a YAML
// tree file holds; a width of no known size is too wide.
void checkTextWidth(const std::string& dtype, size_t width, bool known, const Failure& fail,
                    const std::string& path);

}  // namespace io::detail
