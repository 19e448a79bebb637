// The pattern extractions written as the regular expressions they stand for, run by Boost.Regex
// and by RegexObject. They are quadratic on hostile input and may give up on
// long lines, so they serve only as the reference the linear forms are compared with (tests,
// fuzz targets and benchmark baselines), on inputs small enough for them.
#pragma once

#include <optional>
#include <string_view>

#include "text/extract.h"

namespace kestrel::test::oracle {

// "(?<=\Qleft\E).*?(?=\Qright\E)" over Boost, each search starting where the last match ended.
int regexAllBetween(std::string_view source, std::string_view left, std::string_view right,
                    TextList& list);
// "<option[^>]*>" over Boost, case-sensitive.
int extractOptionTags(std::string_view source, TextList& list);
// "\<img.*src *= *['\"]*(\S+)[\"'].*\>" through RegexObject (case ignored, "." stops at a line
// feed, global), every group 1 appended to the list; nothing when the engine gives up.
std::optional<int> extractImageSources(std::string_view source, TextList& list);

}  // namespace kestrel::test::oracle
