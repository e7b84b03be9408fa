#pragma once

// Tree files by their name: ".yaml" or ".yml" (any letter case) is a YAML tree, every other
// name a CGNS tree in an HDF5 file.

#include <hdf5.h>

#include <memory>
#include <string>

#include "core/Node.hpp"
#include "export.hpp"

TESTS_EXPORT std::shared_ptr<Node> readTreeByExtension(const std::string& filename);
TESTS_EXPORT void writeTreeByExtension(const std::string& filename, std::shared_ptr<Node> node, const float& version);
// HDF5 link-iteration callback: appends the link name to the std::vector<std::string> of data.
TESTS_EXPORT herr_t appendRootLinkName(hid_t group, const char* name, const H5L_info_t* info, void* data);
