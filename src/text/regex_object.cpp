/*
 * Matches script-engine regular expressions over GBK text by searching in wide characters and
 * converting the results back. create does the whole search at once: it rewrites the pattern,
 * compiles it and stores what it finds, which the match accessors then only look up. replace
 * instead runs the compiled expression again over the kept subject. Without stored matches the
 * counts are 0 and the texts empty.
 */
#include "text/regex_object.h"

#include <unicode/utf16.h>

#include <boost/regex.hpp>
#include <cstdint>
#include <vector>

#include "text/codepage.h"
#include "text/extract.h"

namespace kestrel {

namespace {

// GBK -> wide characters (UTF-32 where wchar_t is 32 bits, UTF-16 where it is 16). A surrogate
// without its pair stays a character of its own either way.
std::wstring toWide(std::string_view gbk) {
    Utf16Buffer units = toUtf16(gbk, kCodePageGbk);
    units.pop_back();
    if constexpr (sizeof(wchar_t) < 4) return std::wstring(units.begin(), units.end());
    std::wstring out;
    out.reserve(units.size());
    const auto length = static_cast<std::int32_t>(units.size());
    // U16_NEXT moves i by one or two units, so the loop has no step of its own: D83D DE00 becomes
    // the one character 1F600.
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        U16_NEXT(units.data(), i, length, c);
        out.push_back(static_cast<wchar_t>(c));
    }
    return out;
}

std::string toGbk(std::wstring_view wide) {
    // U16_APPEND_UNSAFE checks no bounds, so the buffer is sized for the worst case, two units per
    // 32-bit character; resize then trims it.
    std::u16string units(wide.size() * (sizeof(wchar_t) < 4 ? 1 : 2), u'\0');
    std::int32_t length = 0;
    for (wchar_t wc : wide) U16_APPEND_UNSAFE(units.data(), length, static_cast<UChar32>(wc));
    units.resize(static_cast<std::size_t>(length));
    return fromUtf16(units, kCodePageGbk);
}

// Rewrites a script-engine pattern for Boost's Perl syntax: "\<" and "\>" are the characters
// themselves there, "." stops only at a line feed, and without multiline "^" and "$" hold only
// at the ends of the subject.
std::wstring translatePattern(std::wstring_view p, bool multiline) {
    std::wstring out;
    out.reserve(p.size() + 16);
    bool inClass = false;
    for (size_t i = 0; i < p.size(); ++i) {
        const wchar_t c = p[i];
        // An escape is consumed as a pair, inside a class too, so an escaped bracket or dot
        // changes no state. A lone backslash at the end is copied as it is.
        if (c == L'\\' && i + 1 < p.size()) {
            const wchar_t next = p[++i];
            if (next == L'<') {
                // Boost reads \< and \> as word boundaries, hence the hex form.
                out += L"\\x{3C}";
            } else if (next == L'>') {
                out += L"\\x{3E}";
            } else {
                out += c;
                out += next;
            }
            continue;
        }
        if (inClass) {
            if (c == L']') inClass = false;
            out += c;
            continue;
        }
        switch (c) {
            case L'[':
                inClass = true;
                out += c;
                // A "]" right after "[" or "[^" is a literal member, not the end.
                if (i + 1 < p.size() && p[i + 1] == L'^') out += p[++i];
                // Escaping the bracket and stepping over it keeps inClass set: "[]a]" becomes
                // "[\]a]".
                if (i + 1 < p.size() && p[i + 1] == L']') out += L"\\]", ++i;
                break;
            case L'.':
                out += L"[^\\n]";
                break;
            case L'^':
                // Boost's ^ and $ also hold at inner line ends by default, so the strict case
                // needs \A and \z. Over "a", line feed, "b", the pattern "^b" matches only with
                // multiline.
                out += multiline ? L"^" : L"\\A";
                break;
            case L'$':
                out += multiline ? L"$" : L"\\z";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

struct RegexObject::Engine {
    std::string pattern;  // GBK, as set on the engine
    bool ignoreCase = true;
    bool multiline = true;
    bool global = true;
    bool valid = false;
    boost::wregex regex;
};

// items[m][g] is group g of match m, both from 0. A group that took no part keeps its defaults:
// position 0 and empty text.
struct RegexObject::Matches {
    struct Group {
        bool matched = false;
        int position = 0;  // 1-based, in characters
        std::string text;  // GBK
    };
    std::vector<std::vector<Group>> items;  // group 0 is the whole match
};

RegexObject::RegexObject() = default;
RegexObject::~RegexObject() = default;
// Copies can share this state because create makes a new Engine and Matches instead of altering
// the old ones.
RegexObject::RegexObject(const RegexObject& other) = default;
RegexObject& RegexObject::operator=(const RegexObject& other) = default;

bool RegexObject::create(std::string_view pattern, std::string_view subject, bool caseSensitive,
                         bool multiline, bool global, bool replaceQuotePlaceholder) {
    engine_.reset();
    matches_.reset();
    subject_.assign(subject);
    try {
        auto engine = std::make_shared<Engine>();
        engine->ignoreCase = !caseSensitive;
        engine->multiline = multiline;
        engine->global = global;
        engine->pattern = replaceQuotePlaceholder ? replaceAll(pattern, kQuotePlaceholder, "\"")
                                                  : std::string(pattern);
        // Stored before compiling, so getPattern still gives the text of a pattern that fails to
        // compile; valid stays false and keeps replace away from it.
        engine_ = engine;

        boost::wregex::flag_type flags = boost::regex::perl;
        if (engine->ignoreCase) flags |= boost::regex::icase;
        engine->regex.assign(translatePattern(toWide(engine->pattern), multiline), flags);
        engine->valid = true;

        // The match iterators point into wide, so it must outlive the search; record copies what
        // it keeps.
        const std::wstring wide = toWide(subject_);
        auto matches = std::make_shared<Matches>();
        auto record = [&](const boost::wsmatch& m) {
            std::vector<Matches::Group> groups(m.size());
            for (size_t g = 0; g < m.size(); ++g) {
                if (!m[g].matched) continue;
                groups[g].matched = true;
                // Offsets from 0 become positions from 1: "b(c)?" over "ab" stores 2 for the
                // match, while group 1 was skipped above.
                groups[g].position = static_cast<int>(m.position(g)) + 1;
                groups[g].text = toGbk(std::wstring_view(wide).substr(
                    static_cast<size_t>(m.position(g)), static_cast<size_t>(m.length(g))));
            }
            matches->items.push_back(std::move(groups));
        };
        if (global) {
            for (boost::wsregex_iterator it(wide.begin(), wide.end(), engine->regex), end;
                 it != end; ++it) {
                record(*it);
            }
        } else {
            boost::wsmatch m;
            if (boost::regex_search(wide, m, engine->regex)) record(m);
        }
        // Published only after the whole search, so a throw midway leaves no partial list.
        matches_ = std::move(matches);
        return true;
    } catch (...) {
        // An invalid pattern, or the engine giving up on the subject.
        matches_.reset();
        return false;
    }
}

std::string RegexObject::getPattern() const { return engine_ ? engine_->pattern : std::string(); }

std::string RegexObject::replace(std::string_view replacement) const {
    if (!engine_ || !engine_->valid) return {};
    try {
        // format_perl expands group references: with "(a)(b)", the replacement "$2$1" turns "ab"
        // into "ba".
        boost::regex_constants::match_flag_type flags = boost::regex_constants::format_perl;
        if (!engine_->global) flags |= boost::regex_constants::format_first_only;
        return toGbk(
            boost::regex_replace(toWide(subject_), engine_->regex, toWide(replacement), flags));
    } catch (...) {
        return {};
    }
}

int RegexObject::matchCount() const {
    return matches_ ? static_cast<int>(matches_->items.size()) : 0;
}

std::string RegexObject::matchText(int i, int* position) const { return groupText(i, 0, position); }

std::string RegexObject::subMatch(int i, int j, int* position) const {
    if (j < 1) {
        if (position != nullptr) *position = 0;
        return {};
    }
    return groupText(i, j, position);
}

std::string RegexObject::groupText(int i, int j, int* position) const {
    // Cleared first, so each early return below reports position 0.
    if (position != nullptr) *position = 0;
    if (!matches_ || i < 1 || i > static_cast<int>(matches_->items.size())) return {};
    const auto& groups = matches_->items[static_cast<size_t>(i) - 1];
    if (j < 0 || j >= static_cast<int>(groups.size())) return {};
    const auto& group = groups[static_cast<size_t>(j)];
    if (position != nullptr) *position = group.position;
    return group.text;
}

int RegexObject::subMatchCount() const {
    if (!matches_ || matches_->items.empty()) return 0;
    // The group count comes from the expression, so the first match speaks for all; "(a)(b)?"
    // gives 2 even when b took no part.
    return static_cast<int>(matches_->items.front().size()) - 1;
}

}  // namespace kestrel
