#pragma once

// Writing a file whole: the content goes to a temporary file beside it, which replaces the
// file only once it is complete.

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <system_error>

namespace core_detail {

inline void replaceFileWith(const std::string& filename, const std::function<void(const std::string&)>& writeTo)
{
    namespace fs = std::filesystem;
    const fs::path target(filename);
    std::random_device random;
    std::string name(".");
    name.append(target.filename().string()).append(".partial-").append(std::to_string(random()));
    const fs::path temporary = target.parent_path() / name;
    try {
        writeTo(temporary.string());
        fs::rename(temporary, target);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}
}  // namespace core_detail
