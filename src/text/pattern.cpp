#include "text/pattern.h"

#include <boost/regex.hpp>
#include <string>

#include "text/codepage.h"
#include "text/hooks.h"
#include "text/regex_object.h"

namespace kestrel {

namespace {

// Searches [from, last) again and again, each time as a text of its own that starts where the
// previous match ended, so a look-behind never reaches back into what was already taken.
void collectFrom(const boost::regex& re, const char* from, const char* last, TextList& found) {
    boost::cmatch m;
    while (from <= last && boost::regex_search(from, last, m, re)) {
        if (m[0].second == from) break;  // ends where the search began: nothing new
        found.emplace_back(m[0].first, m[0].second);
        from = m[0].second;
    }
}

int replaceListWith(TextList& found, TextList& list) {
    if (found.empty()) return 0;
    list = std::move(found);
    return static_cast<int>(list.size());
}

}  // namespace

int regexAllBetween(std::string_view source, std::string_view left, std::string_view right,
                    TextList& list) {
    TextList found;
    try {
        std::string pattern = "(?<=\\Q";
        pattern.append(left).append("\\E).*?(?=\\Q").append(right).append("\\E)");
        const boost::regex re(pattern, boost::regex::perl | boost::regex::mod_s);
        const char* first = source.data();
        if (left.find("\\E") != std::string_view::npos ||
            right.find("\\E") != std::string_view::npos) {
            // The quoting ends early and the markers become part of the pattern.
            collectFrom(re, first, first + source.size(), found);
            return replaceListWith(found, list);
        }
        // Both markers are literal, so the next match starts right after the first left marker
        // at or after the position and ends at the first right marker after that. Locating the
        // two by plain search and confirming on just that window keeps the cost linear: the
        // regex alone would run to the end of the text after every left marker that has no
        // right marker behind it.
        size_t pos = 0;
        boost::cmatch m;
        for (;;) {
            const size_t d = source.find(left, pos);
            if (d == std::string_view::npos) break;
            const size_t r = source.find(right, d + left.size());
            if (r == std::string_view::npos) break;
            const char* windowEnd = first + r + right.size();
            if (!boost::regex_search(first + d, windowEnd, m, re)) break;
            if (m[0].second == first + pos) break;
            found.emplace_back(m[0].first, m[0].second);
            pos = static_cast<size_t>(m[0].second - first);
        }
    } catch (...) {
        // Boost gave up (a broken pattern, or too complex a search): nothing found.
        return 0;
    }
    return replaceListWith(found, list);
}

int extractOptionTags(std::string_view source, TextList& list) {
    TextList found;
    try {
        static const boost::regex re("<option[^>]*>", boost::regex::perl | boost::regex::mod_s);
        // Every tag ends at a ">", so nothing past the last one can match; cutting there keeps
        // unclosed tags from each running on to the end of the text.
        const size_t lastClose = source.rfind('>');
        if (lastClose == std::string_view::npos) return 0;
        collectFrom(re, source.data(), source.data() + lastClose + 1, found);
    } catch (...) {
        return 0;
    }
    return replaceListWith(found, list);
}

int extractImageSources(std::string_view source, TextList& list) {
    try {
        RegexObject re;
        if (!re.create("\\<img.*src *= *['\"]*(\\S+)[\"'].*\\>", source, false, false, true,
                       false)) {
            showMessage(utf8ToGbk("正则创建失败，请检查正则表达式语句是否有误！"),
                        utf8ToGbk("信息："), MessageIcon::Error);
            return 0;
        }
        const int count = re.matchCount();
        for (int i = 1; i <= count; ++i) list.push_back(re.subMatch(i, 1));
    } catch (...) {
        // Out of memory while appending: report what the list holds.
    }
    return static_cast<int>(list.size());
}

}  // namespace kestrel
