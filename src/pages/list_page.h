// The list block of a catalogue page: the part between the list marker and the page footer, in
// GBK, where the grid loader finds the titles and poster addresses.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

// The list block of a catalogue page lies between these markers (GBK).
extern const std::string kListBlockLeft;
extern const std::string kListBlockRight;

// The page as fetched (UTF-8) converted to GBK and cut between the markers, letters in either
// case; empty when either marker is missing.
std::string cutListBlock(std::string_view utf8Page);

}  // namespace kestrel
