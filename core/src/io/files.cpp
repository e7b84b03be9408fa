// The files of the tree-file readers and writers: which name is a YAML tree file, input files
// that are regular files, the writers' lock of a file, and the replacement of a file written whole.

#include "io/files.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <system_error>
#include <thread>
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

namespace detail {

namespace {

// How long a writer waits for another process's writer of the same file.
constexpr auto writerWait = std::chrono::seconds(10);

const char* kindOfFile(mode_t mode)
{
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// A directory is the system's error (IsADirectoryError in Python), as reading one is.
[[noreturn]] void notRegular(const Failure& fail, mode_t mode)
{
    if (S_ISDIR(mode)) fail.system("cannot read the file", EISDIR);
    fail(std::string("cannot read the file: it is ") + kindOfFile(mode) + ", not a regular file");
}

// The start of the names of the temporary files beside target.
std::string partialPrefix(const std::filesystem::path& target)
{
    std::string prefix(".");
    prefix.append(target.filename().string(), 0, 200).append(".partial-");
    return prefix;
}

}  // namespace

InputFile::InputFile(const Failure& fail, bool forWriting) : fail_(fail)
{
    const std::string& filename = fail.filename();
    // The kind of file comes first: opening a FIFO or a device may block or act on it.
    struct stat status;
    if (::stat(filename.c_str(), &status) != 0) fail.system("cannot open the file", errno);
    if (!S_ISREG(status.st_mode)) notRegular(fail, status.st_mode);
    fd_ = ::open(filename.c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) fail.system("cannot open the file", errno);
    // The file opened may have been swapped for another since.
    if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
        const mode_t mode = status.st_mode;
        ::close(fd_);
        notRegular(fail, mode);
    }
    size_ = static_cast<size_t>(status.st_size);
}

InputFile::~InputFile()
{
    if (fd_ >= 0) ::close(fd_);
}

std::string InputFile::path() const
{
    const std::string own = "/proc/self/fd/" + std::to_string(fd_);
    return ::access(own.c_str(), F_OK) == 0 ? own : fail_.filename();
}

std::string InputFile::read() const
{
    std::string text;
    try {
        text.resize(size_);
    } catch (const std::bad_alloc&) {
        fail_("cannot allocate " + std::to_string(size_) + " bytes for the file");
    }
    size_t done = 0;
    while (done < size_) {
        const ssize_t got = ::pread(fd_, text.data() + done, size_ - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail_.system("cannot read the file", errno);
        if (got == 0) break;  // the file has shrunk since it was opened
        done += static_cast<size_t>(got);
    }
    text.resize(done);
    return text;
}

std::string resolvedTarget(const std::string& filename, const Failure& fail)
{
    namespace fs = std::filesystem;
    fs::path target(filename);
    std::error_code error;
    for (int hops = 0; fs::is_symlink(fs::symlink_status(target, error)); ++hops) {
        if (hops == 40) fail("cannot follow the symbolic links: there are too many");
        const fs::path next = fs::read_symlink(target, error);
        if (error) fail("cannot read the symbolic link: " + error.message());
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target.string();
}

namespace {

// The files whose writer locks this thread holds, by device and inode.
thread_local std::vector<std::pair<dev_t, ino_t>> locksHeld;

}  // namespace

WriteLock::WriteLock(const std::string& target, const Failure& fail)
{
    // An open-file-description lock: HDF5's own locks (flock) do not meet it, and it is not
    // dropped when another descriptor of the same file closes. A lock for writing needs the
    // file open for writing; a file that is not takes the shared kind of lock instead.
    const auto deadline = std::chrono::steady_clock::now() + writerWait;
    for (;;) {
        bool writable = true;
        int fd = ::open(target.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EISDIR)) {
            writable = false;
            fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        }
        // Nothing to lock yet, or a file that this process may replace but not open.
        if (fd < 0 && (errno == ENOENT || errno == EACCES)) return;
        if (fd < 0) fail(std::string("cannot lock the file: ") + std::strerror(errno));
        struct stat locked {};
        const bool regular = ::fstat(fd, &locked) == 0 && S_ISREG(locked.st_mode);
        const auto file = std::make_pair(locked.st_dev, locked.st_ino);
        if (!regular || std::find(locksHeld.begin(), locksHeld.end(), file) != locksHeld.end()) {
            ::close(fd);
            return;  // the writer refuses it, or this thread holds its lock already
        }
        struct flock range {};
        range.l_type = writable ? F_WRLCK : F_RDLCK;
        range.l_whence = SEEK_SET;
        while (::fcntl(fd, F_OFD_SETLK, &range) != 0) {
            const int error = errno;
            if (error == EINTR) continue;
            if (error == EINVAL || error == ENOLCK || error == EOPNOTSUPP) {
                ::close(fd);
                return;  // a file system without such locks is written without
            }
            if (error != EAGAIN && error != EACCES) {
                ::close(fd);
                fail(std::string("cannot lock the file: ") + std::strerror(error));
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                ::close(fd);
                fail("the file is being written by another process (waited " +
                     std::to_string(std::chrono::seconds(writerWait).count()) + " s for it to finish)");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The writer before may have replaced the file: the lock must be on the file that
        // target names now.
        struct stat now;
        if (::stat(target.c_str(), &now) == 0 && now.st_dev == locked.st_dev && now.st_ino == locked.st_ino) {
            locksHeld.push_back(file);
            fd_ = fd;
            return;
        }
        ::close(fd);
    }
}

WriteLock::~WriteLock()
{
    if (fd_ < 0) return;
    // Locks end in the reverse order of their taking.
    locksHeld.pop_back();
    ::close(fd_);
}

void removeAbandonedPartials(const std::string& target)
{
    namespace fs = std::filesystem;
    const fs::path path(target);
    const std::string prefix = partialPrefix(path);
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // ".NAME.partial-<pid>-<random>": a writer that is gone has no process left.
        long pid = 0;
        const char* digits = name.c_str() + prefix.size();
        const auto parsed = std::from_chars(digits, name.c_str() + name.size(), pid);
        if (parsed.ec != std::errc() || *parsed.ptr != '-' || pid <= 0) continue;
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) ::unlink(entry->path().c_str());
    }
}

void replaceFileWith(const std::string& filename, const Failure& fail,
                     const std::function<void(const std::string&)>& writeTo)
{
    namespace fs = std::filesystem;
    const fs::path target(resolvedTarget(filename, fail));
    struct stat old;
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) fail("cannot replace it: it is not a regular file");
    // A missing or closed folder is the system's error, whatever the writer's library says of it.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (::access(folder.c_str(), W_OK | X_OK) != 0) fail.system("cannot create the file", errno);
    const WriteLock lock(target.string(), fail);
    removeAbandonedPartials(target.string());
    std::random_device random;
    const std::string name =
        partialPrefix(target) + std::to_string(::getpid()) + "-" + std::to_string(random());
    const fs::path temporary = target.parent_path() / name;
    try {
        writeTo(temporary.string());
        if (exists && ::chmod(temporary.c_str(), old.st_mode & 07777) != 0) {
            fail(std::string("cannot keep the permissions of the file: ") + std::strerror(errno));
        }
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            fail(std::string("cannot replace the file: ") + std::strerror(errno));
        }
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

}  // namespace detail
}  // namespace io
