// Cookie texts of name=value pairs separated by ";", and merging a response's cookies into them.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

// Removes every ASCII space and every GBK full-width space (A1 A1).
std::string removeAllSpaces(std::string_view text);
// The trimmed part before the first "=", or the whole pair when it has none.
std::string cookieName(std::string_view pair);
// Everything after the first "=", untrimmed; empty when there is none.
std::string cookieValue(std::string_view pair);
// Merges newCookies into cookies (both lose their spaces and are written back); a value that is
// empty or "deleted" drops its cookie. Returns the merged text, also left in cookies.
std::string mergeCookies(std::string& cookies, std::string& newCookies);

}  // namespace kestrel
