#include "platform/platform.h"

#if defined(__unix__) || defined(__APPLE__)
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

}  // namespace kestrel
