#pragma once

// The copy of an HDF5 file's objects into a new file, for a writer that replaces one group's
// data: what the writer does not change is copied as it stands, also what its reader does not
// model.

#include <hdf5.h>

#include <string>
#include <vector>

#include "io/failure.hpp"
#include "io/hdf5_handles.hpp"

namespace io::hdf5 {

// The creation properties of a new file like the file open as file, its root group's included:
// its user block, the sizes of its addresses and lengths, its B-tree and free-space settings.
PropertiesHandle fileCreationLike(hid_t file, const detail::Failure& fail);

// Copies the attributes and links of the root group of the file from, and everything below it,
// into the new file to (created with fileCreationLike(from)). Groups are copied one by one
// without recursion, each with its creation properties, attributes and links, in creation order
// where the group tracks it, else by name; datasets and named datatypes are copied whole by
// HDF5 (H5Ocopy); soft, external and user-defined links as they stand. The group at path (the
// names of the hard links from the root group, joined by '/') is copied without its links
// leftLinks and its attribute leftAttribute.
// Refuses, with the messages of the reader, groups deeper or more than a tree file holds and a
// group reached twice; and an attribute of a group that holds references, which would not lead
// to the same objects in another file.
void copyFile(hid_t from, hid_t to, const std::string& path, const std::vector<std::string>& leftLinks,
              const std::string& leftAttribute, const detail::Failure& fail);

}  // namespace io::hdf5
