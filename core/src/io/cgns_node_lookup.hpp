#pragma once

// What the CGNS writer takes from the reader to replace one node's data in a file: the checked
// way to the node's group and its type code.

#include <hdf5.h>

#include <string>

#include "io/failure.hpp"
#include "io/hdf5_handles.hpp"

namespace io::hdf5::cgns {

// The group of the node at a path from the file's top node, reached through hard links only.
GroupHandle nodeGroup(hid_t file, const std::string& path, const detail::Failure& fail);

// The type code of a node's group (its attribute "type", which it must have), checked as the
// reader checks it.
std::string nodeTypeCode(hid_t file, hid_t group, const std::string& path, const detail::Failure& fail);

}  // namespace io::hdf5::cgns
