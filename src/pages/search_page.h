// The synopsis on the portal's search page for a title.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

// The page as fetched (UTF-8) converted to GBK, from after the first "data-full=" to the next
// "data-desc=", letters in either case and nothing trimmed (the attribute's quotes stay); empty
// when either marker is missing.
std::string cutSynopsis(std::string_view utf8Page);

// What the synopsis label shows of a cut synopsis: the white space around it and one pair of
// surrounding quotes (double or single) dropped, then its character references decoded, so a
// quote written as &quot; inside the value stays.
std::string synopsisText(std::string_view cut);

}  // namespace kestrel
