// The play lines of a page that lists them as option tags: every tag "<option ...>" of the page,
// joined one per line, and the value of each tag that begins "<option value=\"".
#pragma once

#include <string>
#include <string_view>

#include "text/extract.h"

namespace kestrel {

// Edition 1.4: each tag after a line break, in page order, so the text begins with one.
std::string joinTagsInPageOrder(const TextList& tags);
// Edition 1.3: each tag followed by a line break, the last tag of the page first.
std::string joinTagsLastFirst(const TextList& tags);
// Every value between "<option value=\"" and the next double quote of the joined text, letters
// of the marker in either case, trimmed of spaces, empty values skipped. A value without its
// closing quote runs on into the following lines.
TextList cutOptionValues(std::string_view joined);

// Edition 1.4: the play lines of the publisher's page (GBK), in page order.
TextList playLinesOf(std::string_view page);
// Edition 1.3: the play lines of the tags of the listing (or fallback) page, last option first.
TextList playLinesLastFirst(const TextList& tags);

}  // namespace kestrel
