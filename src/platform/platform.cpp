#include "platform/platform.h"

#include <cstdlib>  // defines __GLIBC__ on glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__unix__) || defined(__APPLE__)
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

}  // namespace kestrel
