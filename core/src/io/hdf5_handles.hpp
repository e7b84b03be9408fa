#pragma once

// HDF5 identifiers owned by a handle that knows how each kind is closed: files, groups,
// datasets, attributes, dataspaces, datatypes and property lists. Also HDF5's error printing
// turned off while the library works, the reason of the last failed call, and the opening of
// a file.

#include <hdf5.h>

#include <string>
#include <utility>

#include "io/failure.hpp"
#include "io/files.hpp"

namespace io::hdf5 {

// An HDF5 identifier closed on scope exit by Close; -1 for none.
template <herr_t (*Close)(hid_t)>
class Handle {
public:
    explicit Handle(hid_t id = -1) : id_(id) {}
    Handle(Handle&& other) noexcept : id_(std::exchange(other.id_, -1)) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other) {
            close();
            id_ = std::exchange(other.id_, -1);
        }
        return *this;
    }
    ~Handle() { close(); }
    hid_t get() const { return id_; }
    bool valid() const { return id_ >= 0; }
    herr_t close()
    {
        const herr_t status = id_ >= 0 ? Close(id_) : 0;
        id_ = -1;
        return status;
    }

private:
    hid_t id_;
};

using FileHandle = Handle<H5Fclose>;
using GroupHandle = Handle<H5Gclose>;
using DatasetHandle = Handle<H5Dclose>;
using AttributeHandle = Handle<H5Aclose>;
using SpaceHandle = Handle<H5Sclose>;
using TypeHandle = Handle<H5Tclose>;
using PropertiesHandle = Handle<H5Pclose>;

// HDF5 as every reader and writer of the library calls it: its own error printing is off (its
// failures become exceptions), and so is its loading of plugins, so that a file naming a filter
// that HDF5 lacks loads no code (HDF5 would list its plugin folder and load every library in it);
// both are given back as they were at the end.
class LibraryCall {
public:
    LibraryCall()
    {
        H5Eget_auto2(H5E_DEFAULT, &function_, &data_);
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
        if (H5PLget_loading_state(&plugins_) < 0) plugins_ = H5PL_ALL_PLUGIN;
        H5PLset_loading_state(0);
    }
    LibraryCall(const LibraryCall&) = delete;
    LibraryCall& operator=(const LibraryCall&) = delete;
    ~LibraryCall()
    {
        H5PLset_loading_state(plugins_);
        H5Eset_auto2(H5E_DEFAULT, function_, data_);
    }

private:
    H5E_auto2_t function_ = nullptr;
    void* data_ = nullptr;
    unsigned plugins_ = 0;
};

// Why the last HDF5 call failed: the system's error text where a system call failed (a full
// disk, a file size limit), that another process holds the file where HDF5's lock of it
// failed, else HDF5's innermost message.
std::string lastReason();

// The HDF5 file of a regular file open for reading, opened (H5F_ACC_RDONLY or H5F_ACC_RDWR)
// through that very file; refused with the reason.
FileHandle openFile(const detail::InputFile& input, unsigned access, const detail::Failure& fail);

}  // namespace io::hdf5
