#pragma once

#include <cstdio>

#include "sample-portal/portal.h"

namespace kestrel::bench {

// Starts the portal on a free port; a bench that cannot start it says so and has nothing to
// measure. Returns the port, or 0.
inline int startPortal(SamplePortal& portal) {
    const int port = portal.start(0);
    if (port > 0) return port;
    std::fprintf(stderr, "the sample portal did not start\n");
    return 0;
}

}  // namespace kestrel::bench
