#include "text/charset.h"

#include "text/regex_object.h"

namespace kestrel {

std::string declaredCharset(std::string_view page) {
    // Only the head of a page is searched: the declaration belongs there, and a huge page then
    // costs no more than a small one.
    const std::string head(page.substr(0, 1024));
    RegexObject finder;
    if (!finder.create("<meta.+?charset=[^\\w]?([-\\w]+)", head)) return {};
    return finder.subMatch(1, 1);
}

bool declaresGbk(std::string_view page) {
    const std::string charset = declaredCharset(page);
    return charset == "gbk" || charset == "gb2312";
}

}  // namespace kestrel
