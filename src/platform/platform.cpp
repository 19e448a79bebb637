#include "platform/platform.h"

#include <cstdlib>  // defines __GLIBC__ on glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__unix__) || defined(__APPLE__)
#include <errno.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>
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

std::string writePrivateTemporaryFile(std::string_view prefix, std::string_view bytes) {
#if defined(__unix__) || defined(__APPLE__)
    const char* dir = std::getenv("TMPDIR");
    std::string path = (dir != nullptr && *dir != '\0' ? std::string(dir) : std::string("/tmp")) +
                       "/" + std::string(prefix) + "XXXXXX";
    // mkstemp makes the file itself, mode 0600, failing rather than following a name that
    // another user placed there.
    const int fd = ::mkstemp(path.data());
    if (fd < 0) return {};
    bool written = true;
    for (std::string_view rest = bytes; written && !rest.empty();) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) rest.remove_prefix(static_cast<std::size_t>(n));
    }
    written = ::close(fd) == 0 && written;
    if (!written) {
        ::unlink(path.c_str());
        return {};
    }
    return path;
#else
    (void)prefix;
    (void)bytes;
    return {};
#endif
}

}  // namespace kestrel
