#pragma once

// The CGNS library version that Node::write records in the version node of the CGNS files it
// writes (the writer, write_node, takes the version from its caller).

namespace io::hdf5::cgns {

inline constexpr float libraryVersionWritten = 3.4f;

}  // namespace io::hdf5::cgns
