// The check of an object's header in an HDF5 file before HDF5 loads it, by the file format:
// the place of the root group's header in the superblock, the first chunk's length in a
// header's prefix, and the checksum of a version 2 header.

#include "io/hdf5_object_headers.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "io/array_items.hpp"

namespace io::hdf5 {

namespace {

// Continuation chunks of one object header that are checked at most.
constexpr size_t maximumChunks = 4096;
// The header message that names a continuation chunk of its object header.
constexpr unsigned continuationMessage = 0x10;

uint64_t littleEndian(const unsigned char* bytes, size_t count)
{
    uint64_t value = 0;
    for (size_t i = count; i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

uint32_t rotate(uint32_t x, int k)
{
    return (x << k) | (x >> (32 - k));
}

// Bob Jenkins's lookup3 hash ("hashlittle", initial value 0): HDF5's metadata checksum.
uint32_t checksum(const unsigned char* k, size_t length)
{
    uint32_t a, b, c;
    a = b = c = 0xdeadbeefu + static_cast<uint32_t>(length);
    for (; length > 12; length -= 12, k += 12) {
        a += static_cast<uint32_t>(littleEndian(k, 4));
        b += static_cast<uint32_t>(littleEndian(k + 4, 4));
        c += static_cast<uint32_t>(littleEndian(k + 8, 4));
        a -= c, a ^= rotate(c, 4), c += b;
        b -= a, b ^= rotate(a, 6), a += c;
        c -= b, c ^= rotate(b, 8), b += a;
        a -= c, a ^= rotate(c, 16), c += b;
        b -= a, b ^= rotate(a, 19), a += c;
        c -= b, c ^= rotate(b, 4), b += a;
    }
    if (length == 0) return c;
    a += static_cast<uint32_t>(littleEndian(k, std::min<size_t>(length, 4)));
    if (length > 4) b += static_cast<uint32_t>(littleEndian(k + 4, std::min<size_t>(length - 4, 4)));
    if (length > 8) c += static_cast<uint32_t>(littleEndian(k + 8, length - 8));
    c ^= b, c -= rotate(b, 14);
    a ^= c, a -= rotate(c, 11);
    b ^= a, b -= rotate(a, 25);
    c ^= b, c -= rotate(b, 16);
    a ^= c, a -= rotate(c, 4);
    b ^= a, b -= rotate(a, 14);
    c ^= b, c -= rotate(b, 24);
    return c;
}

// Reads count bytes at offset of fd whole; false where they cannot be had.
bool readAt(int fd, unsigned char* bytes, size_t count, haddr_t offset)
{
    while (count > 0) {
        const ssize_t got = ::pread(fd, bytes, count, static_cast<off_t>(offset));
        if (got <= 0) return false;
        bytes += got, count -= static_cast<size_t>(got), offset += static_cast<haddr_t>(got);
    }
    return true;
}

}  // namespace

ObjectHeaders::ObjectHeaders(hid_t file, const detail::Failure& fail) : fail_(fail)
{
    int* fd = nullptr;
    PropertiesHandle creation(H5Fget_create_plist(file));
    hsize_t userBlock = 0;
    size_t offsets = 0, lengths = 0;
    unsigned intent = 0;
    // The bytes of a file that HDF5 has open for writing lag behind what it holds in memory.
    if (H5Fget_intent(file, &intent) < 0 || (intent & H5F_ACC_RDWR) != 0 ||
        H5Fget_vfd_handle(file, H5P_DEFAULT, reinterpret_cast<void**>(&fd)) < 0 || fd == nullptr ||
        !creation.valid() || H5Pget_userblock(creation.get(), &userBlock) < 0 ||
        H5Pget_sizes(creation.get(), &offsets, &lengths) < 0 || H5Fget_eoa(file, &end_) < 0 || offsets > 8 || lengths > 8) {
        H5Eclear2(H5E_DEFAULT);
        return;
    }
    fd_ = *fd;
    base_ = userBlock;
    offsets_ = offsets;
    lengths_ = lengths;
    // The superblock, which HDF5 has read and checked: the root group's header address lies
    // after its fixed fields (versions 2 and 3), or in the root group's entry after four
    // addresses and the entry's name offset (versions 0 and 1).
    unsigned char superblock[28 + 6 * 8];
    if (!readAt(fd_, superblock, 9, base_)) return;
    const size_t at = superblock[8] >= 2 ? 12 + 3 * offsets : (superblock[8] == 1 ? 28 : 24) + 5 * offsets;
    if (superblock[8] <= 3 && readAt(fd_, superblock, at + offsets, base_)) {
        root_ = littleEndian(superblock + at, offsets);
    }
}

void ObjectHeaders::checkLink(hid_t group, const LinkInfo& link, const std::string& what, const std::string& path) const
{
    haddr_t address = HADDR_UNDEF;
    if (fd_ >= 0 && link.type == H5L_TYPE_HARD && linkAddress(group, link, address)) check(address, what, path);
}

void ObjectHeaders::checkRoot() const
{
    if (root_ != HADDR_UNDEF) check(root_, "the root group", "");
}

void ObjectHeaders::check(haddr_t address, const std::string& what, const std::string& path) const
{
    // HDF5 refuses an address past the end of the space before it loads anything.
    if (fd_ < 0 || address >= end_) return;
    auto beyond = [&] { fail_.at(path, "the object header of " + what + " runs past the end of the file"); };
    // The prefix: version 2 ("OHDR", version, flags, the times and attribute bounds that the
    // flags say, the first chunk's length in the bytes that they say), or version 1 (version,
    // a reserved byte, message count, reference count, the first chunk's length, and 4 bytes
    // of alignment). A prefix that HDF5 refuses as it reads it is left to HDF5.
    unsigned char prefix[34] = {};
    const size_t got = static_cast<size_t>(std::min<haddr_t>(end_ - address, sizeof prefix));
    if (!readAt(fd_, prefix, got, base_ + address)) return;
    const bool second = got >= 6 && std::memcmp(prefix, "OHDR", 4) == 0;
    size_t start;
    uint64_t messages;
    if (second) {
        const unsigned flags = prefix[5];
        if (prefix[4] != 2 || flags > 0x3f) return;
        const size_t sizeBytes = size_t{1} << (flags & 3);
        start = 6 + ((flags & 0x20) != 0 ? 16 : 0) + ((flags & 0x10) != 0 ? 4 : 0);
        if (start + sizeBytes > got) beyond();
        messages = littleEndian(prefix + start, sizeBytes);
        start += sizeBytes;
    } else {
        if (got < 16 || prefix[0] != 1) return;
        start = 16;
        messages = littleEndian(prefix + 8, 4);
    }
    // Each message: its type, its size and flags (and its creation order, where the header
    // tracks it), then its data; version 1 gives the type 2 bytes and aligns to 8 bytes.
    const size_t messageHeader = second ? 4 + ((prefix[5] & 0x04) != 0 ? 2 : 0) : 8;
    // The chunks of the header, the first and the continuation chunks that messages name: where
    // each lies, its length, and where its messages begin and end in it.
    struct Chunk {
        haddr_t address, length;
        size_t begin, end;
    };
    std::vector<Chunk> pending;
    const size_t checksumBytes = second ? 4 : 0;
    const haddr_t room = end_ - address;
    if (start + checksumBytes > room || messages > room - start - checksumBytes) beyond();
    pending.push_back({address, start + messages + checksumBytes, start, start + static_cast<size_t>(messages)});
    for (size_t chunks = 0; !pending.empty() && chunks < maximumChunks; ++chunks) {
        const Chunk chunk = pending.back();
        pending.pop_back();
        if (chunk.address >= end_ || chunk.length > end_ - chunk.address) beyond();
        if (chunk.length > end_ - checked_) {
            fail_.at(path, "the object header of " + what + " is damaged: the file's headers overlap");
        }
        checked_ += chunk.length;
        const size_t length = static_cast<size_t>(chunk.length);
        std::shared_ptr<void> block = detail::allocate(length, false, fail_, path);
        auto* bytes = static_cast<unsigned char*>(block.get());
        if (!readAt(fd_, bytes, length, base_ + chunk.address)) return;
        if (second && (length < 4 || littleEndian(bytes + length - 4, 4) != checksum(bytes, length - 4))) {
            fail_.at(path, "the object header of " + what + " is damaged: its checksum is wrong");
        }
        for (size_t at = chunk.begin; at + messageHeader <= chunk.end;) {
            const unsigned type = second ? bytes[at] : static_cast<unsigned>(littleEndian(bytes + at, 2));
            const size_t size = static_cast<size_t>(littleEndian(bytes + at + (second ? 1 : 2), 2));
            at += messageHeader;
            if (size > chunk.end - at) break;  // a damaged message, which HDF5 refuses as it reads it
            if (type == continuationMessage && size >= offsets_ + lengths_) {
                const haddr_t next = littleEndian(bytes + at, offsets_);
                const haddr_t nextLength = littleEndian(bytes + at + offsets_, lengths_);
                // A version 2 continuation chunk: "OCHK", its messages, its checksum.
                const size_t around = second ? 8 : 0;
                if (nextLength < around || nextLength > end_) beyond();
                pending.push_back({next, nextLength, around / 2, static_cast<size_t>(nextLength) - around / 2});
            }
            at += size;
        }
    }
}

}  // namespace io::hdf5
