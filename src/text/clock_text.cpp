#include "text/clock_text.h"

#include <cmath>
#include <cstdio>

namespace kestrel {

std::string clockText(double seconds) {
    // A page's numbers are checked before they get here, but a NaN or a day-long figure must
    // still read as a time, not as whatever the conversion makes of it.
    const long long total = std::isfinite(seconds) && seconds > 0
                                ? static_cast<long long>(std::fmin(seconds, 1e12))
                                : 0;
    const long long h = total / 3600, m = total / 60 % 60, s = total % 60;
    char text[32];
    if (h > 0) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", h, m, s);
    } else {
        std::snprintf(text, sizeof text, "%02lld:%02lld", m, s);
    }
    return text;
}

}  // namespace kestrel
