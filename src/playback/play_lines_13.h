// The play lines of edition 1.3: a built-in first line, then the lines of an outside listing page
// (asked with a fixed cookie) or of a fallback page, in reverse page order and numbered from 2.
#pragma once

#include "playback/play_lines.h"

namespace kestrel::edition13 {

const LineSource& listingLines();

}  // namespace kestrel::edition13
