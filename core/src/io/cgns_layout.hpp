#pragma once

// The node layout of CGNS trees in HDF5 files that the reader and the writer share: the sizes
// of the node attributes, the name of the version node, the marks of the root group, and the table of the data type codes.

#include <hdf5.h>

#include <cstddef>
#include <string>

#include "core/ArrayType.hpp"

namespace io::hdf5::cgns {

inline constexpr size_t nameSize = 33;  // 32 characters and a NUL
inline constexpr size_t codeSize = 3;   // 2 characters and a NUL
inline constexpr const char* versionNodeName = "CGNSLibraryVersion";

// What the file's root group stands for, as this library's writer marks it (a text attribute of
// nameSize bytes; the CGNS tools read neither): treeMark holds the name of the "CGNSTree_t" node
// whose children are the file's top nodes, loneMark the name of the one top node that was
// written on its own. A file without either mark (of other writers) reads as a lone node when
// it holds one top node that is not a "CGNSBase_t", else as a "CGNSTree" node.
inline constexpr const char* treeMark = " tree";
inline constexpr const char* loneMark = " lone";

// A data type code of the file and what it stands for: the element type written with it, the
// element type it reads as, the HDF5 items a dataset of it holds (sign: 1 signed, 0 unsigned,
// -1 either), and the HDF5 types of its items in the file and in memory.
struct TypeCode {
    char code[codeSize];
    ArrayTypeId written;
    ArrayTypeId read;
    H5T_class_t typeClass;
    size_t size;
    int sign;
    hid_t file;
    hid_t memory;
};

// The code that an element type is written with: "C1" for both string types, "MT" (no HDF5
// types) for none.
const TypeCode& typeCodeOf(ArrayTypeId id);

// The entry of a code that data is read with; null for a code that holds no data or is unknown.
const TypeCode* typeCodeNamed(const std::string& code);

}  // namespace io::hdf5::cgns
