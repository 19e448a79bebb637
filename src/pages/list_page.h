// The list block of a catalogue page: the part between the list marker and the page footer, in
// GBK, and the titles and poster addresses the grid loader finds there.
#pragma once

#include <string>
#include <string_view>

#include "text/extract.h"

namespace kestrel {

// The list block of a catalogue page lies between these markers (GBK).
extern const std::string kListBlockLeft;
extern const std::string kListBlockRight;

// The page as fetched (UTF-8) converted to GBK and cut between the markers, letters in either
// case; empty when either marker is missing.
std::string cutListBlock(std::string_view utf8Page);

// A title sits between these markers; the right one ends with a carriage return (GBK).
extern const std::string kTitleLeft;
extern const std::string kTitleRight;

// Every title of a list block, in page order, untrimmed; the list is left as it was when there
// is none.
int cutGridTitles(std::string_view listBlock, TextList& titles);
// Every poster address of a list block (one a line at most), appended to the list.
int cutPosterAddresses(std::string_view listBlock, TextList& addresses);

}  // namespace kestrel
