#pragma once

// The files of the tree-file readers and writers: input files that are regular files, the
// writers' lock of a file, and the replacement of a file written whole.

#include <cstddef>
#include <functional>
#include <string>

#include "io/failure.hpp"

namespace io::detail {

// A regular file open for reading (and for writing too, if asked), refused (with the path and
// the reason) when it is anything else: a FIFO, a device or a directory is never read and never
// blocks the open. A missing, unreadable or directory file is the system's error (FileError).
// size() is its size at open, which is all that a reader reads of it.
class InputFile {
public:
    explicit InputFile(const Failure& fail, bool forWriting = false);
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();
    size_t size() const { return size_; }
    // A path that names this very file, for a library that opens files by name (HDF5): the
    // file cannot be swapped for another between the check and that open.
    std::string path() const;
    // The whole content, size() bytes at most.
    std::string read() const;

private:
    const Failure& fail_;
    int fd_ = -1;
    size_t size_ = 0;
};

// The file that filename names, through its symbolic links.
std::string resolvedTarget(const std::string& filename, const Failure& fail);

// The advisory lock of the writers of a file, held while the object lives: every writer of a
// file, whole or in place, holds it for its whole read-modify-write. Another process's writer
// is waited for a bounded time, then refused: "the file is being written by another process".
// A file that does not exist yet takes no lock. The lock is on the file that target names
// (symbolic links resolved): replaced under a waiting writer, the new file is locked instead.
// A thread that holds the lock of a file already takes it again at no cost.
class WriteLock {
public:
    WriteLock(const std::string& target, const Failure& fail);
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    ~WriteLock();

private:
    int fd_ = -1;
};

// Writes a file whole: writeTo(path) creates a new file at a temporary path beside the file's
// target (a symbolic link is written through to its target), which then takes the old file's
// permission bits and replaces it. On failure the temporary file is removed and the old file
// stays as it was. The temporary file's name holds its writer's process id; the writer holds
// the target's lock and removes the temporary files of writers that are gone.
void replaceFileWith(const std::string& filename, const Failure& fail,
                     const std::function<void(const std::string&)>& writeTo);

// Removes the temporary files beside target whose writers are gone (its caller holds
// target's lock).
void removeAbandonedPartials(const std::string& target);

}  // namespace io::detail
