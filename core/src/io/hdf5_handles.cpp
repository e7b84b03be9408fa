// The reason of the last failed HDF5 call, and the opening of an HDF5 file through a regular
// file already open.

#include "io/hdf5_handles.hpp"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace io::hdf5 {

std::string lastReason()
{
    struct Found {
        std::string innermost;
        std::string system;
    } found;
    auto walk = [](unsigned n, const H5E_error2_t* error, void* data) -> herr_t {
        try {
            auto* out = static_cast<Found*>(data);
            const std::string text = error->desc != nullptr ? error->desc : "";
            if (n == 0) out->innermost = text;
            constexpr std::string_view marker = "error message = '";
            const size_t at = text.find(marker);
            if (out->system.empty() && at != std::string::npos) {
                const size_t start = at + marker.size();
                const size_t end = text.find('\'', start);
                out->system = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            }
            return 0;
        } catch (...) {
            return -1;
        }
    };
    H5Ewalk2(H5E_DEFAULT, H5E_WALK_UPWARD, walk, &found);
    H5Eclear2(H5E_DEFAULT);
    // HDF5's lock of a file that another process has open, for writing or while this one writes.
    if (found.system == std::strerror(EWOULDBLOCK)) return "another process holds the file (HDF5's file lock)";
    const std::string& reason = found.system.empty() ? found.innermost : found.system;
    return reason.empty() ? std::string("HDF5 gives no reason") : reason;
}

FileHandle openFile(const detail::InputFile& input, Opener opener, const detail::Failure& fail)
{
    PropertiesHandle properties(H5Pcreate(H5P_FILE_ACCESS));
    if (opener != Opener::reader) H5Pset_file_locking(properties.get(), false, true);
    const bool inPlace = opener == Opener::writerInPlace;
    FileHandle file(H5Fopen(input.path().c_str(), inPlace ? H5F_ACC_RDWR : H5F_ACC_RDONLY, properties.get()));
    if (!file.valid()) {
        fail(std::string("cannot open the file as HDF5") + (inPlace ? " for writing: " : ": ") + lastReason());
    }
    return file;
}

}  // namespace io::hdf5
