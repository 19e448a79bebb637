#include "net/header_block.h"

#include <gtest/gtest.h>

namespace kestrel::test {
namespace {

// The defaults, declared in the order in which the block must hold them. Each carries its own
// CRLF, so an expected block is plain concatenation and a suppressed default is simply left out of
// the sum.
const std::string kUserAgent =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n";
const std::string kAccept = "Accept: text/html, application/xhtml+xml, */*\r\n";
const std::string kEncoding = "Accept-Encoding: gbk, GB2312\r\n";
const std::string kLanguage = "Accept-Language: zh-cn\r\n";
const std::string kContentType = "Content-Type: application/x-www-form-urlencoded\r\n";
const std::string kCacheControl = "Cache-Control: no-cache\r\n";

TEST(BuildRequestHeaderBlock, DefaultsAreAddedWhereTheirNameIsAbsent) {
    const std::string a1 = "a=1";
    const std::string none;
    // A default is left out when its name is found in the caller's text. With "content-type:
    // text/plain" the capitalised name is not found, so the block holds both lines, the caller's
    // first.
    struct Case {
        const char* what;
        std::string extra;
        // Null means no cookies supplied. The pointers refer to the locals above, which must
        // outlive the table.
        const std::string* cookies;
        std::string block;
    } cases[] = {
        {"defaults only", "", nullptr,
         kUserAgent + kAccept + kEncoding + kLanguage + kContentType + kCacheControl},
        {"agent in small letters kept", "user-agent: mine", nullptr,
         "user-agent: mine\r\n" + kAccept + kEncoding + kLanguage + kContentType + kCacheControl},
        {"content-type is searched with its case", "content-type: text/plain", nullptr,
         "content-type: text/plain\r\n" + kUserAgent + kAccept + kEncoding + kLanguage +
             kContentType + kCacheControl},
        {"searched in values too", "X-Note: Accept: all", nullptr,
         "X-Note: Accept: all\r\n" + kUserAgent + kEncoding + kLanguage + kContentType +
             kCacheControl},
        {"Accept-Encoding does not hide Accept", "Accept-Encoding: none", nullptr,
         "Accept-Encoding: none\r\n" + kUserAgent + kAccept + kLanguage + kContentType +
             kCacheControl},
        {"supplied cookies", "", &a1,
         kUserAgent + kAccept + kEncoding + kLanguage + kContentType + kCacheControl +
             "Cookie: a=1\r\n"},
        {"caller's cookie line wins", "cookie: b=2", &a1,
         "cookie: b=2\r\n" + kUserAgent + kAccept + kEncoding + kLanguage + kContentType +
             kCacheControl},
        {"empty cookies add no line", "", &none,
         kUserAgent + kAccept + kEncoding + kLanguage + kContentType + kCacheControl},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(buildRequestHeaderBlock(c.extra, c.cookies), c.block) << c.what;
    }
}

// Names match without regard to case. In "content-type: x", "B: 2", "Content-Type: y" the third
// line takes the first slot with its own spelling, giving "Content-Type: y", "B: 2". An empty
// value such as "a:" removes the earlier "A: 1" and adds nothing.
TEST(RequestHeaderLines, LaterLineOfTheSameNameReplacesInPlace) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* what;
        std::string block;
        Lines lines;
    } cases[] = {
        {"plain", "A: 1\r\nB: 2\r\n", {"A: 1", "B: 2"}},
        {"replace keeps the first place",
         "content-type: x\r\nB: 2\r\nContent-Type: y\r\n",
         {"Content-Type: y", "B: 2"}},
        {"blanks around name and value", "A :  1 \r\n", {"A: 1"}},
        {"empty value removes", "A: 1\r\nB: 2\r\na:\r\n", {"B: 2"}},
        {"empty lines skipped", "\r\nA: 1\r\n\r\n", {"A: 1"}},
        {"value may hold colons", "Referer: http://x/\r\n", {"Referer: http://x/"}},
    };
    for (const Case& c : cases) {
        const auto lines = requestHeaderLines(c.block);
        // Must be an ASSERT, since the next check dereferences the optional.
        ASSERT_TRUE(lines.has_value()) << c.what;
        EXPECT_EQ(*lines, c.lines) << c.what;
    }
    // One bad line rejects the whole block, even though "A: 1" before it is well formed.
    EXPECT_FALSE(requestHeaderLines("A: 1\r\nno colon here\r\n").has_value());
    EXPECT_FALSE(requestHeaderLines(": nameless\r\n").has_value());
}

TEST(ReadResponseHeaderBlock, StatusCookiesAndLocation) {
    struct Case {
        const char* what;
        std::string raw;
        // The status is what follows the first blank of the status line, so "HTTP/1.1" alone gives
        // an empty one. Cookies keep only the part before the semicolon: "a=1; path=/" and "b=2"
        // become "a=1; b=2".
        std::string headers, status, cookies;
        // No value means no usable Location line, which differs from an empty one.
        std::optional<std::string> location;
    } cases[] = {
        {"two cookie lines",
         "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nset-cookie: b=2\r\n\r\n",
         "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n\r\n", "200 OK",
         "a=1; b=2", std::nullopt},
        {"redirect", "HTTP/1.1 302 Found\r\nlocation: /next?a=1\r\n\r\n",
         "HTTP/1.1 302 Found\r\nlocation: /next?a=1\r\n\r\n", "302 Found", "", "/next?a=1"},
        {"last location wins", "HTTP/1.1 301 Moved\r\nLocation: /a\r\nLOCATION: /b\r\n\r\n",
         "HTTP/1.1 301 Moved\r\nLocation: /a\r\nLOCATION: /b\r\n\r\n", "301 Moved", "", "/b"},
        {"location needs its space", "HTTP/1.1 302 Found\r\nLocation:/x\r\n\r\n",
         "HTTP/1.1 302 Found\r\nLocation:/x\r\n\r\n", "302 Found", "", std::nullopt},
        {"a line naming Set-Cookie without its colon gives an empty pair",
         "HTTP/1.1 200 OK\r\nSET-COOKIE: a=1\r\nX-Set-Cookie-Note: p;q\r\n\r\n",
         "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nX-Set-Cookie-Note: p;q\r\n\r\n", "200 OK", "a=1; ",
         std::nullopt},
        {"cookie without a value", "HTTP/1.1 404 Not Found\r\nSet-Cookie:\r\n\r\n",
         "HTTP/1.1 404 Not Found\r\nSet-Cookie:\r\n\r\n", "404 Not Found", "", std::nullopt},
        {"short status line", "HTTP/1.1\r\n\r\n", "HTTP/1.1\r\n\r\n", "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        const ResponseHeaderInfo info = readResponseHeaderBlock(c.raw);
        EXPECT_EQ(info.headers, c.headers) << c.what;
        EXPECT_EQ(info.status, c.status) << c.what;
        EXPECT_EQ(info.returnedCookies, c.cookies) << c.what;
        EXPECT_EQ(info.redirectLocation, c.location) << c.what;
    }
}

// Values are rewritten as well as names, as the X line shows.
TEST(NormaliseSetCookie, EveryCaseVariantAnywhere) {
    EXPECT_EQ(normaliseSetCookie("sEt-CoOkIe: a\r\nX: set-cookie\r\n"),
              "Set-Cookie: a\r\nX: Set-Cookie\r\n");
    EXPECT_EQ(normaliseSetCookie("Set-Cookies"), "Set-Cookies");
}

}  // namespace
}  // namespace kestrel::test
