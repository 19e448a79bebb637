/*
 * Builds the header text of a request and takes header text apart again. On the way out, the
 * caller's headers are completed with defaults and cookies, and the block can then be split into
 * single lines with one entry per name. On the way in, a response's block yields its status,
 * cookie pairs and redirect address. Positions from findText count from 1, with -1 for not found,
 * whereas the std::string_view calls count from 0.
 */
#include "net/header_block.h"

#include <algorithm>

#include "text/ascii.h"
#include "text/extract.h"

namespace kestrel {

namespace {

// A line, which carries its own line end, is added only when `searched` occurs nowhere in the
// block so far. The colon in the searched text keeps "Accept: " from being satisfied by
// "Accept-Language: ".
struct DefaultHeader {
    std::string_view searched;
    bool ignoreCase;
    std::string_view line;
};

constexpr DefaultHeader kDefaultHeaders[] = {
    {"User-Agent: ", true,
     "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"},
    {"Accept: ", true, "Accept: text/html, application/xhtml+xml, */*\r\n"},
    {"Accept-Encoding: ", true, "Accept-Encoding: gbk, GB2312\r\n"},
    {"Accept-Language: ", true, "Accept-Language: zh-cn\r\n"},
    {"Content-Type:", false, "Content-Type: application/x-www-form-urlencoded\r\n"},
    {"Cache-Control: ", true, "Cache-Control: no-cache\r\n"},
};

constexpr std::string_view kBlanks = " \t";

// Every occurrence of `what`, ASCII case ignored, replaced by `by`.
std::string replaceIgnoringCase(std::string_view text, std::string_view what, std::string_view by) {
    // Copies the text between matches and resumes behind each match, so replaced text is not
    // searched again. For "a set-cookie: x" the match is at 3: "a " and the replacement are
    // copied, `from` becomes 13, and the tail ": x" follows.
    std::string out;
    int from = 1;
    for (int at = findText(text, what, from, true); at != -1;
         at = findText(text, what, from, true)) {
        out.append(text.substr(from - 1, at - from));
        out.append(by);
        from = at + static_cast<int>(what.size());
    }
    if (from - 1 < static_cast<int>(text.size())) out.append(text.substr(from - 1));
    return out;
}

}  // namespace

// The caller's headers go in first, so the searches below find them and leave out the matching
// defaults.
std::string buildRequestHeaderBlock(std::string_view extraHeaders, const std::string* cookies) {
    std::string headers;
    // The added line end keeps the first default from running into the caller's last header. If
    // the caller already ended with one, the blank line that results is skipped by
    // requestHeaderLines.
    if (!extraHeaders.empty()) {
        headers.append(extraHeaders);
        headers.append("\r\n");
    }
    for (const DefaultHeader& header : kDefaultHeaders) {
        if (findText(headers, header.searched, 1, header.ignoreCase) == -1) {
            headers.append(header.line);
        }
    }
    // A Cookie header given by the caller takes precedence over the stored cookies; null or empty
    // cookies add nothing.
    if (cookies != nullptr && !cookies->empty() && findText(headers, "Cookie: ", 1, true) == -1) {
        headers.append("Cookie: " + *cookies + "\r\n");
    }
    return headers;
}

// Gives one line per name, ignoring case; a repeated name takes the later value but keeps the
// earlier place. "Accept: a", "X: 1", "accept: b" become "accept: b", "X: 1". A line that is not
// blank but has no colon or no name rejects the whole block.
std::optional<std::vector<std::string>> requestHeaderLines(std::string_view headerBlock) {
    // The two vectors run in parallel: names[i] belongs to lines[i], so each insertion or removal
    // must touch both.
    std::vector<std::string> names;
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < headerBlock.size()) {
        std::size_t end = headerBlock.find('\n', from);
        // A last line without a line end runs to the end of the block; `from` then lies past the
        // size and the loop stops.
        if (end == std::string_view::npos) end = headerBlock.size();
        std::string_view line = headerBlock.substr(from, end - from);
        from = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (trimAscii(line, kBlanks).empty()) continue;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        const std::string_view name = trimAscii(line.substr(0, colon), kBlanks);
        const std::string_view value = trimAscii(line.substr(colon + 1), kBlanks);
        if (name.empty()) return std::nullopt;
        auto same = std::find_if(names.begin(), names.end(),
                                 [&](const std::string& n) { return equalsIgnoringCase(n, name); });
        // An empty value removes an earlier header of that name and adds none itself. The line is
        // erased first, because erasing from `names` invalidates `same`, which supplies the index.
        if (value.empty()) {
            if (same != names.end()) {
                lines.erase(lines.begin() + (same - names.begin()));
                names.erase(same);
            }
            continue;
        }
        std::string built = std::string(name) + ": " + std::string(value);
        if (same != names.end()) {
            lines[same - names.begin()] = std::move(built);
            *same = std::string(name);
        } else {
            names.emplace_back(name);
            lines.push_back(std::move(built));
        }
    }
    return lines;
}

// Brings every spelling, such as "set-cookie", to the one that readResponseHeaderBlock looks for.
std::string normaliseSetCookie(std::string_view headers) {
    return replaceIgnoringCase(headers, "Set-Cookie", "Set-Cookie");
}

// Skips the nine characters of "HTTP/1.1 ", so "HTTP/1.1 200 OK" gives "200 OK". Without a line
// feed the whole text counts as the status line.
std::string statusFromHeaders(std::string_view headers) {
    std::string_view line = headers.substr(0, headers.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return midText(line, 10, static_cast<int>(line.size()));
}

ResponseHeaderInfo readResponseHeaderBlock(std::string_view rawHeaders) {
    ResponseHeaderInfo info;
    info.headers = normaliseSetCookie(rawHeaders);
    info.status = statusFromHeaders(info.headers);

    // The lines are views into info.headers, which must therefore stay unchanged until the loop
    // below is done.
    const std::string_view headers = info.headers;
    std::vector<std::string_view> lines;
    std::size_t from = 0;
    for (std::size_t at = headers.find("\r\n"); at != std::string_view::npos;
         at = headers.find("\r\n", from)) {
        lines.push_back(headers.substr(from, at - from));
        from = at + 2;
    }
    // Keeps a last line that has no line end.
    if (from < headers.size()) lines.push_back(headers.substr(from));

    std::string pairs;
    bool first = true;
    for (std::string_view line : lines) {
        // Only the pair before the first ";" is kept, without the attributes: "Set-Cookie: a=1;
        // path=/" and "Set-Cookie: b=2" together give "a=1; b=2".
        if (findText(line, "Set-Cookie") != -1) {
            const std::string pair = findText(line, ";") != -1
                                         ? extractBetween(line, "Set-Cookie:", ";")
                                         : replaceIgnoringCase(line, "Set-Cookie:", "");
            if (!first) pairs += "; ";
            pairs += trimSpaces(pair);
            first = false;
        }
        // The prefix is 10 characters long, so "Location: /next" leaves "/next". If several such
        // lines occur, the last one stands.
        if (startsWithIgnoringCase(line, "Location: ")) {
            info.redirectLocation = std::string(line.substr(10));
        }
    }
    info.returnedCookies = std::move(pairs);
    return info;
}

}  // namespace kestrel
