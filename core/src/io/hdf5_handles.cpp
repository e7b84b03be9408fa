#include "io/hdf5_handles.hpp"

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
    const std::string& reason = found.system.empty() ? found.innermost : found.system;
    return reason.empty() ? std::string("HDF5 gives no reason") : reason;
}

}  // namespace io::hdf5
