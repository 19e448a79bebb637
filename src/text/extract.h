// Cutting GBK text between literal markers, and the primitives whose exact rules every marker
// search rests on. Positions are 1-based byte positions; -1 means nothing was found.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

using TextList = std::vector<std::string>;

// "#引号" in GBK: extractBetween turns it into a double quote in its markers.
inline constexpr std::string_view kQuotePlaceholder = "#\xD2\xFD\xBA\xC5";

int findText(std::string_view text, std::string_view needle, int start = 1,
             bool ignoreCase = false);
std::string midText(std::string_view text, int start, int count);
std::string trimSpaces(std::string_view text);
std::string replaceAll(std::string_view text, std::string_view what, std::string_view by);
std::string extractBetween(std::string_view source, std::string_view left, std::string_view right,
                           int start = 0, bool ignoreCase = false);
int extractAllBetween(std::string_view source, std::string_view left, std::string_view right,
                      TextList& list, bool caseSensitive = false, int maxLength = 0,
                      std::string_view prefix = {}, std::string_view suffix = {},
                      bool includeLeft = false, bool includeRight = false, int start = 0);
bool isAllDigits(std::string_view text);

}  // namespace kestrel
