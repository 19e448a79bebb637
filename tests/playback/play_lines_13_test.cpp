// Edition 1.3: a built-in first line, then the listing site's lines (asked with its cookie) or the
// fallback page's, in reverse page order and numbered from 2.
#include <algorithm>
#include <cctype>

#include "playback/install.h"
#include "tests/playback/play_window_driver.h"
#include "tests/support/e2e_fixture.h"

namespace kestrel::test {
namespace {

// Fixture for edition 1.3: each test gets a program whose main window lists two episodes, and
// pressing one opens the play window whose lines are checked.
class PlayLines13Test : public E2eTest {
  protected:
    Program& start() {
        Program& p = makeProgram(Edition::V13);
        installPlayback(p);
        p.showMainWindow();
        fillEpisodes(p, {{"1", episode(1)}, {"2", episode(2)}});
        return p;
    }
    const PortalTitle& title = portalTitles().front();
    std::string base() const { return portal->baseUrl(); }
    std::string episode(int n) const { return episodeUrl(base(), title, std::to_string(n)); }
};

// Header names compare without regard to case, so "cookie" matches "Cookie". The four-iterator
// std::equal also rejects names of different length. The first match wins, and an absent header
// gives an empty string, the same as an empty value.
std::string headerValue(const LoggedRequest& r, const std::string& name) {
    for (const auto& [key, value] : r.headers) {
        if (std::equal(key.begin(), key.end(), name.begin(), name.end(), [](char a, char b) {
                // std::tolower is undefined for negative values, which a plain char may hold,
                // hence the casts.
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            return value;
        }
    }
    return {};
}

// "播放线路" for the built-in line, then "播放线路2" ... for the fetched ones.
std::vector<std::pair<std::string, int>> expectedItems(size_t fetched) {
    std::vector<std::pair<std::string, int>> items = {{gbk("播放线路"), 1}};
    // Values run from 2 to fetched + 1: three fetched lines give items 1 to 4, none gives the
    // built-in item alone.
    for (int v = 2; v <= static_cast<int>(fetched) + 1; ++v) {
        items.emplace_back(gbk("播放线路" + std::to_string(v)), v);
    }
    return items;
}

TEST_F(PlayLines13Test, ListingLinesComeReversedAfterTheBuiltInLineWhichPlaysFirst) {
    Program& p = start();
    AppState& s = p.state();
    const Settings& settings = p.settings();

    pressEpisode(p, 1);
    PlayWindow* w = waitForPlayWindow(p);
    ASSERT_NE(w, nullptr);

    // The listing page offers lines 7, 8 and 9 in this order.
    const std::vector<std::string> lines = {parseLine(base(), 9), parseLine(base(), 8),
                                            parseLine(base(), 7)};
    EXPECT_EQ(s.interfaceLines, lines);
    EXPECT_EQ(comboItems(*w->播放接口组合框), expectedItems(lines.size()));
    EXPECT_EQ(w->播放接口组合框->currentSelection(), 1);
    EXPECT_EQ(s.currentInterface, settings.builtInInterface);
    EXPECT_EQ(w->播放链接框->address(), settings.builtInInterface + episode(1));
    EXPECT_EQ(waitForElementText(*w->播放链接框, "playing", episode(1)), episode(1));

    const auto listing = requestsTo("/listing/");
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing[0].method, "GET");
    EXPECT_EQ(headerValue(listing[0], "Cookie"), settings.listingCookie);
    EXPECT_TRUE(requestsTo("/fallback/").empty());

    // Each item plays the line it is labelled with.
    w->播放接口组合框->userSelect(3);
    EXPECT_EQ(s.currentInterface, lines[1]);
    EXPECT_EQ(w->播放链接框->address(), lines[1] + episode(1));
    EXPECT_TRUE(waitUntil("the chosen line's parsing page",
                          [&] { return !requestsTo("/parse/8/").empty(); }));
    EXPECT_EQ(requestsTo("/parse/8/").front().target, "/parse/8/?url=" + episode(1));

    w->播放接口组合框->userSelect(4);
    EXPECT_EQ(w->播放链接框->address(), lines[2] + episode(1));
    w->播放接口组合框->userSelect(1);
    EXPECT_EQ(s.currentInterface, settings.builtInInterface);
    EXPECT_EQ(w->播放链接框->address(), settings.builtInInterface + episode(1));
}

TEST_F(PlayLines13Test, WithoutListingLinesTheFallbackPageOrOnlyTheBuiltInLineIsOffered) {
    Program& p = start();
    AppState& s = p.state();
    const Settings original = p.settings();

    struct Case {
        const char* name;
        std::string listingCookie;
        std::vector<std::pair<std::string, FailureMode>> failures;
        bool deadSites;
        std::vector<std::string> lines;
    };
    const std::string fallbackLine = parseLine(base(), 10);
    const Case cases[] = {
        {"an expired session cookie", "PHPSESSID=expired", {}, false, {fallbackLine}},
        {"the listing answers 500",
         original.listingCookie,
         {{"/listing/", FailureMode::ServerError}},
         false,
         {fallbackLine}},
        {"the listing resets the connection",
         original.listingCookie,
         {{"/listing/", FailureMode::Reset}},
         false,
         {fallbackLine}},
        {"both pages missing",
         original.listingCookie,
         {{"/listing/", FailureMode::NotFound}, {"/fallback/", FailureMode::NotFound}},
         false,
         {}},
        {"nothing listens", original.listingCookie, {}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        portal->clearFailures();
        for (const auto& [prefix, mode] : c.failures) portal->setFailure(prefix, mode);
        s.settings.listingCookie = c.listingCookie;
        s.settings.listingUrl = c.deadSites ? "http://127.0.0.1:1/" : original.listingUrl;
        s.settings.fallbackListUrl = c.deadSites ? "http://127.0.0.1:1/" : original.fallbackListUrl;
        const size_t fallbackRequests = requestsTo("/fallback/").size();

        pressEpisode(p, 2);
        PlayWindow* w = waitForPlayWindow(p);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(s.interfaceLines, c.lines);
        EXPECT_EQ(comboItems(*w->播放接口组合框), expectedItems(c.lines.size()));
        EXPECT_EQ(w->播放链接框->address(), original.builtInInterface + episode(2));
        if (!c.deadSites) {
            EXPECT_EQ(requestsTo("/fallback/").size(), fallbackRequests + 1);
        }

        if (!c.lines.empty()) {
            w->播放接口组合框->userSelect(2);
            EXPECT_EQ(w->播放链接框->address(), c.lines.back() + episode(2));
        }
        ASSERT_TRUE(closePlayWindow(p));
    }
}

}  // namespace
}  // namespace kestrel::test
