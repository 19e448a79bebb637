// Extraction by regular expressions over GBK bytes.
#pragma once

#include <string_view>

#include "text/extract.h"

namespace kestrel {

// Every text between a left and a right literal marker, by look-behind and look-ahead.
int regexAllBetween(std::string_view source, std::string_view left, std::string_view right,
                    TextList& list);
// Every whole "<option ...>" tag, case-sensitive.
int extractOptionTags(std::string_view source, TextList& list);
// Appends the src address of each line's img element to the list; returns the list's size.
int extractImageSources(std::string_view source, TextList& list);

}  // namespace kestrel
