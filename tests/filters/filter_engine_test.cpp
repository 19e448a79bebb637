// Filters against requests, each outcome as the Adblock Plus filter documentation ("How to write
// filters") and uBlock's static filter syntax describe it.
#include "filters/filter_engine.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrel::filters {
namespace {

using T = ResourceType;

// One row of the request table: the filters to load, the request to put to them and the verdict
// expected. It is an aggregate filled by position, so a new field or a changed order means
// touching each row of kCases.
struct Case {
    const char* name;
    // Filters are separated by a newline escape, so "adv\n@@advice" loads a blocking filter and an
    // exception. Backslashes are doubled for C++: "/banner\\d+/" reaches the engine as
    // /banner\d+/.
    const char* list;  // one filter a line
    const char* url;
    // An empty string stands for a request without a page, as in the row where domain=example.org
    // then fails to apply.
    const char* page;  // the document the request is made for
    ResourceType type;
    // False covers both "no filter matched" and "an exception won", and the test cannot tell them
    // apart. That is why many false rows sit beside a true one that differs in a single detail,
    // such as the address, the page or the type.
    bool blocked;
};

// The host matters to several rows. It lies under example.org, so domain=example.org applies,
// ~page.example.org takes it out again, and the @@||page.example.org^$document exception covers
// it. It is also a different site from ads.com, which the third-party rows need. Another host here
// would change those verdicts.
constexpr const char* kPage = "http://page.example.org/watch.html";

const Case kCases[] = {
    // Plain patterns are substrings, with an implied wildcard at either end.
    {"substring", "ad", "http://example.com/advice.html", kPage, T::Image, true},
    {"banner wildcard", "http://example.com/ads/banner*.gif",
     "http://example.com/ads/banner123.gif", kPage, T::Image, true},
    {"banner wildcard other file", "http://example.com/ads/banner*.gif",
     "http://example.com/ads/button.gif", kPage, T::Image, false},
    {"case ignored", "/BannerAd.gif", "http://example.com/bannerad.gif", kPage, T::Image, true},
    // | anchors the start or the end of the address.
    {"end anchor", "swf|", "http://example.com/annoyingflash.swf", kPage, T::Object, true},
    {"end anchor not in path", "swf|", "http://example.com/swf/index.html", kPage, T::Other, false},
    {"start anchor", "|http://baddomain.example/", "http://baddomain.example/banner.gif", kPage,
     T::Image, true},
    {"start anchor not inside", "|http://baddomain.example/",
     "http://gooddomain.example/analyze?http://baddomain.example", kPage, T::Other, false},
    // || anchors the host or any of its subdomains.
    {"host anchor", "||example.com/banner.gif", "http://example.com/banner.gif", kPage, T::Image,
     true},
    {"host anchor https subdomain", "||example.com/banner.gif",
     "https://www.example.com/banner.gif", kPage, T::Image, true},
    {"host anchor other host", "||example.com/banner.gif", "http://badexample.com/banner.gif",
     kPage, T::Image, false},
    {"host anchor not in path", "||example.com^", "http://other.net/?u=example.com", kPage,
     T::Image, false},
    // ^ is one separator, or the end of the address; never a letter, digit or _ - . %.
    {"separator port", "||example.com^", "http://example.com:8000/", kPage, T::Script, true},
    {"separator end", "||example.com^", "http://example.com", kPage, T::Script, true},
    {"separator not dot", "||example.com^", "http://example.com.ar/", kPage, T::Script, false},
    {"separators around", "^example.com^", "http://example.com:8000/foo.bar?a=12&b=%D1%82", kPage,
     T::Other, true},
    {"separator percent", "^%D1%82%D0%B5%D1%81%D1%82^",
     "http://example.com/?a=%D1%82%D0%B5%D1%81%D1%82&x", kPage, T::Other, true},
    {"separator not dash", "^foo^", "http://example.com/foo-bar", kPage, T::Other, false},
    // Wildcards: pieces in order, however many.
    {"wildcards in order", "/ads/*/banner*.gif", "http://a.com/ads/x/y/banner9.gif", kPage,
     T::Image, true},
    {"wildcards out of order", "/ads/*/banner*.gif", "http://a.com/banner9/ads/.gif", kPage,
     T::Image, false},
    // Exceptions.
    {"exception", "adv\n@@advice", "http://example.com/advice.html", kPage, T::Other, false},
    {"exception other address", "adv\n@@advice", "http://example.com/advert.html", kPage, T::Other,
     true},
    {"document exception", "||ads.net^\n@@||page.example.org^$document", "http://ads.net/x.js",
     kPage, T::Script, false},
    {"document exception other page", "||ads.net^\n@@||other.org^$document", "http://ads.net/x.js",
     kPage, T::Script, true},
    // Types, and their negations.
    {"type", "*/ads/*$script", "http://a.com/ads/x.js", kPage, T::Script, true},
    {"type other", "*/ads/*$script", "http://a.com/ads/x.png", kPage, T::Image, false},
    {"negated type", "||a.com^$~image", "http://a.com/x.png", kPage, T::Image, false},
    {"negated type other", "||a.com^$~image", "http://a.com/x.js", kPage, T::Script, true},
    {"types listed", "||a.com^$stylesheet,font,media", "http://a.com/x.woff", kPage, T::Font, true},
    {"xmlhttprequest", "||a.com/api^$xmlhttprequest", "http://a.com/api?x", kPage,
     T::XmlHttpRequest, true},
    {"subdocument", "||a.com^$subdocument", "http://a.com/frame.html", kPage, T::Subdocument, true},
    {"websocket", "||a.com^$websocket", "ws://a.com/socket", kPage, T::WebSocket, true},
    {"websocket not script", "||a.com^$websocket", "http://a.com/s.js", kPage, T::Script, false},
    {"other", "||a.com^$other", "http://a.com/x", kPage, T::Other, true},
    {"popup only for popups", "||a.com^$popup", "http://a.com/x.html", kPage, T::Subdocument,
     false},
    {"popup", "||a.com^$popup", "http://a.com/x.html", kPage, T::Popup, true},
    {"no type: not the page itself", "||a.com^", "http://a.com/", "", T::Document, false},
    {"document type", "||a.com^$document", "http://a.com/", "", T::Document, true},
    {"exception by type", "||a.com^\n@@||a.com^$image", "http://a.com/x.png", kPage, T::Image,
     false},
    {"exception by type other", "||a.com^\n@@||a.com^$image", "http://a.com/x.js", kPage, T::Script,
     true},
    // Third party: another site than the page's; subdomains of the page's site are its own.
    {"third-party", "||ads.com^$third-party", "http://ads.com/x.js", kPage, T::Script, true},
    {"third-party on its own site", "||ads.com^$third-party", "http://ads.com/x.js",
     "http://www.ads.com/", T::Script, false},
    {"first-party", "||ads.com^$~third-party", "http://cdn.ads.com/x.js", "http://ads.com/",
     T::Script, true},
    {"first-party from elsewhere", "||ads.com^$~third-party", "http://ads.com/x.js", kPage,
     T::Script, false},
    {"third-party by country site", "||cdn.example.co.uk^$third-party",
     "http://cdn.example.co.uk/a.js", "http://www.example.co.uk/", T::Script, false},
    // domain= with ~.
    {"domain", "*/ads/*$domain=example.org", "http://a.com/ads/1", kPage, T::Image, true},
    {"domain subdomain page", "*/ads/*$domain=example.org", "http://a.com/ads/1",
     "http://deep.page.example.org/", T::Image, true},
    {"domain other page", "*/ads/*$domain=example.org", "http://a.com/ads/1", "http://x.net/",
     T::Image, false},
    {"domain negated", "*/ads/*$domain=example.org|~page.example.org", "http://a.com/ads/1", kPage,
     T::Image, false},
    {"domain negated only", "*/ads/*$domain=~example.net", "http://a.com/ads/1", kPage, T::Image,
     true},
    {"domain without page", "*/ads/*$domain=example.org", "http://a.com/ads/1", "", T::Image,
     false},
    // important wins over exceptions.
    {"important", "||a.com^$important\n@@||a.com^", "http://a.com/x.js", kPage, T::Script, true},
    {"exception without important", "||a.com^\n@@||a.com^", "http://a.com/x.js", kPage, T::Script,
     false},
    // match-case.
    {"match-case", "*/BannerAd.gif$match-case", "http://example.com/BannerAd.gif", kPage, T::Image,
     true},
    {"match-case other case", "*/BannerAd.gif$match-case", "http://example.com/bannerad.gif", kPage,
     T::Image, false},
    // A filter not known here applies not at all, not even the part that is known.
    {"unknown option skipped", "||a.com^$redirect=noop.js", "http://a.com/x.js", kPage, T::Script,
     false},
    {"csp skipped", "||a.com^$csp=script-src 'none'", "http://a.com/", kPage, T::Other, false},
    {"regular expression skipped", "/banner\\d+/", "http://a.com/banner12", kPage, T::Image, false},
    {"unknown option skips an exception too", "||a.com^\n@@||a.com^$removeparam=x",
     "http://a.com/x.js", kPage, T::Script, true},
    {"comment", "! ||a.com^", "http://a.com/x.js", kPage, T::Script, false},
};

TEST(FilterEngineTest, RequestsAsTheDocumentationSays) {
    for (const Case& c : kCases) {
        // A new engine for each row keeps filters from leaking into the next. The first row's
        // filter "ad", for one, would also match /ads/button.gif, which a later row expects to
        // pass.
        FilterEngine engine;
        engine.addList("case", c.list);
        // Called after the last list is added and before the first question is asked, the order
        // the other tests with lookups keep too.
        engine.finish();
        // EXPECT rather than ASSERT lets the loop go on after a wrong verdict, so one run reports
        // each failing row, and the row's name tells which it was. The braces fill the request by
        // position: address, page, type.
        EXPECT_EQ(engine.check({c.url, c.page, c.type}).blocked, c.blocked) << c.name;
    }
}

// Checks the report alone and asks the engine nothing, so finish is not called: the counts must
// already be complete when addList returns. The list has thirteen lines. The header and the
// comment are counted nowhere, and the other eleven split into 1 network filter, 2 hiding rules, 1
// repeat and 7 skipped.
TEST(FilterEngineTest, CountsWhatItSkips) {
    FilterEngine engine;
    const ListReport r = engine.addList(
        "mixed",
        "[Adblock Plus 2.0]\n! comment\n||a.com^\n||a.com^\n##.ad\nexample.com##.sponsor\n"
        "||b.com^$redirect=noop.js\n/banner\\d+/\nexample.com##+js(nowebrtc)\n"
        "example.com#?#div:has-text(Ad)\n##div:has(> .ad)\nexample.com#$#body{color:red}\n"
        "example.com$$script[tag-content=\"ad\"]\n");
    // ||a.com^ stands in the list twice. The first counts here and the second goes to repeated, so
    // a repeat does not raise this number.
    EXPECT_EQ(r.networkFilters, 1u);
    EXPECT_EQ(r.hidingRules, 2u);
    EXPECT_EQ(r.repeated, 1u);
    // The seven are the redirect option, the regular expression, +js, #?#, :has(), #$# and $$. A
    // construct the engine learns to handle leaves this count and has to be added to another one.
    EXPECT_EQ(r.skipped, 7u);
    // The keys are plain text and must match the engine's reason strings exactly. With at, a
    // reason that is missing fails the test instead of reading as zero.
    EXPECT_EQ(r.skippedBy.at("option"), 1u);
    EXPECT_EQ(r.skippedBy.at("regular expression"), 1u);
}

struct HidingCase {
    const char* name;
    const char* list;
    const char* page;
    // Must be written just as the sheet prints it, since it is compared as text together with the
    // declaration that follows.
    const char* hidden;     // a selector the sheet holds, or null
    // Looked for as bare text anywhere in the sheet, so a fragment such as "a[href" or
    // "evil.example" is enough. It must not be text that the declaration itself contains, such as
    // "display".
    const char* notHidden;  // a selector it does not hold, or null
};

// The refused rows at the end guard the rest of the sheet, not just their own rule. In CSS an
// unclosed bracket, parenthesis or string can swallow what comes after it, so those rows add
// ##.after and expect it to survive. A brace would end the rule early and let the remainder start
// another one.
const HidingCase kHidingCases[] = {
    {"generic", "##.textad\n###sponsorad", "http://any.net/", ".textad", nullptr},
    {"generic id", "###sponsorad", "http://any.net/", "#sponsorad", nullptr},
    {"attribute", "##table[width=\"80%\"]", "http://any.net/", "table[width=\"80%\"]", nullptr},
    {"domain", "example.com##.sponsor", "http://www.example.com/", ".sponsor", nullptr},
    {"domain other site", "example.com##.sponsor", "http://example.net/", nullptr, ".sponsor"},
    {"domain negated", "example.com,~foo.example.com##.sponsor", "http://foo.example.com/", nullptr,
     ".sponsor"},
    {"negated only", "~foo.example.com##.sponsor", "http://bar.example.com/", ".sponsor", nullptr},
    {"negated only on it", "~foo.example.com##.sponsor", "http://foo.example.com/", nullptr,
     ".sponsor"},
    {"exception", "##.sponsor\nexample.com#@#.sponsor", "http://example.com/", nullptr, ".sponsor"},
    {"exception elsewhere", "##.sponsor\nexample.com#@#.sponsor", "http://other.com/", ".sponsor",
     nullptr},
    {"elemhide", "##.ad\n@@||example.com^$elemhide", "http://example.com/", nullptr, ".ad"},
    {"generichide keeps the site's own", "##.ad\nexample.com##.own\n@@||example.com^$generichide",
     "http://example.com/", ".own", ".ad"},
    {"brace refused", "##a{display:block} body", "http://any.net/", nullptr, "body"},
    // Spaces sort first, so this rule would open the sheet, where an @import is obeyed.
    {"at-rule refused", "##.ad\n##  @import url(http://evil.example/x.css);a", "http://any.net/",
     ".ad", "evil.example"},
    {"comment marks refused", "##<!--@import url(http://evil.example/x.css);a", "http://any.net/",
     nullptr, "evil.example"},
    {"open bracket refused", "##div[class\n##.after", "http://any.net/", ".after", "div[class"},
    {"open string refused", "##a[href=\"x]\n##.after", "http://any.net/", ".after", "a[href"},
    {"open parenthesis refused", "##li:not(.x\n##.after", "http://any.net/", ".after", ":not("},
};

TEST(FilterEngineTest, HidingSheetAsTheDocumentationSays) {
    for (const HidingCase& c : kHidingCases) {
        FilterEngine engine;
        engine.addList("case", c.list);
        engine.finish();
        const std::string sheet = engine.hidingStyleSheet(c.page);
        if (c.hidden) {
            // The selector must stand directly before the declaration, so one followed by a comma
            // in a group would not be found. The match may begin in the middle of a longer
            // selector: ".sponsor" would also be found at the end of "div.sponsor".
            EXPECT_NE(sheet.find(std::string(c.hidden) + "{display:none!important}"),
                      std::string::npos)
                << c.name << "\n"
                << sheet;
        }
        // The null test has to come first, because searching a string for a null pointer is
        // undefined.
        if (c.notHidden) {
            EXPECT_EQ(sheet.find(c.notHidden), std::string::npos) << c.name << "\n" << sheet;
        }
    }
}

TEST(FilterEngineTest, LinesEndInEveryStyle) {
    FilterEngine engine;
    // The four filters are parted by CR LF, a lone CR and a lone LF, and the last has spaces on
    // both sides. If a lone CR did not end a line, b.com and c.com would run together and at most
    // three filters could be counted.
    const ListReport r = engine.addList("ends", "||a.com^\r\n||b.com^\r||c.com^\n  ||d.com^  ");
    engine.finish();
    EXPECT_EQ(r.networkFilters, 4u);
    // The count cannot show whether a stray CR or space stayed in a pattern, so each host is also
    // requested once.
    for (const char* url : {"http://a.com/", "http://b.com/", "http://c.com/", "http://d.com/"}) {
        EXPECT_TRUE(engine.check({url, kPage, T::Script}).blocked) << url;
    }
}

}  // namespace
}  // namespace kestrel::filters
