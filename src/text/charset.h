// The character set a page declares in its first meta tag.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

// The charset name of the first "<meta ... charset=" within the page's first 1024 bytes, read
// without regard to case and as written (not lowered); empty when there is none.
std::string declaredCharset(std::string_view page);

// The page declares "gbk" or "gb2312", in small letters exactly: the pages that httpRequest
// hands back decoded from GBK. "GBK" in capitals does not count.
bool declaresGbk(std::string_view page);

}  // namespace kestrel
