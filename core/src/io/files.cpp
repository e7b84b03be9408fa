// The files of the tree-file readers and writers: which name is a YAML tree file, input files
// that are regular files, the destination of a writer, the writers' lock of a file, and the
// replacement of a file written whole.

#include "io/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/io.hpp"

namespace io {

bool isYamlFileName(const std::string& filename)
{
    std::string extension = std::filesystem::path(filename).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".yaml" || extension == ".yml";
}

namespace {

std::atomic<bool (*)()> interruptCheck{nullptr};

}  // namespace

void setInterruptCheck(bool (*check)())
{
    interruptCheck.store(check);
}

namespace detail {

namespace {

// How long a writer waits for another process's writer of the same file.
constexpr auto writerWait = std::chrono::seconds(10);
// The steps of that wait.
constexpr long waitStepNanoseconds = 2'000'000;
// Symbolic links followed at a destination at most, as the kernel does.
constexpr int maximumLinks = 40;

// The kind of a file that stat() tells of, links followed, that is no regular file or folder.
const char* kindOfFile(mode_t mode)
{
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return "a socket";  // the one kind left
}

// A directory is the system's error (IsADirectoryError in Python), as reading one is.
[[noreturn]] void notRegular(const Failure& fail, mode_t mode)
{
    if (S_ISDIR(mode)) fail.system("cannot read the file", EISDIR);
    fail(std::string("cannot read the file: it is ") + kindOfFile(mode) + ", not a regular file");
}

// A name beside the file named name: "." and the name's first 200 bytes, then the suffix.
std::string besideName(const std::string& name, const char* suffix)
{
    std::string beside(".");
    beside.append(name, 0, 200).append(suffix);
    return beside;
}

// The start of the names of the temporary files beside the file named name.
std::string partialPrefix(const std::string& name)
{
    return besideName(name, ".partial-");
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Refuses to follow the link (status linkStatus) in the folder: the kernel's rule for a
// world-writable folder with the sticky bit, where only the writer's links and those of the
// folder's owner are followed.
void checkFollowable(int folder, const struct stat& linkStatus, const std::string& link, const Failure& fail)
{
    struct stat status;
    if (::fstat(folder, &status) != 0) fail.system("cannot create the file", errno);
    const bool shared = (status.st_mode & S_ISVTX) != 0 && (status.st_mode & S_IWOTH) != 0;
    if (!shared || linkStatus.st_uid == ::geteuid() || linkStatus.st_uid == status.st_uid) return;
    fail("cannot follow the symbolic link '" + link + "': it belongs to user " + std::to_string(linkStatus.st_uid) +
         ", neither the writer nor the owner of its folder, which every user may write (a world-writable folder "
         "with the sticky bit)");
}

// The target of the link name in the folder.
std::string linkTarget(int folder, const std::string& name, size_t size, const Failure& fail)
{
    std::string target(std::max<size_t>(size, 64) + 1, '\0');
    for (;;) {
        const ssize_t got = ::readlinkat(folder, name.c_str(), target.data(), target.size());
        if (got < 0) fail.system("cannot read the symbolic link", errno);
        if (static_cast<size_t>(got) < target.size()) {
            target.resize(static_cast<size_t>(got));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

}  // namespace

Descriptor::Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept
{
    // The old descriptor goes with the temporary, after the new one is taken (from this very
    // object too).
    Descriptor taken(std::move(other));
    std::swap(fd_, taken.fd_);
    return *this;
}

Descriptor::~Descriptor()
{
    if (fd_ >= 0) ::close(fd_);
}

Destination::Destination(const Failure& fail)
{
    std::string path = fail.filename();
    if (path.empty()) fail.system("cannot create the file", ENOENT);
    // The folder that a relative path starts from, and its path ("" for the working folder).
    Descriptor base;
    std::string basePath;
    for (int hops = 0;; ++hops) {
        const size_t slash = path.find_last_of('/');
        const std::string folderPart = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        name_ = slash == std::string::npos ? path : path.substr(slash + 1);
        // A folder's name (".", "..", or ending in '/') is no file's, as the system says.
        if (name_.empty() || name_ == "." || name_ == "..") fail.system("cannot create the file", EISDIR);
        const char* folderName = folderPart.empty() ? "." : folderPart.c_str();
        const int from = base.valid() && !folderPart.starts_with('/') ? base.get() : AT_FDCWD;
        // A folder that this process may not list is open for its path alone.
        int fd = ::openat(from, folderName, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folderSyncs_ = fd >= 0;
        if (fd < 0 && errno == EACCES) fd = ::openat(from, folderName, O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) fail.system("cannot create the file", errno);
        folder_ = Descriptor(fd);
        folderPath_ = (from == AT_FDCWD ? std::string() : basePath) + folderPart;
        struct stat status;
        if (::fstatat(fd, name_.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) fail.system("cannot create the file", errno);
            exists_ = false;
            return;
        }
        if (!S_ISLNK(status.st_mode)) {
            exists_ = true;
            status_ = status;
            return;
        }
        if (hops == maximumLinks) fail.system("cannot follow the symbolic links", ELOOP);
        checkFollowable(fd, status, folderPath_ + name_, fail);
        path = linkTarget(fd, name_, static_cast<size_t>(status.st_size), fail);
        // GCOVR_EXCL_BR_START: Linux makes no link of an empty target
        if (path.empty()) fail.system("cannot follow the symbolic link", ENOENT);
        // GCOVR_EXCL_BR_STOP
        base = std::move(folder_);
        basePath = folderPath_;
    }
}

std::string Destination::path(const std::string& name) const
{
    return folderPath_ + name;
}

bool Destination::replaceable() const
{
    if (::faccessat(folder_.get(), ".", W_OK | X_OK, 0) != 0) return false;
    struct stat folder;
    if (!exists_ || ::fstat(folder_.get(), &folder) != 0 || (folder.st_mode & S_ISVTX) == 0) return true;
    // Root's right to do so stands for the capability.
    const uid_t writer = ::geteuid();
    return writer == 0 || writer == folder.st_uid || writer == status_.st_uid;
}

std::string pathOfDescriptor(int fd, const std::string& fallback)
{
    const std::string own = "/proc/self/fd/" + std::to_string(fd);
    // HDF5 resolves that link with realpath(), which takes PATH_MAX bytes at most.
    char target[PATH_MAX];
    const ssize_t length = ::readlink(own.c_str(), target, sizeof target);
    return length > 0 && static_cast<size_t>(length) < sizeof target ? own : fallback;
}

namespace {

// The open file that this thread's readers of a name read in its place (ReadThrough), and that name.
thread_local const InputFile* readThroughFile = nullptr;
thread_local const std::string* readThroughName = nullptr;

}  // namespace

ReadThrough::ReadThrough(const InputFile& file, const std::string& filename)
    : previous_(readThroughFile), previousName_(readThroughName)
{
    readThroughFile = &file;
    readThroughName = &filename;
}

ReadThrough::~ReadThrough()
{
    readThroughFile = previous_;
    readThroughName = previousName_;
}

InputFile::InputFile(const Failure& fail) : fail_(fail)
{
    const std::string& filename = fail.filename();
    // A ReadThrough lasts for one read of its own name: no other name is read meanwhile.
    if (readThroughFile != nullptr && *readThroughName == filename) {  // GCOVR_EXCL_BR_LINE
        fd_ = Descriptor(::fcntl(readThroughFile->descriptor(), F_DUPFD_CLOEXEC, 0));
        if (!fd_.valid()) fail.system("cannot open the file", errno);
        checkRegular();
        return;
    }
    // The kind of file comes first: opening a FIFO or a device may block or act on it.
    struct stat status;
    if (::stat(filename.c_str(), &status) != 0) fail.system("cannot open the file", errno);
    if (!S_ISREG(status.st_mode)) notRegular(fail, status.st_mode);
    fd_ = Descriptor(::open(filename.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd_.valid()) fail.system("cannot open the file", errno);
    checkRegular();
    byName_ = true;
}

InputFile::InputFile(const Destination& destination, const Failure& fail, bool forWriting) : fail_(fail)
{
    if (!destination.exists()) fail.system("cannot open the file", ENOENT);
    if (!S_ISREG(destination.status().st_mode)) notRegular(fail, destination.status().st_mode);
    fd_ = Descriptor(::openat(destination.folder(), destination.name().c_str(),
                              (forWriting ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd_.valid()) fail.system("cannot open the file", errno);
    checkRegular();
}

// The file opened may have been swapped for another since it was checked.
void InputFile::checkRegular()
{
    struct stat status;
    if (::fstat(fd_.get(), &status) != 0) fail_.system("cannot read the file", errno);
    if (!S_ISREG(status.st_mode)) notRegular(fail_, status.st_mode);
    size_ = static_cast<size_t>(status.st_size);
}

std::string InputFile::path() const
{
    return pathOfDescriptor(fd_.get(), fail_.filename());
}

bool InputFile::replaced() const
{
    struct stat now, open;
    return byName_ && ::stat(fail_.filename().c_str(), &now) == 0 && ::fstat(fd_.get(), &open) == 0 &&
           !sameFile(now, open);
}

bool interruptRequested()
{
    bool (*check)() = interruptCheck.load();
    return check != nullptr && check();
}

namespace {

// The lock files whose locks this thread holds, by device and inode.
thread_local std::vector<std::pair<dev_t, ino_t>> locksHeld;

// Gives a new lock file the owner and group of the file, and read and write permission for
// the users who may write the file; a group that cannot be kept gets no more than others.
void shapeLockFile(int fd, const Destination& destination)
{
    if (!destination.exists()) return;  // created 0600: the writer alone, as the new file
    const struct stat& file = destination.status();
    if (::fchown(fd, ::geteuid() == 0 ? file.st_uid : static_cast<uid_t>(-1), file.st_gid) != 0) {
        // The writer's own group stays.
    }
    struct stat lock;
    if (::fstat(fd, &lock) != 0) return;
    const mode_t writers = file.st_mode & 0222;
    mode_t mode = 0600 | writers | (writers << 1);
    if (lock.st_gid != file.st_gid) mode = (mode & ~mode_t{070}) | (mode & ((mode & 07) << 3));
    if (::fchmod(fd, mode) != 0) {
        // It keeps 0600: the writer alone.
    }
}

// What holds the lock of the lock file fd: the process of a record lock as the system tells,
// else the process id that the lock's holder wrote into it.
std::string lockHolder(int fd)
{
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    long pid = -1;
    if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK && probe.l_pid > 0) pid = probe.l_pid;
    if (pid <= 0) {
        char text[24] = {};
        const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
        if (got > 0) std::from_chars(text, text + got, pid);
    }
    return pid > 0 ? "process " + std::to_string(pid) + " holds its lock; " : std::string();
}

// Sleeps one step of a writer's wait, which a signal cuts short; false when the wait stops.
// The check comes after every step: a signal may be taken by another thread of the process.
bool waitStep()
{
    const struct timespec step {0, waitStepNanoseconds};
    ::nanosleep(&step, nullptr);
    return !interruptRequested();
}

}  // namespace

WriteLock::WriteLock(const Destination& destination, const Failure& fail)
    : name_(besideName(destination.name(), ".lock"))
{
    const int folder = destination.folder();
    const auto deadline = std::chrono::steady_clock::now() + writerWait;
    for (;;) {
        bool created = true;
        Descriptor fd(::openat(folder, name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
                                                          O_CLOEXEC, 0600));
        if (!fd.valid() && errno == EEXIST) {
            created = false;
            fd = Descriptor(::openat(folder, name_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            if (!fd.valid() && errno == ENOENT) continue;  // its holder removed it since
            if (!fd.valid() && errno == ELOOP) fail("cannot lock the file: its lock file '" + name_ + "' is a symbolic link");
        }
        if (!fd.valid()) {
            const int error = errno;
            // A folder that takes no new file (the writer may not write it, or it is read-only).
            if (created && (error == EACCES || error == EPERM || error == EROFS)) return;
            fail("cannot lock the file: cannot open its lock file '" + name_ + "': " + std::strerror(error));
        }
        struct stat lock;
        if (::fstat(fd.get(), &lock) != 0) fail(std::string("cannot lock the file: ") + std::strerror(errno));
        if (S_ISREG(lock.st_mode) && lock.st_nlink == 0) continue;  // its holder removed it since
        if (!S_ISREG(lock.st_mode) || lock.st_nlink != 1) {
            fail("cannot lock the file: its lock file '" + name_ + "' is not a regular file of one name");
        }
        struct stat folderStatus {};
        ::fstat(folder, &folderStatus);
        const uid_t owner = lock.st_uid;
        if (owner != ::geteuid() && owner != 0 && owner != folderStatus.st_uid &&
            !(destination.exists() && owner == destination.status().st_uid)) {
            fail("cannot lock the file: its lock file '" + name_ + "' belongs to user " + std::to_string(owner) +
                 ", neither the writer, root, the file's owner nor the folder's owner");
        }
        const auto file = std::make_pair(lock.st_dev, lock.st_ino);
        if (std::find(locksHeld.begin(), locksHeld.end(), file) != locksHeld.end()) return;  // held already
        if (created) shapeLockFile(fd.get(), destination);
        struct flock range {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        while (::fcntl(fd.get(), F_OFD_SETLK, &range) != 0) {
            const int error = errno;
            if (error == EINTR) continue;
            if (error == EINVAL || error == ENOLCK || error == EOPNOTSUPP) {
                if (created) ::unlinkat(folder, name_.c_str(), 0);
                return;  // a file system without such locks is written without
            }
            if (error != EAGAIN && error != EACCES) fail(std::string("cannot lock the file: ") + std::strerror(error));
            if (std::chrono::steady_clock::now() >= deadline) {
                fail("the file is being written by another process (" + lockHolder(fd.get()) + "waited " +
                     std::to_string(std::chrono::seconds(writerWait).count()) + " s for it to finish)");
            }
            if (!waitStep()) fail.system("the wait for another process's writer was interrupted", EINTR);
        }
        // The holder before removes the lock file when done: the lock must be on the file that
        // the name holds now.
        struct stat now;
        if (::fstatat(folder, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(now, lock)) continue;
        const std::string pid = std::to_string(::getpid()) + "\n";
        if (::ftruncate(fd.get(), 0) != 0 || ::pwrite(fd.get(), pid.data(), pid.size(), 0) < 0) {
            // The lock holds without the holder's process id.
        }
        locksHeld.push_back(file);
        fd_ = std::move(fd);
        folder_ = folder;
        return;
    }
}

WriteLock::~WriteLock()
{
    if (!fd_.valid()) return;
    // Locks end in the reverse order of their taking; the lock file goes first, while it is
    // still locked, so that a waiter that takes it sees it gone and makes a new one.
    locksHeld.pop_back();
    struct stat lock, now;
    if (::fstat(fd_.get(), &lock) == 0 && ::fstatat(folder_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameFile(lock, now)) {
        ::unlinkat(folder_, name_.c_str(), 0);
    }
}

void removeAbandonedPartials(const Destination& destination)
{
    const std::string prefix = partialPrefix(destination.name());
    const int listing = ::openat(destination.folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* folder = ::fdopendir(listing);
    if (folder == nullptr) {
        ::close(listing);
        return;
    }
    while (const struct dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // ".NAME.partial-<pid>-<random>": a writer that is gone has no process left.
        long pid = 0;
        const char* digits = name.c_str() + prefix.size();
        const auto parsed = std::from_chars(digits, name.c_str() + name.size(), pid);
        if (parsed.ec != std::errc() || *parsed.ptr != '-' || pid <= 0) continue;
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) ::unlinkat(destination.folder(), name.c_str(), 0);
    }
    ::closedir(folder);
}

namespace {

// Copies the extended attributes (POSIX ACLs among them) of the file open as from (for its path
// alone: through /proc, where the system has it) to the file to, each where the system lets the
// writer read and set it.
void copyExtendedAttributes(int from, int to)
{
    const std::string path = "/proc/self/fd/" + std::to_string(from);
    std::vector<char> names;
    for (;;) {
        const ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
        if (size <= 0) return;
        names.resize(static_cast<size_t>(size));
        const ssize_t got = ::listxattr(path.c_str(), names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<size_t>(got));
            break;
        }
        if (errno != ERANGE) return;
    }
    std::vector<char> value;
    for (size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        const char* name = names.data() + at;
        const ssize_t size = ::getxattr(path.c_str(), name, nullptr, 0);
        if (size < 0) continue;
        value.resize(static_cast<size_t>(size));
        const ssize_t got = ::getxattr(path.c_str(), name, value.data(), value.size());
        if (got < 0) continue;
        if (::fsetxattr(to, name, value.data(), static_cast<size_t>(got), 0) != 0) {
            // An attribute that this writer may not set (trusted.*, security.* without the right).
        }
    }
}

// Gives the new file to the old file's owner and group, extended attributes and permission
// bits, where the system lets the writer: where the group stays the writer's, its bits are no
// more than the others' bits; where the owner stays the writer, no set-user-ID bit.
void keepMetadata(int old, const struct stat& oldStatus, int temporary, const Failure& fail)
{
    struct stat now;
    if (::fstat(temporary, &now) != 0) fail(std::string("cannot keep the owner of the file: ") + std::strerror(errno));
    if (now.st_uid != oldStatus.st_uid || now.st_gid != oldStatus.st_gid) {
        const uid_t owner = ::geteuid() == 0 ? oldStatus.st_uid : static_cast<uid_t>(-1);
        if (::fchown(temporary, owner, oldStatus.st_gid) != 0 && owner != static_cast<uid_t>(-1)) {
            if (::fchown(temporary, static_cast<uid_t>(-1), oldStatus.st_gid) != 0) {
                // The writer's group stays.
            }
        }
        if (::fstat(temporary, &now) != 0) fail(std::string("cannot keep the owner of the file: ") + std::strerror(errno));
    }
    copyExtendedAttributes(old, temporary);
    mode_t mode = oldStatus.st_mode & 07777;
    if (now.st_gid != oldStatus.st_gid) mode = (mode & ~mode_t{S_ISGID | 070}) | (mode & ((mode & 07) << 3));
    if (now.st_uid != oldStatus.st_uid) mode &= ~mode_t{S_ISUID};
    if (::fchmod(temporary, mode) != 0) {
        fail(std::string("cannot keep the permissions of the file: ") + std::strerror(errno));
    }
}

}  // namespace

void replaceFileWith(const Failure& fail, const std::function<void(const std::string&)>& writeTo)
{
    const Destination destination(fail);
    if (destination.exists() && !S_ISREG(destination.status().st_mode)) {
        fail("cannot replace it: it is not a regular file");
    }
    // A closed folder is the system's error, whatever the writer's library says of it.
    if (::faccessat(destination.folder(), ".", W_OK | X_OK, 0) != 0) fail.system("cannot create the file", errno);
    const int folder = destination.folder();
    const std::string& target = destination.name();
    const WriteLock lock(destination, fail);
    removeAbandonedPartials(destination);
    // The file as it is now that the lock is held (the writer before may have replaced it), open
    // for its attributes alone: opening a device or a FIFO swapped in since could act on it.
    const Descriptor old(::openat(folder, target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat oldStatus {};
    const bool exists = old.valid();
    // Taken for no file, it would lose its owner and permissions to those of a new one.
    if (exists && ::fstat(old.get(), &oldStatus) != 0) {
        fail(std::string("cannot keep the owner of the file: ") + std::strerror(errno));
    }
    if (exists && !S_ISREG(oldStatus.st_mode)) fail("cannot replace it: it is not a regular file");
    std::random_device random;
    const std::string name = partialPrefix(target) + std::to_string(::getpid()) + "-" + std::to_string(random());
    // Readable by the writer alone until it takes the old file's permissions; a new file takes
    // those of the umask (or of the folder's default ACL) from the start.
    const Descriptor temporary(::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                        exists ? 0600 : 0666));
    if (!temporary.valid()) fail.system("cannot create the file", errno);
    try {
        writeTo(pathOfDescriptor(temporary.get(), destination.path(name)));
        if (::fsync(temporary.get()) != 0) fail(std::string("cannot write the file: ") + std::strerror(errno));
        if (exists) keepMetadata(old.get(), oldStatus, temporary.get(), fail);
        if (::renameat(folder, name.c_str(), folder, target.c_str()) != 0) {
            fail(std::string("cannot replace the file: ") + std::strerror(errno));
        }
    } catch (...) {
        ::unlinkat(folder, name.c_str(), 0);
        throw;
    }
    if (destination.folderSyncs() && ::fsync(folder) != 0 && errno != EINVAL) {
        fail(std::string("the file is replaced, but its folder cannot be synced: ") + std::strerror(errno));
    }
}

}  // namespace detail
}  // namespace io
