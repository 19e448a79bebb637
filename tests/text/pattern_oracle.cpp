#include "pattern_oracle.h"

#include <boost/regex.hpp>
#include <string>

#include "text/regex_object.h"

namespace kestrel::test::oracle {

namespace {

int collectAll(const std::string& pattern, std::string_view source, TextList& list) {
    TextList found;
    try {
        // mod_s lets "." match line breaks, so a piece may span lines.
        const boost::regex re(pattern, boost::regex::perl | boost::regex::mod_s);
        const char* from = source.data();
        const char* last = source.data() + source.size();
        boost::cmatch m;
        while (from <= last && boost::regex_search(from, last, m, re)) {
            // An empty match at the search start would leave from where it is and loop forever, so
            // it ends the collection.
            if (m[0].second == from) break;
            found.emplace_back(m[0].first, m[0].second);
            from = m[0].second;
        }
    } catch (...) {
        // A pattern that fails to compile or a search that gives up counts as no result; the
        // caller's list keeps what it held.
        return 0;
    }
    if (found.empty()) return 0;
    list = std::move(found);
    return static_cast<int>(list.size());
}

}  // namespace

int regexAllBetween(std::string_view source, std::string_view left, std::string_view right,
                    TextList& list) {
    // \Q and \E make the markers literal text, and the lookarounds keep them out of the match.
    std::string pattern = "(?<=\\Q";
    pattern.append(left).append("\\E).*?(?=\\Q").append(right).append("\\E)");
    return collectAll(pattern, source, list);
}

int extractOptionTags(std::string_view source, TextList& list) {
    return collectAll("<option[^>]*>", source, list);
}

std::optional<int> extractImageSources(std::string_view source, TextList& list) {
    RegexObject re;
    if (!re.create("\\<img.*src *= *['\"]*(\\S+)[\"'].*\\>", source, false, false, true, false)) {
        return std::nullopt;
    }
    const int count = re.matchCount();
    for (int i = 1; i <= count; ++i) list.push_back(re.subMatch(i, 1));
    // Counts the whole list, including entries it held before the call.
    return static_cast<int>(list.size());
}

}  // namespace kestrel::test::oracle
