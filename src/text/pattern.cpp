#include "text/pattern.h"

namespace kestrel {

int regexAllBetween(std::string_view, std::string_view, std::string_view, TextList&) { return 0; }
int extractOptionTags(std::string_view, TextList&) { return 0; }
int extractImageSources(std::string_view, TextList& list) { return static_cast<int>(list.size()); }

}  // namespace kestrel
