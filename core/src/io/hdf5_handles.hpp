#pragma once

// HDF5 identifiers owned by a handle that knows how each kind is closed: files, groups,
// datasets, attributes, objects of any kind, dataspaces, datatypes and property lists. Also
// HDF5's error printing turned off while the library works, the reason of the last failed call,
// the opening of a file, and the calls that differ between HDF5 versions.

#include <hdf5.h>

#include <cstddef>
#include <cstring>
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
using ObjectHandle = Handle<H5Oclose>;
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

// The calls whose form differs between HDF5 1.10 and 1.12 or later, chosen here alone by HDF5's
// version macros: 1.12 names an object by a token where 1.10 gives its address, and changed the
// link listing's and the object information's calls with it. The versioned names are used, so
// that the choice holds whatever API version HDF5's build maps the plain names to.
#if H5_VERSION_GE(1, 12, 0)
using LinkInfo = H5L_info2_t;
using LinkVisitor = H5L_iterate2_t;
#else
using LinkInfo = H5L_info_t;
using LinkVisitor = H5L_iterate_t;
#endif

inline herr_t linkInfo(hid_t group, const char* name, LinkInfo* info)
{
#if H5_VERSION_GE(1, 12, 0)
    return H5Lget_info2(group, name, info, H5P_DEFAULT);
#else
    return H5Lget_info(group, name, info, H5P_DEFAULT);
#endif
}

// The address in the file of the object that a hard link leads to; false where HDF5 cannot tell.
inline bool linkAddress(hid_t location, const LinkInfo& link, haddr_t& out)
{
#if H5_VERSION_GE(1, 12, 0)
    return H5VLnative_token_to_addr(location, link.u.token, &out) >= 0;
#else
    (void)location;
    out = link.u.address;
    return true;
#endif
}

// Frees what HDF5 allocated for the variable-length items of buf (of type and dataspace space)
// as it read them.
inline herr_t reclaimVariableItems(hid_t type, hid_t space, void* buf)
{
#if H5_VERSION_GE(1, 12, 0)
    return H5Treclaim(type, space, H5P_DEFAULT, buf);
#else
    return H5Dvlen_reclaim(type, space, H5P_DEFAULT, buf);
#endif
}

// Visits a group's links in the order of an index, from *position on (as H5Literate).
inline herr_t iterateLinks(hid_t group, H5_index_t index, hsize_t* position, LinkVisitor visit, void* data)
{
#if H5_VERSION_GE(1, 12, 0)
    return H5Literate2(group, index, H5_ITER_NATIVE, position, visit, data);
#else
    return H5Literate(group, index, H5_ITER_NATIVE, position, visit, data);
#endif
}

// Which object of a file a hard link or an open object is: equal for the same object. A token
// of HDF5's native file driver is the object's address in its bytes, so bytes compare as
// H5Otoken_cmp does.
class ObjectId {
public:
    ObjectId() = default;
    static ObjectId ofLink(const LinkInfo& link)
    {
#if H5_VERSION_GE(1, 12, 0)
        return ObjectId(link.u.token);
#else
        return ObjectId(link.u.address);
#endif
    }
    // False where HDF5 cannot tell (the reason is in its error stack).
    static bool ofObject(hid_t object, ObjectId& out)
    {
#if H5_VERSION_GE(1, 12, 0)
        H5O_info2_t info;
        if (H5Oget_info3(object, &info, H5O_INFO_BASIC) < 0) return false;
        out = ObjectId(info.token);
#else
        H5O_info_t info;
        if (H5Oget_info2(object, &info, H5O_INFO_BASIC) < 0) return false;
        out = ObjectId(info.addr);
#endif
        return true;
    }
    bool operator==(const ObjectId& other) const { return std::memcmp(&key_, &other.key_, sizeof key_) == 0; }
    struct Hash {
        size_t operator()(const ObjectId& id) const
        {
            // FNV-1a over the bytes.
            const auto* bytes = reinterpret_cast<const unsigned char*>(&id.key_);
            size_t hash = 14695981039346656037ull;
            for (size_t i = 0; i < sizeof id.key_; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
            return hash;
        }
    };

private:
#if H5_VERSION_GE(1, 12, 0)
    using Key = H5O_token_t;
#else
    using Key = haddr_t;
#endif
    explicit ObjectId(const Key& key) : key_(key) {}
    Key key_{};
};

// Why the last HDF5 call failed: the system's error text where a system call failed (a full
// disk, a file size limit), that another process holds the file where HDF5's lock of it
// failed, else HDF5's innermost message.
std::string lastReason();

// Who opens a file: a reader, whose HDF5 open takes HDF5's shared lock of the file (refused
// while another program writes it through HDF5); or a writer, which reads the file it replaces,
// or changes it in place (read-write), under the writers' own lock (detail::WriteLock), and takes
// no HDF5 lock, which any reader of the file could hold.
enum class Opener { reader, writer, writerInPlace };

// The HDF5 file of a regular file already open, opened through that very file (read-only, or
// read-write for writerInPlace); refused with the reason.
FileHandle openFile(const detail::InputFile& input, Opener opener, const detail::Failure& fail);

}  // namespace io::hdf5
