/*
 * Takes cookie texts apart and puts them together again. mergeCookies strips the spaces from both
 * texts, cuts them into pieces at each semicolon, splits each piece into name and value, and lets
 * the new values overwrite the old ones. Names and values sit in two parallel vectors, so an index
 * means the same cookie in both.
 */
#include "net/cookies.h"

#include <vector>

#include "text/extract.h"

namespace kestrel {

namespace {

// Each ";" ends a piece; the rest after the last one counts only when it is not empty.
std::vector<std::string> splitAtSemicolons(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (std::size_t at = text.find(';'); at != std::string_view::npos; at = text.find(';', from)) {
        pieces.emplace_back(text.substr(from, at - from));
        from = at + 1;
    }
    if (from < text.size()) pieces.emplace_back(text.substr(from));
    return pieces;
}

}  // namespace

std::string removeAllSpaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == 0x20) {
            ++i;
        } else if (byte >= 0x80) {
            // A lead byte takes the next byte with it, so the search stays in step with the
            // characters: B0 A1 A1 A1 keeps B0 A1 and drops the space A1 A1, where a plain byte
            // search would cut at the second byte.
            const bool fullWidthSpace = byte == 0xA1 && i + 1 < text.size() &&
                                        static_cast<unsigned char>(text[i + 1]) == 0xA1;
            if (!fullWidthSpace) out.append(text.substr(i, 2));
            i += 2;
        } else {
            out.push_back(text[i]);
            ++i;
        }
    }
    return out;
}

std::string cookieName(std::string_view pair) {
    const std::size_t eq = pair.find('=');
    return trimSpaces(eq == std::string_view::npos ? pair : pair.substr(0, eq));
}

std::string cookieValue(std::string_view pair) {
    const std::size_t eq = pair.find('=');
    return eq == std::string_view::npos ? std::string() : std::string(pair.substr(eq + 1));
}

std::string mergeCookies(std::string& cookies, std::string& newCookies) {
    cookies = removeAllSpaces(cookies);
    newCookies = removeAllSpaces(newCookies);
    // With nothing to merge, the old text loses only its spaces; the filter for empty and
    // "deleted" values below does not run.
    if (newCookies.empty()) return cookies;

    std::vector<std::string> names;
    std::vector<std::string> values;
    for (const std::string& piece : splitAtSemicolons(cookies)) {
        names.push_back(cookieName(piece));
        values.push_back(cookieValue(piece));
    }
    for (const std::string& piece : splitAtSemicolons(newCookies)) {
        std::string name = cookieName(piece);
        std::string value = cookieValue(piece);
        // The search is case-sensitive and keeps first positions: "a=1;b=2" merged with "a=3;c=4"
        // gives "a=3;b=2;c=4;".
        std::size_t l = 0;
        while (l < names.size() && names[l] != name) ++l;
        if (l < names.size()) {
            values[l] = std::move(value);
        } else {
            names.push_back(std::move(name));
            values.push_back(std::move(value));
        }
    }

    std::string merged;
    for (std::size_t l = 0; l < values.size(); ++l) {
        // Dropping happens here rather than in the loop above, so a later piece of the same name
        // can still replace a "deleted" value.
        if (values[l] == "deleted" || names[l].empty() || values[l].empty()) continue;
        merged += names[l] + "=" + values[l] + ";";
    }
    cookies = replaceAll(merged, ";;", ";");
    return cookies;
}

}  // namespace kestrel
