#include "platform/platform.h"

#include <cerrno>
#include <cstdlib>  // defines __GLIBC__ on glibc
#include <cstring>
#include <utility>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#else
#include <filesystem>
#include <fstream>
#include <system_error>
#endif

namespace kestrel {

bool runsAsAdministrator() {
#if defined(__unix__) || defined(__APPLE__)
    return geteuid() == 0;
#else
    // Windows runs the engine's sandbox for an administrator too.
    return false;
#endif
}

bool killProcess(long long pid) {
#if defined(__unix__) || defined(__APPLE__)
    return pid > 0 && ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
#else
    (void)pid;
    return false;
#endif
}

void releaseFreeMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

PrivateMemoryFile::~PrivateMemoryFile() {
#if defined(__linux__)
    if (fd_ >= 0) ::close(fd_);
#endif
}

PrivateMemoryFile::PrivateMemoryFile(PrivateMemoryFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {
    other.path_.clear();
}

PrivateMemoryFile& PrivateMemoryFile::operator=(PrivateMemoryFile&& other) noexcept {
    if (this != &other) {
        PrivateMemoryFile gone(std::move(*this));
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

PrivateMemoryFile writePrivateMemoryFile(std::string_view name, std::string_view bytes) {
    PrivateMemoryFile out;
#if defined(__linux__)
    // A memory file has no name in any folder, so nothing of it outlives the process; close on
    // exec keeps it from the processes the program starts.
    const std::string label(name);
    out.fd_ = ::memfd_create(label.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (out.fd_ < 0) return out;
    // A memory file starts with mode 0777; its path in /proc is reached by this user alone, and
    // the mode says so too.
    bool written = ::fchmod(out.fd_, 0600) == 0;
    for (std::string_view rest = bytes; written && !rest.empty();) {
        const ssize_t n = ::write(out.fd_, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // Sealed, what every reader parses is what was written.
    written = written && ::fcntl(out.fd_, F_ADD_SEALS,
                                 F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
    // Each open of the path reads from the start; where /proc is not mounted there is no path.
    std::string path = "/proc/self/fd/" + std::to_string(out.fd_);
    const int reader = written ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (reader < 0) return PrivateMemoryFile();
    ::close(reader);
    out.path_ = std::move(path);
#else
    (void)name;
    (void)bytes;
#endif
    return out;
}

#if defined(__unix__) || defined(__APPLE__)
namespace {

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

RegularFile failed(int error) {
    RegularFile out;
    out.status = error == ENOENT ? RegularFile::Status::Missing : RegularFile::Status::Failed;
    out.error = std::strerror(error);
    return out;
}

}  // namespace

RegularFile readRegularFile(const std::string& path, std::size_t maxBytes) {
    RegularFile out;
    // O_NONBLOCK: the open of a FIFO returns at once even without a writer; the kind is then
    // checked on what was opened, so nothing can swap the path in between.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) return failed(errno);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return failed(errno);
    if (S_ISDIR(info.st_mode)) {
        out.status = RegularFile::Status::Folder;
        return out;
    }
    if (!S_ISREG(info.st_mode)) {
        out.status = RegularFile::Status::NotRegular;
        return out;
    }
    if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
        out.status = RegularFile::Status::TooLarge;
        return out;
    }
    // The size is checked again while reading: the file may grow after fstat.
    char buffer[64 * 1024];
    while (true) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(errno);
        }
        if (n == 0) break;
        if (out.bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            out.bytes.clear();
            out.status = RegularFile::Status::TooLarge;
            return out;
        }
        out.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    out.status = RegularFile::Status::Read;
    return out;
}
#else
RegularFile readRegularFile(const std::string& path, std::size_t maxBytes) {
    // No FIFO lives among Windows' files; a folder or a device is refused by its kind.
    RegularFile out;
    std::error_code error;
    const auto kind = std::filesystem::status(path, error).type();
    if (kind == std::filesystem::file_type::not_found) {
        out.status = RegularFile::Status::Missing;
        return out;
    }
    if (error) {
        out.error = error.message();
        return out;
    }
    if (kind == std::filesystem::file_type::directory) {
        out.status = RegularFile::Status::Folder;
        return out;
    }
    if (kind != std::filesystem::file_type::regular) {
        out.status = RegularFile::Status::NotRegular;
        return out;
    }
    std::ifstream in(path, std::ios::binary);
    char buffer[64 * 1024];
    while (in) {
        in.read(buffer, sizeof buffer);
        const auto n = static_cast<std::size_t>(in.gcount());
        if (out.bytes.size() + n > maxBytes) {
            out.bytes.clear();
            out.status = RegularFile::Status::TooLarge;
            return out;
        }
        out.bytes.append(buffer, n);
    }
    if (!in.eof()) {
        out.bytes.clear();
        out.error = "cannot be read";
        return out;
    }
    out.status = RegularFile::Status::Read;
    return out;
}
#endif

}  // namespace kestrel
