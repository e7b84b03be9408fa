#pragma once

// The check of an object's header in an HDF5 file before HDF5 loads it. HDF5 1.10 loses a block
// of its own memory for each object header that it begins to load and gives up on, because the
// checksum of one of its chunks is wrong or its first chunk runs past the end of the file's
// space; it then fails to close at the process's exit and prints so ("infinite loop closing
// library"). The readers and writers open no object whose header would do that: they refuse it.

#include <hdf5.h>

#include <string>

#include "io/failure.hpp"
#include "io/hdf5_handles.hpp"

namespace io::hdf5 {

class ObjectHeaders {
public:
    // The headers of the objects of the open file, read through HDF5's own descriptor of it;
    // where HDF5 gives none, has the file open for writing, or the file is of a layout not
    // known here, nothing is checked.
    ObjectHeaders(hid_t file, const detail::Failure& fail);
    // Refuses the object that the hard link of group leads to (what: the object as the refusal
    // names it), when its header is damaged as said above.
    void checkLink(hid_t group, const LinkInfo& link, const std::string& what, const std::string& path) const;
    // The same for the root group.
    void checkRoot() const;

private:
    void check(haddr_t address, const std::string& what, const std::string& path) const;

    const detail::Failure& fail_;
    int fd_ = -1;
    haddr_t base_ = 0;
    size_t offsets_ = 8, lengths_ = 8;
    haddr_t end_ = 0;
    haddr_t root_ = HADDR_UNDEF;
    // The bytes of headers checked so far. Each object is checked once and the headers of
    // distinct objects do not overlap, so a file's headers take at most its space: chunks that
    // would take more (that repeat or overlap) are refused, and the check never reads more
    // than the file holds.
    mutable haddr_t checked_ = 0;
};

}  // namespace io::hdf5
