#include "text/charset.h"

#include <boost/regex.hpp>

namespace kestrel {

std::string declaredCharset(std::string_view page) {
    // Only the head of a page is searched: the declaration belongs there, and a huge page then
    // costs no more than a small one. The declaration is ASCII, so the bytes are searched as they
    // are; GBK never uses '<' as the second byte of a character.
    static const boost::regex finder("<meta[^\\n]+?charset=[^\\w]?([-\\w]+)",
                                     boost::regex::perl | boost::regex::icase);
    const std::string_view head = page.substr(0, 1024);
    boost::cmatch match;
    if (!boost::regex_search(head.data(), head.data() + head.size(), match, finder)) return {};
    return match.str(1);
}

bool declaresGbk(std::string_view page) {
    const std::string charset = declaredCharset(page);
    return charset == "gbk" || charset == "gb2312";
}

}  // namespace kestrel
