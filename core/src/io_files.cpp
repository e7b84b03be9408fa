/*
 * Tells YAML tree files from other tree files by the file name's extension alone.
 */
#include <cctype>
#include <filesystem>
#include <string>

#include "core/io.hpp"

namespace io {

bool isYamlFileName(const std::string& filename)
{
    std::string extension = std::filesystem::path(filename).extension().string();
    // Lowercased first, so '.YAML' or '.Yml' also count.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".yaml" || extension == ".yml";
}

}  // namespace io
