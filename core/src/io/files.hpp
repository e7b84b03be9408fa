#pragma once

// The files of the tree-file readers and writers: input files that are regular files, the
// destination of a writer, the writers' lock of a file, and the replacement of a file written
// whole. Once a writer has opened its folder or its file, it works on what it opened (through
// the descriptors), never on the name again.

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <string>

#include "io/failure.hpp"

namespace io::detail {

// A descriptor closed on scope exit; -1 for none.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept;
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

// Where a writer writes fail.filename(): the folder, open, and the name in it. Symbolic links
// at the name are followed to their target, as the kernel's rule for shared folders would
// follow them (fs.protected_symlinks): a link in a world-writable folder with the sticky bit is
// followed only when it belongs to the writer or to the folder's owner, else refused with the
// link's name and why. A folder that cannot be opened is the system's error (FileError), a
// name that the folder cannot hold (too long) too.
class Destination {
public:
    explicit Destination(const Failure& fail);
    int folder() const { return folder_.get(); }
    // The folder's descriptor syncs it (one opened for its path alone cannot).
    bool folderSyncs() const { return folderSyncs_; }
    const std::string& name() const { return name_; }
    // The name's path through the folder's path, for a library that opens files by name.
    std::string path(const std::string& name) const;
    bool exists() const { return exists_; }
    // The status of the file at the name (not of a link), when it exists.
    const struct stat& status() const { return status_; }
    // Whether a file written beside the file can replace it (replaceFileWith): the folder takes
    // new files from this writer, and a folder with the sticky bit lets it replace the file.
    bool replaceable() const;

private:
    Descriptor folder_;
    bool folderSyncs_ = false;
    std::string folderPath_;
    std::string name_;
    bool exists_ = false;
    struct stat status_ {};
};

// A path that names the open file fd itself, for a library that opens files by name (HDF5):
// the file cannot be swapped for another between the open and that library's open. Where the
// system gives no such path (no /proc, or a file deeper than PATH_MAX, whose path HDF5 cannot
// resolve), the fallback name.
std::string pathOfDescriptor(int fd, const std::string& fallback);

// A regular file open for reading (and for writing too, if asked), refused (with the path and
// the reason) when it is anything else: a FIFO, a device or a directory is never read and never
// blocks the open. A missing, unreadable or directory file is the system's error (FileError).
// size() is its size at open, which is all that a reader reads of it.
class InputFile {
public:
    // The file fail.filename(), or the file that a ReadThrough of this thread gives for that name.
    explicit InputFile(const Failure& fail);
    // The file at a writer's destination (never through a link), open for reading, and for
    // writing too if asked.
    InputFile(const Destination& destination, const Failure& fail, bool forWriting);
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    size_t size() const { return size_; }
    int descriptor() const { return fd_.get(); }
    // A path that names this very file (pathOfDescriptor).
    std::string path() const;
    // Whether the name now leads to another file than this one (never for a file that a
    // ReadThrough gives, nor for one opened at a writer's destination).
    bool replaced() const;

private:
    void checkRegular();

    const Failure& fail_;
    Descriptor fd_;
    size_t size_ = 0;
    bool byName_ = false;
};

// While it lives, this thread's readers of the file filename read the open file in its place:
// a writer that reads a file to change it reads what it opened, not what the name leads to.
class ReadThrough {
public:
    ReadThrough(const InputFile& file, const std::string& filename);
    ReadThrough(const ReadThrough&) = delete;
    ReadThrough& operator=(const ReadThrough&) = delete;
    ~ReadThrough();

private:
    const InputFile* previous_;
    const std::string* previousName_;
};

// The advisory lock of the writers of a file, held while the object lives: every writer of a
// file, whole or in place, holds it for its whole read-modify-write. It is a lock of the hidden
// file ".NAME.lock" beside the file, which only the users who may write the file may open
// (made with the file's owner, group and write permissions), so that a user who may only read
// the file cannot take it; the holder writes its process id into it and removes it when done.
// Another process's writer is waited for up to 10 s, then refused with the process that holds
// the lock; the wait stops when interruptRequested() says so. Where the folder takes no new file
// (read-only, or the writer may not write it) and holds no lock file, there is no lock. A lock
// file of a user that is neither the writer, the file's owner, the folder's owner nor root is
// refused. A thread that holds the lock of a file already takes it again at no cost.
class WriteLock {
public:
    WriteLock(const Destination& destination, const Failure& fail);
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    ~WriteLock();

private:
    Descriptor fd_;
    int folder_ = -1;
    std::string name_;
};

// Whether a writer's wait stops: the check that the program set (setInterruptCheck), else never.
bool interruptRequested();

// Writes the file fail.filename() whole: writeTo(path) writes the new file at path, which names
// a temporary file beside the destination (created empty; readable by its writer alone while it
// is written where it replaces a file, else of the umask's mode).
// The new file is synced, takes the old file's owner, group, extended attributes and
// permission bits (where the system lets the writer set them), replaces the old file, and its
// folder is synced. On failure the temporary file is removed and the old file stays as it was.
// The temporary file's name holds its writer's process id; the writer holds the destination's
// lock and removes the temporary files of writers that are gone.
void replaceFileWith(const Failure& fail, const std::function<void(const std::string&)>& writeTo);

// Removes the temporary files beside the destination whose writers are gone (its caller holds
// the destination's lock).
void removeAbandonedPartials(const Destination& destination);

}  // namespace io::detail
