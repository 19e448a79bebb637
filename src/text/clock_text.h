// A time in a video as players show it.
#pragma once

#include <string>

namespace kestrel {

// "12:34", or "1:02:03" from an hour on; whole seconds, rounded down; nothing below zero.
std::string clockText(double seconds);

}  // namespace kestrel
