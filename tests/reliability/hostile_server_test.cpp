// Each step of the road from the grid to a playing video, against a portal that fails at that
// step in every way it can: the program ends the step with the empty grid, list or label (or the
// message) that the step states, keeps painting meanwhile and keeps working for the next command.
// A server that never answers is left to the shut-down tests: only closing ends those waits.
#include <gtest/gtest.h>

#include "lookup/title_lookup.h"
#include "sample-portal/pages.h"
#include "tests/reliability/reliability_fixture.h"
#include "tests/support/typing_probe.h"
#include "ui/controls.h"
#include "ui/icon_list_box.h"
#include "ui/ui_thread.h"

namespace kestrel::test {
namespace {

const std::string kListPrefix = "/dianshi/list.php";

std::vector<std::string> gbkTitles(const std::vector<const PortalTitle*>& page) {
    std::vector<std::string> out;
    for (const PortalTitle* t : page) out.push_back(gbk(t->title));
    return out;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string posterTarget(const std::string& base, const PortalTitle& t) {
    return posterUrl(base, t).substr(base.size());
}

// Failure modes that leave a page the program can still read in full.
bool pageSurvives(FailureMode mode) {
    return mode == FailureMode::SlowDrip || mode == FailureMode::InvalidUtf8;
}

// What the control that shows a page says when the page fails in this way: a status of 400 and
// above, or an exchange broken off; empty when an answer came that the page's cut reads as
// nothing (the control then stays as the load left it).
std::string failureWordsFor(FailureMode mode, const std::string& base) {
    const std::string server = base.substr(std::string("http://").size());
    switch (mode) {
        case FailureMode::ServerError:
            return gbk("服务器错误 500");
        case FailureMode::NotFound:
            return gbk("服务器错误 404");
        case FailureMode::Reset:
        case FailureMode::HugeBody:
            return gbk("载入失败 ") + server;
        case FailureMode::NoAnswer:
            return gbk("连接超时 ") + server;
        default:
            return {};
    }
}

// The progress label has room for two short lines: the words break at their first space.
std::string inProgressLabel(std::string words) {
    const std::size_t space = words.find(' ');
    if (space != std::string::npos) words.replace(space, 1, "\r\n");
    return words;
}

// Every way an answer can go wrong short of never coming.
const FailureMode kAnsweringFaults[] = {
    FailureMode::SlowDrip,    FailureMode::Reset,    FailureMode::ServerError,
    FailureMode::NotFound,    FailureMode::HugeBody, FailureMode::Garbage,
    FailureMode::InvalidUtf8, FailureMode::Empty,    FailureMode::NoMarkers,
    FailureMode::ManyTitles,
};

TEST_F(ReliabilityTest, ListPageFaultsEndInAnIdleGridOfWhatThePageStillHolds) {
    startProgram();
    ASSERT_TRUE(waitForGrid());
    const auto page = titlesOnPage("dianshi", 1);
    const std::vector<std::string> titles = gbkTitles(page);
    ASSERT_EQ(gridTitles(), titles);
    UiProbe probe(&window());

    for (FailureMode mode : kAnsweringFaults) {
        if (mode == FailureMode::ManyTitles) continue;  // a test of its own below
        SCOPED_TRACE(std::string(failureModeName(mode)));
        portal->setFailure(kListPrefix, mode);
        portal->clearRequestLog();
        const int waitedBefore = probe.ticksWhileWaiting();
        // The user types into the search box meanwhile: it shows at once, whatever the page.
        TypingProbe typing(*window().搜索框);
        pressCategory("dianshi");
        // The click returns once the page has come or failed. A huge body may be refused as
        // soon as its length is announced, so only the drip makes a wait that must paint.
        if (mode == FailureMode::SlowDrip) {
            EXPECT_GT(probe.ticksWhileWaiting(), waitedBefore) << "the window froze meanwhile";
        }
        ASSERT_TRUE(waitForGrid());
        EXPECT_TRUE(typing.showedWithin(kTypingShows)) << typing.worstDelay().count() << " ms";
        EXPECT_EQ(state().pageNumber, 1);
        // A page that failed says why in the progress label, in place of the grid.
        const std::string words = failureWordsFor(mode, portal->baseUrl());
        EXPECT_EQ(window().图片列表->shown(), words.empty());
        EXPECT_EQ(window().标签EX1->shown(), !words.empty());
        if (!words.empty()) {
            EXPECT_EQ(window().标签EX1->caption(), inProgressLabel(words));
        }
        EXPECT_FALSE(window().图片框EX1->shown());
        if (mode == FailureMode::SlowDrip) {
            EXPECT_EQ(gridTitles(), titles);
            EXPECT_EQ(gridPictures(), std::vector<bool>(titles.size(), true));
        } else if (mode == FailureMode::InvalidUtf8) {
            // The malformed bytes sit in front of every title; each title still follows them.
            const auto shown = gridTitles();
            ASSERT_EQ(shown.size(), titles.size());
            for (size_t i = 0; i < shown.size(); ++i) {
                EXPECT_TRUE(endsWith(shown[i], titles[i])) << "item " << i + 1;
                EXPECT_NE(shown[i], titles[i]) << "item " << i + 1;
            }
            EXPECT_EQ(gridPictures(), std::vector<bool>(titles.size(), true));
        } else {
            EXPECT_TRUE(gridTitles().empty());
            EXPECT_TRUE(state().listBlockHtml.empty());
            EXPECT_TRUE(requestsTo("/poster/").empty());
        }
    }
    EXPECT_TRUE(dialogs->messages().empty());

    portal->clearFailures();
    pressCategory("dianshi");
    ASSERT_TRUE(waitForGrid());
    EXPECT_EQ(gridTitles(), titles);
    EXPECT_TRUE(window().图片列表->shown());
    EXPECT_FALSE(window().标签EX1->shown());
}

// A list block of 10,000 titles: the grid takes them all, counts them in its progress label
// and is replaced whole by the next page. Posters answer 404 so that the run stays short.
TEST_F(ReliabilityTest, TenThousandTitlesFillTheGridAndTheNextPageReplacesThem) {
    portal->setFailure(kListPrefix, FailureMode::ManyTitles);
    portal->setFailure("/poster/", FailureMode::NotFound);
    startProgram();
    ASSERT_TRUE(waitForGrid(std::chrono::seconds(120)));

    std::vector<const PortalTitle*> pool;
    for (const PortalTitle& t : portalTitles()) {
        if (t.category == "dianshi") pool.push_back(&t);
    }
    const auto shown = gridTitles();
    ASSERT_EQ(shown.size(), 10000u);
    for (size_t i : {size_t{0}, pool.size(), size_t{9999}}) {
        EXPECT_EQ(shown[i], gbk(pool[i % pool.size()]->title)) << "item " << i + 1;
    }
    EXPECT_EQ(window().标签EX1->caption(),
              gbk("当前资源共 ") + "10000" + gbk(" 个\r\n已经载入 ") + "10000" + gbk(" 个"));
    EXPECT_EQ(requestsTo("/poster/").size(), 10000u);
    EXPECT_TRUE(window().图片列表->shown());

    portal->clearFailures();
    pressCategory("dianying");
    ASSERT_TRUE(waitForGrid());
    EXPECT_EQ(gridTitles(), gbkTitles(titlesOnPage("dianying", 1)));
    EXPECT_TRUE(dialogs->messages().empty());
}

// A zero byte ends a page where it stands: cut inside the list block the footer marker is lost
// and the grid stays empty; cut just after the footer the block is whole.
TEST_F(ReliabilityTest, AZeroByteInTheListPageEndsThePageThere) {
    struct Case {
        const char* marker;
        int occurrence;
        bool gridFilled;
    };
    const Case cases[] = {
        {"<li", 3, false},
        {"<div class=\"eb-foot \">", 1, true},
    };
    startProgram();
    ASSERT_TRUE(waitForGrid());
    const std::vector<std::string> titles = gbkTitles(titlesOnPage("dianshi", 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.marker));
        ZeroByteRelay relay(portal->baseUrl(), c.marker, c.occurrence);
        const std::string base = relay.start();
        ASSERT_FALSE(base.empty());
        state().settings.catalogueServerBase = base;
        pressCategory("dianshi");
        ASSERT_TRUE(waitForGrid());
        EXPECT_EQ(gridTitles(), c.gridFilled ? titles : std::vector<std::string>{});
        state().settings.catalogueServerBase = portal->baseUrl();
    }
    EXPECT_TRUE(dialogs->messages().empty());
}

// One poster fails: its grid item and the details poster of its title show no picture, while
// the title, the other posters, the synopsis and the episodes are all there.
TEST_F(ReliabilityTest, PosterFaultsLeaveOnlyThatPictureOut) {
    startProgram();
    ASSERT_TRUE(waitForGrid());
    const auto page = titlesOnPage("dianshi", 1);
    const PortalTitle& chosen = *page[1];
    const std::string target = posterTarget(portal->baseUrl(), chosen);

    // The lookup as it goes with a sound poster, to compare with.
    pressPoster(2);
    ASSERT_TRUE(waitForDetails());
    const std::string synopsis = window().剧情标签->caption();
    ASSERT_FALSE(synopsis.empty());
    ASSERT_TRUE(window().剧情海报->hasPicture());
    ASSERT_EQ(window().剧集列表->itemCount(), chosen.expectedEpisodes());

    for (FailureMode mode : kAnsweringFaults) {
        SCOPED_TRACE(std::string(failureModeName(mode)));
        portal->setFailure(target, mode);
        pressCategory("dianshi");
        ASSERT_TRUE(waitForGrid());
        std::vector<bool> pictures(page.size(), true);
        pictures[1] = pageSurvives(mode);
        EXPECT_EQ(gridTitles(), gbkTitles(page));
        EXPECT_EQ(gridPictures(), pictures);

        TypingProbe typing(*window().搜索框);
        pressPoster(2);
        ASSERT_TRUE(waitForDetails());
        EXPECT_TRUE(typing.showedWithin(kTypingShows)) << typing.worstDelay().count() << " ms";
        EXPECT_EQ(window().剧情海报->hasPicture(), pageSurvives(mode));
        EXPECT_EQ(window().剧情标签->caption(), synopsis);
        EXPECT_EQ(window().剧集列表->itemCount(), chosen.expectedEpisodes());
        portal->clearFailures();
    }
    EXPECT_TRUE(dialogs->messages().empty());
}

// The search page in the hidden browser: a page without the result block, or one past the
// browser's bound, tells the user that nothing was found and starts no builder; a slow or
// slightly broken page still gives the title.
TEST_F(ReliabilityTest, SearchPageFaultsSayNothingWasFoundOrStillFindTheTitle) {
    startProgram();
    ASSERT_TRUE(waitForGrid());
    const PortalTitle& chosen = *titlesOnPage("dianshi", 1)[0];
    pressPoster(1);
    ASSERT_TRUE(waitForDetails());
    const std::string synopsis = window().剧情标签->caption();
    const std::vector<std::string> episodes = episodeAddresses();
    ASSERT_EQ(static_cast<int>(episodes.size()), chosen.expectedEpisodes());

    for (FailureMode mode : kAnsweringFaults) {
        // 100 MB of markup runs past the hidden browser's bound on the search page, which ends
        // the lookup as one that found nothing.
        SCOPED_TRACE(std::string(failureModeName(mode)));
        window().goBack();
        portal->setFailure("/index.php", mode);
        portal->clearRequestLog();
        dialogs->clear();
        TypingProbe typing(*window().搜索框);
        pressPoster(1);
        if (pageSurvives(mode)) {
            ASSERT_TRUE(waitForDetails());
            EXPECT_TRUE(typing.showedWithin(kTypingShows)) << typing.worstDelay().count() << " ms";
            EXPECT_EQ(window().剧情标签->caption(), synopsis);
            EXPECT_TRUE(window().剧情海报->hasPicture());
            EXPECT_EQ(episodeAddresses(), episodes);
            EXPECT_TRUE(dialogs->messages().empty());
        } else {
            ASSERT_TRUE(waitUntil(
                "the message box", [&] { return !dialogs->requests().empty(); },
                std::chrono::seconds(60)));
            EXPECT_TRUE(typing.showedWithin(kTypingShows)) << typing.worstDelay().count() << " ms";
            ASSERT_TRUE(waitForIdleWorkers());  // a second message would have come by now
            const auto shown = dialogs->requests();
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, gbk("对不起，没有搜索到你想要的资源"));
            EXPECT_EQ(shown[0].caption, gbk("提示"));
            EXPECT_EQ(shown[0].icon, MessageIcon::Information);
            EXPECT_TRUE(requestsTo("/title/").empty());
            EXPECT_TRUE(state().detailsReady);
            EXPECT_EQ(window().剧集列表->itemCount(), 0);
            EXPECT_TRUE(window().剧情标签->caption().empty());
        }
        portal->clearFailures();
    }
}

// The synopsis is the search page fetched a second time, beside the poster, after the browser
// has shown it: a failure of that fetch alone puts its words in the label (or leaves it empty
// when a page came without the synopsis) and everything else in place. The portal answers
// slowly and decides each fault when it answers, so the fault can be switched on once the second
// fetch has arrived, after the browser's own answer. A fetch that gets no answer at all ends at
// the synopsis's time bound.
TEST_F(ReliabilityTest, SynopsisFetchFaultsAreNamedInTheLabel) {
    startProgram(Edition::V14, SearchPageBounds{.synopsisTime = std::chrono::seconds(4)});
    ASSERT_TRUE(waitForGrid());
    const PortalTitle& chosen = *titlesOnPage("dianshi", 1)[2];
    pressPoster(3);
    ASSERT_TRUE(waitForDetails());
    const std::string synopsis = window().剧情标签->caption();
    ASSERT_FALSE(synopsis.empty());

    std::vector<FailureMode> modes(std::begin(kAnsweringFaults), std::end(kAnsweringFaults));
    modes.push_back(FailureMode::NoAnswer);
    for (FailureMode mode : modes) {
        SCOPED_TRACE(std::string(failureModeName(mode)));
        portal->clearFailures();
        window().goBack();
        portal->clearRequestLog();
        portal->setLatencyMs(300);
        UiProbe probe(&window());
        probe.then([&] { return requestsTo("/index.php").size() == 2; },
                   [&] { portal->setFailure("/index.php", mode); });
        TypingProbe typing(*window().搜索框);
        pressPoster(3);
        ASSERT_TRUE(waitForDetails());
        EXPECT_TRUE(typing.showedWithin(kTypingShows)) << typing.worstDelay().count() << " ms";
        ASSERT_TRUE(waitUntil("both search requests",
                              [&] { return requestsTo("/index.php").size() == 2; }));
        ASSERT_TRUE(waitUntil("every typing probe to run", [&] { return probe.allRan(); }));
        // The fault is decided when the answer is due; the fetch's worker ends with it.
        ASSERT_TRUE(waitForIdleWorkers());
        portal->setLatencyMs(0);
        EXPECT_EQ(window().剧情标签->caption(),
                  pageSurvives(mode) ? synopsis : failureWordsFor(mode, portal->baseUrl()));
        EXPECT_TRUE(window().剧情海报->hasPicture());
        EXPECT_EQ(window().剧集列表->itemCount(), chosen.expectedEpisodes());
    }
    EXPECT_TRUE(dialogs->messages().empty());
}

// The title page, fetched by the episode builders on their workers: when it fails every chain
// still ends, with the list it could make (a film keeps its one item without an address) and
// the failure named where "全部剧集" would stand.
TEST_F(ReliabilityTest, TitlePageFaultsEndTheChainWithWhatItCouldList) {
    startProgram();
    ASSERT_TRUE(waitForGrid());
    for (const char* category : {"dianshi", "dianying"}) {
        const bool film = std::string(category) == "dianying";
        pressCategory(category);
        ASSERT_TRUE(waitForGrid());
        const PortalTitle& chosen = *titlesOnPage(category, 1)[0];
        pressPoster(1);
        ASSERT_TRUE(waitForDetails());
        const std::vector<std::string> episodes = episodeAddresses();
        ASSERT_EQ(static_cast<int>(episodes.size()), chosen.expectedEpisodes());

        for (FailureMode mode : kAnsweringFaults) {
            SCOPED_TRACE(std::string(category) + " " + std::string(failureModeName(mode)));
            window().goBack();
            portal->setFailure("/title/", mode);
            TypingProbe typing(*window().搜索框);
            pressPoster(1);
            ASSERT_TRUE(waitForDetails());
            EXPECT_TRUE(typing.showedWithin(kTypingShows)) << typing.worstDelay().count() << " ms";
            const std::vector<std::string> failed =
                film ? std::vector<std::string>{""} : std::vector<std::string>{};
            EXPECT_EQ(episodeAddresses(), pageSurvives(mode) ? episodes : failed);
            // A title page that failed is named in the group's caption.
            const std::string words = failureWordsFor(mode, portal->baseUrl());
            EXPECT_EQ(window().剧集分组框->titleText(),
                      words.empty() ? kAllEpisodesCaption : words);
            EXPECT_TRUE(window().返回按钮->shown());
            // The rest of the details come from other pages.
            EXPECT_TRUE(window().剧情海报->hasPicture());
            EXPECT_FALSE(window().剧情标签->caption().empty());
            portal->clearFailures();
        }
        window().goBack();
    }
    EXPECT_TRUE(dialogs->messages().empty());
}

// A title looked up again while the poster of its search result arrives slowly: the engine has
// been seen to drop the answer of the first script run on the freshly loaded result page, which
// once read as "no result".
TEST_F(ReliabilityTest, ASlowPosterInTheSearchResultStillFindsTheTitle) {
    startProgram();
    ASSERT_TRUE(waitForGrid());
    const PortalTitle& chosen = *titlesOnPage("dianshi", 1)[1];
    pressPoster(2);
    ASSERT_TRUE(waitForDetails());
    portal->setFailure(posterTarget(portal->baseUrl(), chosen), FailureMode::SlowDrip);
    pressCategory("dianshi");
    ASSERT_TRUE(waitForGrid());
    TypingProbe typing(*window().搜索框);
    pressPoster(2);
    ASSERT_TRUE(waitForDetails());
    EXPECT_TRUE(typing.showedWithin(kTypingShows)) << typing.worstDelay().count() << " ms";
    EXPECT_EQ(window().剧集列表->itemCount(), chosen.expectedEpisodes());
    EXPECT_TRUE(window().剧情海报->hasPicture());
    EXPECT_TRUE(dialogs->messages().empty());
}

class PlayLineFaults : public ReliabilityTest {
  protected:
    // The publisher's page is small: a finer drip keeps its wait long enough to see painting.
    PlayLineFaults() { portalOptions.dripBytes = 128; }

    // The grid, the first title's details and its first episode in the play window; returns the
    // play lines and combo texts of a sound publisher page.
    void openFirstEpisode() {
        startProgram();
        ASSERT_TRUE(waitForGrid());
        pressPoster(1);
        ASSERT_TRUE(waitForDetails());
        pressEpisode(1);
        ASSERT_NE(waitForPlayWindow(), nullptr);
        lines = state().interfaceLines;
        combo = comboTexts(*program().playWindow()->播放接口组合框);
        ASSERT_FALSE(lines.empty());
        ASSERT_TRUE(closePlayWindow());
    }

    PlayWindow* reopen() {
        pressEpisode(1);
        return waitForPlayWindow();
    }

    TextList lines;
    std::vector<std::string> combo;
};

// The publisher's page of play lines: when it fails the play window opens with no line and
// says so in its browser; a slow or slightly broken page gives every line.
TEST_F(PlayLineFaults, PublisherPageFaultsOpenTheWindowWithoutLines) {
    openFirstEpisode();
    UiProbe probe(&window());
    for (FailureMode mode : kAnsweringFaults) {
        SCOPED_TRACE(std::string(failureModeName(mode)));
        portal->setFailure("/publisher/", mode);
        const int waitedBefore = probe.ticksWhileWaiting();
        PlayWindow* w = reopen();
        ASSERT_NE(w, nullptr);
        if (mode == FailureMode::SlowDrip) {
            EXPECT_GT(probe.ticksWhileWaiting(), waitedBefore) << "the window froze meanwhile";
        }
        if (pageSurvives(mode)) {
            EXPECT_EQ(state().interfaceLines, lines);
            EXPECT_EQ(comboTexts(*w->播放接口组合框), combo);
            EXPECT_EQ(w->播放链接框->address(), lines[0] + state().videoLink);
        } else {
            EXPECT_TRUE(state().interfaceLines.empty());
            EXPECT_EQ(w->播放接口组合框->itemCount(), 0);
            EXPECT_EQ(w->播放链接框->address().rfind("data:text/html", 0), 0u);
        }
        ASSERT_TRUE(closePlayWindow());
        portal->clearFailures();
    }
    EXPECT_TRUE(dialogs->messages().empty());
}

// A zero byte after the second option tag: the page ends there, so only the first two lines.
TEST_F(PlayLineFaults, AZeroByteInThePublisherPageKeepsTheLinesBeforeIt) {
    openFirstEpisode();
    ASSERT_GE(lines.size(), 3u);
    ZeroByteRelay relay(portal->baseUrl(), "</option>", 2);
    const std::string base = relay.start();
    ASSERT_FALSE(base.empty());
    state().settings.publisherSiteUrl = base + "/publisher/";
    PlayWindow* w = reopen();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(state().interfaceLines, TextList(lines.begin(), lines.begin() + 2));
    EXPECT_EQ(comboTexts(*w->播放接口组合框),
              std::vector<std::string>(combo.begin(), combo.begin() + 2));
    ASSERT_TRUE(closePlayWindow());
}

// The parsing page belongs to an outside site: whatever it does, the program plays through the
// line it chose and can switch lines.
TEST_F(PlayLineFaults, ParsingPageFaultsLeaveTheLinesWorking) {
    openFirstEpisode();
    ASSERT_GE(lines.size(), 2u);
    const FailureMode modes[] = {FailureMode::NoAnswer, FailureMode::Reset,
                                 FailureMode::Garbage,  FailureMode::Empty,
                                 FailureMode::SlowDrip, FailureMode::ServerError};
    for (FailureMode mode : modes) {
        SCOPED_TRACE(std::string(failureModeName(mode)));
        portal->setFailure("/parse/", mode);
        PlayWindow* w = reopen();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(state().interfaceLines, lines);
        // The first line stays the one played; the browser shows it, or the notice once the
        // line check has found it dead.
        EXPECT_EQ(state().playUrl, lines[0] + state().videoLink);
        pumpFor(std::chrono::milliseconds(300));
        w->播放接口组合框->userSelect(2);
        flushUiUpdates();
        EXPECT_EQ(state().playUrl, lines[1] + state().videoLink);
        EXPECT_EQ(w->播放链接框->address(), state().playUrl);
        ASSERT_TRUE(closePlayWindow());
        portal->clearFailures();
    }
    EXPECT_TRUE(dialogs->messages().empty());
}

// Edition 1.3 asks a listing site first and a fallback page second; when both fail the window
// keeps its built-in line and plays through it.
TEST_F(ReliabilityTest, Edition13FallsBackAndEndsOnItsBuiltInLine) {
    struct Case {
        FailureMode listing;
        FailureMode fallback;
        bool listingLines;
        bool fallbackLines;
    };
    const Case cases[] = {
        {FailureMode::None, FailureMode::Reset, true, false},
        {FailureMode::Reset, FailureMode::None, false, true},
        {FailureMode::HugeBody, FailureMode::SlowDrip, false, true},
        {FailureMode::Garbage, FailureMode::NoMarkers, false, false},
        {FailureMode::ServerError, FailureMode::Empty, false, false},
    };
    startProgram(Edition::V13);
    ASSERT_TRUE(waitForGrid());
    pressPoster(1);
    ASSERT_TRUE(waitForDetails());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(failureModeName(c.listing)) + " / " +
                     std::string(failureModeName(c.fallback)));
        portal->setFailure("/listing/", c.listing);
        portal->setFailure("/fallback/", c.fallback);
        portal->clearRequestLog();
        pressEpisode(1);
        PlayWindow* w = waitForPlayWindow();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(requestsTo("/fallback/").size(), c.listingLines ? 0u : 1u);
        const bool anyLine = c.listingLines || c.fallbackLines;
        EXPECT_EQ(state().interfaceLines.empty(), !anyLine);
        EXPECT_EQ(w->播放接口组合框->itemCount(),
                  1 + static_cast<int>(state().interfaceLines.size()));
        EXPECT_EQ(w->播放接口组合框->currentSelection(), 1);
        EXPECT_EQ(w->播放链接框->address(),
                  program().settings().builtInInterface + state().videoLink);
        ASSERT_TRUE(closePlayWindow());
        portal->clearFailures();
    }
    EXPECT_TRUE(dialogs->messages().empty());
}

}  // namespace
}  // namespace kestrel::test
