#pragma once

// Indexes of arrays from Python as the library takes them. pybind11 refuses a negative int as
// a size_t with a list of the signatures; taken as a signed size, it is made a size_t as C++
// makes it (-1 as 2^64 - 1), which the library refuses with the index as the caller wrote it
// and the range it must lie in.

#include <pybind11/pybind11.h>

#include <cstddef>
#include <vector>

namespace binding {

inline size_t index(pybind11::ssize_t i) { return static_cast<size_t>(i); }

inline std::vector<size_t> indexes(const std::vector<pybind11::ssize_t>& given)
{
    std::vector<size_t> taken;
    taken.reserve(given.size());
    for (pybind11::ssize_t i : given) taken.push_back(index(i));
    return taken;
}

}  // namespace binding
