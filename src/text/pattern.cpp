#include "text/pattern.h"

#include <boost/regex.hpp>
#include <string>

#include "text/ascii.h"
#include "text/codepage.h"

namespace kestrel {

namespace {

constexpr size_t npos = std::string_view::npos;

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

bool isAsciiSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

bool isQuote(char16_t c) { return c == u'"' || c == u'\''; }

bool startsSrc(std::u16string_view u, size_t s) {
    return s + 3 <= u.size() && asciiLower(u[s]) == u's' && asciiLower(u[s + 1]) == u'r' &&
           asciiLower(u[s + 2]) == u'c';
}

// The poster pattern on one line cut from its first "<img" to its last ">" (both included).
// The first ".*" is greedy, so the last "src" that can finish a match wins; for that "src" the
// quote run before the group is as long as possible and the group ends at the last quote of
// the run of non-space characters it starts in. Returns false when no "src" qualifies.
//
// Candidates are tried from the right. Their value starts move left, so the end of the
// non-space run and the region known to hold no quote are carried from one candidate to the
// next instead of being scanned again: the whole line costs one pass.
bool imageSourceOfLine(std::u16string_view u, size_t& groupBegin, size_t& groupEnd) {
    const size_t n = u.size();
    size_t runEnd = n;     // first white space at or after lastValue (n: none)
    size_t lastValue = n;  // the previous candidate's value start
    size_t quietFrom = n;  // [quietFrom, quietTo) holds no quote
    size_t quietTo = n;
    for (size_t s = n >= 3 ? n - 3 : 0; s >= 4; --s) {
        if (!startsSrc(u, s)) continue;
        size_t t = s + 3;
        while (t < n && u[t] == u' ') ++t;
        if (t == n || u[t] != u'=') continue;
        ++t;
        while (t < n && u[t] == u' ') ++t;
        // White space between this value start and the previous one ends the run earlier.
        for (size_t k = t; k < lastValue; ++k) {
            if (isAsciiSpace(u[k])) {
                runEnd = k;
                break;
            }
        }
        lastValue = t;
        // The group ends at the last quote strictly inside (t, runEnd).
        if (runEnd <= quietFrom) {
            quietFrom = quietTo = runEnd;
        }
        // [quietFrom, quietTo) has no quote and quietTo >= runEnd, so look below quietFrom.
        size_t quote = npos;
        while (quietFrom > t + 1) {
            if (isQuote(u[quietFrom - 1])) {
                quote = quietFrom - 1;
                break;
            }
            --quietFrom;
        }
        if (quote == npos) continue;
        size_t quotes = 0;
        while (t + quotes < n && isQuote(u[t + quotes])) ++quotes;
        groupBegin = t + std::min(quotes, quote - t - 1);
        groupEnd = quote;
        return true;
    }
    return false;
}

// First place of "<img" in the line, letters in either case.
size_t findImgTag(std::string_view line) {
    for (size_t at = line.find('<'); at != npos; at = line.find('<', at + 1)) {
        if (startsWithIgnoringCase(line.substr(at), "<img")) return at;
    }
    return npos;
}

}  // namespace

int regexAllBetween(std::string_view source, std::string_view left, std::string_view right,
                    TextList& list) {
    TextList found;
    try {
        std::string pattern = "(?<=\\Q";
        pattern.append(left).append("\\E).*?(?=\\Q").append(right).append("\\E)");
        // Compiled even where it is not run: markers that make it invalid find nothing.
        const boost::regex re(pattern, boost::regex::perl | boost::regex::mod_s);
        if (left.find("\\E") != npos || right.find("\\E") != npos) {
            // The quoting ends early and the markers become part of the pattern.
            collectFrom(re, source.data(), source.data() + source.size(), found);
            return replaceListWith(found, list);
        }
        // Both markers are literal: the next piece starts right after the first left marker at
        // or after the position and ends at the first right marker after that. Plain searches
        // find exactly that, where the regex would run to the end of the text after every left
        // marker that has no right marker behind it.
        size_t pos = 0;
        for (;;) {
            const size_t d = source.find(left, pos);
            if (d == npos) break;
            const size_t r = source.find(right, d + left.size());
            if (r == npos || r == pos) break;  // r == pos: an empty piece where the search began
            found.emplace_back(source.substr(d + left.size(), r - d - left.size()));
            pos = r;
        }
    } catch (...) {
        // A pattern Boost refuses (an empty look-ahead, a marker with "\E"), or Boost giving up
        // on such a pattern: nothing found.
        return 0;
    }
    return replaceListWith(found, list);
}

int extractOptionTags(std::string_view source, TextList& list) {
    // "<option[^>]*>": each tag runs to the first ">" after its name, line breaks included.
    static constexpr std::string_view kOpen = "<option";
    TextList found;
    for (size_t pos = 0;;) {
        const size_t open = source.find(kOpen, pos);
        if (open == npos) break;
        const size_t close = source.find('>', open + kOpen.size());
        if (close == npos) break;
        found.emplace_back(source.substr(open, close + 1 - open));
        pos = close + 1;
    }
    return replaceListWith(found, list);
}

int extractImageSources(std::string_view source, TextList& list) {
    // The pattern "\<img.*src *= *['\"]*(\S+)[\"'].*\>" with the script engine's rules: "."
    // stops at a line feed, so a line gives at most one address, and it runs from the first
    // "<img" of the line to the last ">". Every character the pattern names is ASCII and no
    // GBK pair decodes to ASCII or swallows one of those bytes, so the lines, the "<img" and
    // the ">" are found on the bytes; only the part between them is decoded, as the engine
    // would see it, and the address is encoded back from there.
    std::u16string units;
    try {
        for (size_t lineStart = 0; lineStart < source.size();) {
            size_t lineEnd = source.find('\n', lineStart);
            if (lineEnd == npos) lineEnd = source.size();
            const std::string_view line = source.substr(lineStart, lineEnd - lineStart);
            lineStart = lineEnd + 1;
            const size_t tag = findImgTag(line);
            if (tag == npos) continue;
            const size_t close = line.rfind('>');
            if (close == npos || close < tag + 4) continue;
            units = toUtf16(line.substr(tag, close + 1 - tag), kCodePageGbk);
            units.pop_back();
            size_t begin = 0, end = 0;
            if (imageSourceOfLine(units, begin, end)) {
                list.push_back(
                    fromUtf16(std::u16string_view(units).substr(begin, end - begin), kCodePageGbk));
            }
        }
    } catch (...) {
        // Out of memory: report what the list holds.
    }
    return static_cast<int>(list.size());
}

}  // namespace kestrel
