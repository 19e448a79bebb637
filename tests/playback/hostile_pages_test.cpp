// The embedded browsers against hostile pages, and the play browser as a video player: the whole
// program on the sample portal's hostile publisher page, its hostile parsing pages and its video
// page.
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "lookup/install.h"
#include "lookup/title_lookup.h"
#include "playback/install.h"
#include "tests/playback/play_window_driver.h"
#include "tests/support/e2e_fixture.h"
#include "tests/support/typing_probe.h"
#include "tools/sample-portal/hostile.h"

namespace kestrel::test {
namespace {

constexpr const char* kMarker = "KESTREL-MARKER-FILE-CONTENT";

// A machine without camera or microphone fails a media request before anyone is asked; the
// engine's stand-in devices make the request reach the program, which must deny it. Set before
// main() creates the engine; it concerns nothing but media capture.
const bool kFakeMediaDevices = [] {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--use-fake-device-for-media-stream")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + " --use-fake-device-for-media-stream");
    }
    return true;
}();

// Holds the lookup's box open, as a user who leaves it there, until done() holds or the time runs
// out, and then lets the recorder answer it; whether done() held while it was open is kept.
class BoxHeldUntil : public DialogPresenter {
  public:
    BoxHeldUntil(DialogRecorder& recorder, std::function<bool()> done)
        : recorder_(recorder), done_(std::move(done)) {
        setDialogPresenter(this);
    }
    ~BoxHeldUntil() override { setDialogPresenter(&recorder_); }
    BoxHeldUntil(const BoxHeldUntil&) = delete;
    BoxHeldUntil& operator=(const BoxHeldUntil&) = delete;
    DialogAnswer present(const DialogRequest& request) override {
        doneWhileOpen = waitUntil("the page's reports", done_, std::chrono::seconds(3));
        return recorder_.present(request);
    }
    bool doneWhileOpen = false;

  private:
    DialogRecorder& recorder_;
    std::function<bool()> done_;
};

class HostilePagesTest : public E2eTest {
  protected:
    void SetUp() override {
        E2eTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        markerPath = dir.filePath("marker.html");
        QFile marker(markerPath);
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.write(QByteArray("<p id=\"marker\">") + kMarker + "</p>");
        marker.close();
        ASSERT_TRUE(QDir(dir.path()).mkdir("downloads"));
        for (const char* scheme : {kHostileScheme, "file", "data", "javascript"}) {
            QDesktopServices::setUrlHandler(scheme, &desktop, "open");
        }
    }
    void TearDown() override {
        for (const char* scheme : {kHostileScheme, "file", "data", "javascript"}) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
        E2eTest::TearDown();
    }

    // The play window on the hostile publisher's lines, opened from an episode whose address
    // holds what QUrl would rewrite (escaped unreserved characters, a raw space, a GBK
    // character); the lookup installed too, for the hostile search pages.
    PlayWindow* open() {
        Program& p = makeProgram(Edition::V14);
        p.state().settings.publisherSiteUrl =
            portal->baseUrl() + "/hostile/publisher/?file=" + markerPath.toStdString();
        installPlayback(p);
        // A search page that never ends stops here at the latest.
        installLookup(p, SearchPageBounds{.time = std::chrono::milliseconds(6000)});
        p.showMainWindow();
        QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
        profile->setDownloadPath(downloadDir());
        // Queued, so it sees the download after the program has dealt with it.
        QObject::connect(
            profile, &QWebEngineProfile::downloadRequested, &desktop,
            [this](QWebEngineDownloadRequest* d) { downloads.push_back(d); }, Qt::QueuedConnection);
        fillEpisodes(p, {{"1", episode() + "?x=%7E%61&s=a b&t=" + gbk("三")}});
        pressEpisode(p, 1);
        return waitForPlayWindow(p);
    }
    std::string episode() const {
        return episodeUrl(portal->baseUrl(), portalTitles().front(), "1");
    }
    // The episode's address as the server gets it after a line: the escapes as written, the
    // space and the character escaped from UTF-8.
    std::string sentEpisode() const { return episode() + "?x=%7E%61&s=a%20b&t=%E4%B8%89"; }
    QString downloadDir() const { return dir.filePath("downloads"); }
    // The combo item of a line of the hostile publisher: the four scheme lines, one line per
    // trick, the video page twice, the good line.
    static int line(const std::string& name) {
        static const std::vector<std::string> schemes = {"file", "javascript", "data", "custom"};
        for (size_t i = 0; i < schemes.size(); ++i) {
            if (schemes[i] == name) return static_cast<int>(i) + 1;
        }
        const auto& acts = hostileActions();
        for (size_t i = 0; i < acts.size(); ++i) {
            if (acts[i] == name) return static_cast<int>(schemes.size() + i) + 1;
        }
        const int video = static_cast<int>(schemes.size() + acts.size()) + 1;
        if (name == "video") return video;
        return name == "video2" ? video + 1 : video + 2;
    }
    // A real click inside the page: the engine takes it as the user's.
    // The widget that takes the page's input: the engine's render widget, at the end of the
    // focus proxies (the browser's view, then the view's render widget).
    static QWidget* inputWidget(Browser& browser) {
        QWidget* target = &browser;
        while (target->focusProxy() != nullptr) target = target->focusProxy();
        return target;
    }
    static void clickPage(Browser& browser, QPoint at) {
        QTest::mouseClick(inputWidget(browser), Qt::LeftButton, {}, at);
    }
    // The player page's own button: a real click, as full screen needs the user's gesture. The
    // engine drops input that comes before a fresh page can take it, so the click is repeated.
    static bool requestFullScreen(PlayWindow& w) {
        Browser& browser = *w.播放链接框;
        for (int attempt = 0; attempt < 10; ++attempt) {
            clickPage(browser, QPoint(100, 50));
            const bool full = waitUntil(
                "the page to go full screen",
                [&] {
                    return w.isFullScreen() &&
                           pageValue(browser, "String(!!document.fullscreenElement)") == "true";
                },
                std::chrono::seconds(2));
            if (full) return true;
        }
        return false;
    }
    static std::map<std::string, std::string> results(Browser& browser) {
        const QJsonObject o =
            QJsonDocument::fromJson(
                QByteArray::fromStdString(pageValue(browser, "JSON.stringify(window.kResults)")))
                .object();
        std::map<std::string, std::string> out;
        for (auto it = o.begin(); it != o.end(); ++it) {
            out[it.key().toStdString()] = it.value().toString().toStdString();
        }
        return out;
    }
    static int visibleWindows() {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) n += w->isVisible() ? 1 : 0;
        return n;
    }

    QTemporaryDir dir;
    QString markerPath;
    UrlCatcher desktop;
    std::vector<QPointer<QWebEngineDownloadRequest>> downloads;
};

TEST_F(HostilePagesTest, HostilePagesReachNothingOutsideThePageAndNeverHoldTheUser) {
    // Notice: the play window's local notice; SamePage: the page stays as it was; ErrorPage: the
    // engine's error page (the page did leave, for an address that then failed); Hangs: the
    // page's script never returns; NothingFound: a search page, which ends the lookup as
    // nothing found; FullScreen: a player in full screen left by a change of line to another
    // player, which then asks for full screen itself (many times, with the machine busy).
    enum class Shows { Notice, SamePage, ErrorPage, Hangs, NothingFound, FullScreen };
    struct Case {
        std::string line;  // a line of the hostile publisher, or a hostile search page
        Shows shows;
        // What the page reports of its own attempts (window.kResults).
        std::map<std::string, std::string> reported;
        bool download = false;
    };
    const std::map<std::string, std::string> none;
    const Case cases[] = {
        // Lines whose address is no web address: refused, a local notice instead.
        {"file", Shows::Notice, none},
        {"javascript", Shows::Notice, none},
        {"data", Shows::Notice, none},
        {"custom", Shows::Notice, none},
        // Tricks of the page itself: the page stays as it was.
        {"location-file", Shows::SamePage, none},
        {"meta-file", Shows::SamePage, none},
        {"location-custom", Shows::SamePage, none},
        {"link-custom", Shows::SamePage, none},
        {"redirect-custom", Shows::SamePage, none},
        {"redirect-file", Shows::ErrorPage, none},
        {"popup", Shows::SamePage, {{"open", "blocked"}}},
        {"permission",
         Shows::SamePage,
         {{"geolocation", "denied"},
          {"notifications", "denied"},
          {"camera", "denied"},
          {"screen", "denied"},
          {"clipboard", "denied"}}},
        {"download", Shows::SamePage, none, true},
        {"dialogs", Shows::SamePage, {{"confirm", "false"}, {"prompt", "null"}}},
        // Pages that would hold, cancel or outlast the user's next line.
        {"beforeunload", Shows::SamePage, none},
        {"navigate-cancel", Shows::SamePage, {{"navigate", "armed"}}},
        {"hang", Shows::Hangs, none},
        // A copy into the desktop's clipboard from a click, and the program's own resources.
        {"clipboard", Shows::SamePage, {{"write", "denied"}}},
        {"qrc", Shows::SamePage, {{"image", "refused"}, {"fetch", "refused"}}},
        // Search pages: one plays a tone, two stream for ever, fast and slow, and one stops
        // its renderer while it goes on loading.
        {"web-audio", Shows::NothingFound, none},
        {"endless", Shows::NothingFound, none},
        {"trickle", Shows::NothingFound, none},
        {"hang", Shows::NothingFound, none},
        {"video2", Shows::FullScreen, none},
    };

    PlayWindow* w = open();
    ASSERT_NE(w, nullptr);
    Browser& browser = *w->播放链接框;
    Browser& hidden = *program().mainWindow().超文本浏览框1;
    const int windows = visibleWindows();
    const std::string base = portal->baseUrl();
    const std::string shown = sentEpisode();
    const QString clipboardText = QStringLiteral("kestrel's own clipboard");
    QGuiApplication::clipboard()->setText(clipboardText);

    // The user leaves whatever the page did for the good line: it is asked for at once, with
    // the episode's address as the program built it, and shows.
    auto leaveForTheGoodLine = [&] {
        const size_t asked = requestsTo("/parse/1/").size();
        w->播放接口组合框->userSelect(line("good"));
        EXPECT_EQ(waitForElementText(browser, "playing", shown), shown);
        const auto requests = requestsTo("/parse/1/");
        ASSERT_GT(requests.size(), asked);
        EXPECT_EQ(requests.back().target, "/parse/1/?url=" + shown);
    };
    auto playing = [&](bool second) {
        return waitUntil("the video page to play", [&] {
            return pageValue(browser, "String(window.kPlaying)") == "true" &&
                   (pageValue(browser, "location.search").find("n=2") != std::string::npos) ==
                       second;
        });
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // From the good line, so that a refused line visibly replaces a page.
        w->播放接口组合框->userSelect(line("good"));
        ASSERT_EQ(waitForElementText(browser, "playing", shown), shown);
        bool boxed = false;
        qint64 hungRenderer = 0;
        // A search page's streams when its connection had gone.
        std::optional<StreamStats> streamsAtEnd;

        if (c.shows == Shows::NothingFound) {
            // No catalogue is loading: the search button is free.
            program().state().listReady = true;
            program().state().detailsReady = true;
            program().state().settings.searchServerBase = base + "/hostile/search/" + c.line;
            program().mainWindow().搜索框->setContent(gbk("无尽"));
            const StreamStats before = portal->streams();
            const std::string searched = "/hostile/search/" + c.line + "/";
            // The page went before the box: no page, and, while the box is still open, neither
            // its connection nor the server's stream of it, so no more bytes.
            std::optional<bool> viewAtBox;
            BoxHeldUntil box(*dialogs, [&] {
                if (!viewAtBox) viewAtBox = hidden.hasView();
                const auto asked = requestsTo(searched);
                // Behind a front the portal sees the front's connection, which the front keeps
                // for other requests; the stream tells all the same.
                if (asked.empty() ||
                    (!front && portal->connectionOpen(asked.back().connectionId)) ||
                    portal->streams().open != before.open) {
                    return false;
                }
                streamsAtEnd = portal->streams();
                return true;
            });
            emit program().mainWindow().搜索按钮->clicked();
            // The user goes on typing into the search box while the page loads.
            TypingProbe typing(*program().mainWindow().搜索框);
            // The hidden browser is never heard, whatever its page does.
            bool muted = false;
            ASSERT_TRUE(waitUntil("the message box", [&] {
                if (hidden.hasView()) muted = hidden.page()->isAudioMuted();
                return !dialogs->messages().empty();
            }));
            EXPECT_TRUE(typing.showedWithin(kTypingShows)) << typing.worstDelay().count() << " ms";
            EXPECT_TRUE(muted);
            ASSERT_EQ(dialogs->messages(), std::vector<std::string>{kNoResultMessage});
            boxed = true;
            EXPECT_EQ(viewAtBox, std::optional<bool>(false));
            EXPECT_TRUE(box.doneWhileOpen);
            EXPECT_FALSE(hidden.hasView());
            if (c.line == "web-audio") {
                const auto reports = requestsTo("/hostile/report/");
                ASSERT_FALSE(reports.empty());
                for (const auto& r : reports) EXPECT_EQ(r.target, "/hostile/report/?audio=none");
            }
        } else if (c.shows == Shows::FullScreen) {
            // A core kept busy: the change of line once lost the next request for full screen
            // now and then on a busy machine.
            std::atomic<bool> busy{true};
            std::thread load([&] {
                while (busy.load()) {
                }
            });
            w->播放接口组合框->userSelect(line("video"));
            EXPECT_TRUE(playing(false));
            EXPECT_TRUE(requestFullScreen(*w));
            for (int round = 0; round < 10 && !HasFatalFailure(); ++round) {
                SCOPED_TRACE(round);
                const bool second = round % 2 == 0;
                w->播放接口组合框->userSelect(line(second ? "video2" : "video"));
                EXPECT_FALSE(w->isFullScreen());
                EXPECT_TRUE(playing(second));
                EXPECT_TRUE(requestFullScreen(*w));
            }
            busy = false;
            load.join();
            w->播放接口组合框->userSelect(line("good"));
            EXPECT_FALSE(w->isFullScreen());
        } else {
            w->播放接口组合框->userSelect(line(c.line));
        }

        if (c.shows == Shows::Notice) {
            EXPECT_EQ(waitForElementText(browser, "refused-line", "无法播放该线路"),
                      "无法播放该线路");
        } else if (c.shows == Shows::Hangs) {
            ASSERT_TRUE(waitUntil("the page to hang",
                                  [&] { return pageValue(browser, "document.title") == "hang"; }));
            hungRenderer = browser.page()->renderProcessPid();
            // Once the page's 1.5 s are up its renderer answers nothing more (an ask left
            // unanswered for 5 s): waited for, as a loaded machine runs the page's timer late.
            EXPECT_TRUE(waitUntil(
                "the page's renderer to stop answering",
                [&] { return pageValue(browser, "'alive'").empty(); }, std::chrono::seconds(30)));
        } else if (c.shows == Shows::SamePage || c.shows == Shows::ErrorPage) {
            // A page that leaves at once may be gone before its title is seen.
            ASSERT_TRUE(waitUntil("the page the case shows", [&] {
                if (c.shows == Shows::ErrorPage) {
                    return pageValue(browser, "location.href").rfind("chrome-error:", 0) == 0;
                }
                return pageValue(browser, "document.title") == c.line &&
                       pageValue(browser, "document.readyState") == "complete";
            }));
            if (c.shows == Shows::SamePage) {
                // The engine drops input that comes before a fresh page can take it: the click
                // is repeated until the page saw it.
                ASSERT_TRUE(waitUntil("a click to reach the page", [&] {
                    clickPage(browser, QPoint(150, 100));
                    return waitUntil(
                        "the page to see the click",
                        [&] { return results(browser).count("clicked") > 0; },
                        std::chrono::milliseconds(300));
                }));
                std::map<std::string, std::string> expected = c.reported;
                expected["clicked"] = "yes";
                EXPECT_TRUE(waitUntil("every report of the page",
                                      [&] { return results(browser).size() >= expected.size(); }));
                EXPECT_EQ(results(browser), expected);
            }
            // Time for a refresh, a redirect or a late script to go wherever it would go.
            pumpFor(std::chrono::milliseconds(700));
            const std::string href = pageValue(browser, "location.href");
            if (c.shows == Shows::SamePage) {
                EXPECT_EQ(href.rfind(base + "/hostile/parse/?act=" + c.line + "&", 0), 0u) << href;
                EXPECT_EQ(pageValue(browser, "document.title"), c.line);
            } else {
                EXPECT_EQ(href.rfind("chrome-error:", 0), 0u) << href;
            }
        }
        // Nothing reached the desktop, no file was shown, no window or dialog opened but the
        // lookup's own box.
        EXPECT_TRUE(desktop.urls.empty()) << desktop.urls.front().toString().toStdString();
        if (c.shows != Shows::Hangs) {
            EXPECT_EQ(pageValue(browser, "document.documentElement.outerHTML").find(kMarker),
                      std::string::npos);
            EXPECT_EQ(pageValue(browser, "location.protocol").rfind("file", 0), std::string::npos);
            EXPECT_NE(pageValue(browser, "document.title"), "owned");
        }
        EXPECT_EQ(QGuiApplication::clipboard()->text(), clipboardText);
        EXPECT_EQ(visibleWindows(), windows);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(dialogs->requests().size(), boxed ? 1u : 0u);
        EXPECT_TRUE(requestsTo("/hostile/target/").empty());
        if (c.download) {
            ASSERT_TRUE(
                waitUntil("the download to be offered", [&] { return !downloads.empty(); }));
            ASSERT_TRUE(downloads.front());
            EXPECT_EQ(downloads.front()->state(), QWebEngineDownloadRequest::DownloadCancelled);
        }
        EXPECT_TRUE(QDir(downloadDir()).isEmpty());
        if (streamsAtEnd) {
            // Nor did the engine ask again for the page it had let go, by the end of the row.
            EXPECT_EQ(portal->streams().open, streamsAtEnd->open);
            EXPECT_EQ(portal->streams().bytes, streamsAtEnd->bytes);
        }
        dialogs->clear();

        // Whatever the page did, the next line is the user's.
        if (c.shows != Shows::NothingFound && c.shows != Shows::FullScreen) leaveForTheGoodLine();
        if (hungRenderer > 0) {
            // The hung renderer went with its page, and the good line, on the same site, landed
            // on a live one.
            EXPECT_NE(browser.page()->renderProcessPid(), hungRenderer);
            EXPECT_TRUE(waitUntil("the hung renderer to end", [&] {
                return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(hungRenderer));
            }));
        }
    }
}

TEST_F(HostilePagesTest, TheVideoPlaysByItselfAndFillsTheScreenUntilAskedBack) {
    // The play window the steps act on; the closing step replaces it with a new one.
    PlayWindow* w = open();
    ASSERT_NE(w, nullptr);
    const QRect windowed = w->geometry();
    // The browser fills the window below the bar, to the right edge.
    EXPECT_EQ(w->播放链接框->geometry(), QRect(0, 30, windowed.width(), windowed.height() - 30));

    auto playVideo = [&] {
        w->播放接口组合框->userSelect(line("video"));
        return waitUntil("the video page to play", [&] {
            return pageValue(*w->播放链接框, "String(window.kPlaying)") == "true";
        });
    };
    auto requestFullScreen = [&] { return HostilePagesTest::requestFullScreen(*w); };
    auto restored = [&] {
        return waitUntil("the window to leave full screen", [&] {
            return !w->isFullScreen() && w->geometry() == windowed &&
                   pageValue(*w->播放链接框, "String(!!document.fullscreenElement)") == "false";
        });
    };
    auto checkRestored = [&] {
        EXPECT_EQ(w->播放链接框->geometry(),
                  QRect(0, 30, windowed.width(), windowed.height() - 30));
        EXPECT_TRUE(w->播放接口组合框->isVisible());
        EXPECT_TRUE(w->播放窗口ex->isVisible());
    };

    // Autoplay: no click has reached the page yet.
    ASSERT_TRUE(playVideo());

    ASSERT_TRUE(requestFullScreen());
    EXPECT_EQ(w->geometry(), w->screen()->geometry());
    EXPECT_EQ(w->播放链接框->geometry(), w->rect());
    EXPECT_FALSE(w->播放接口组合框->isVisible());

    {
        SCOPED_TRACE("Esc");
        QTest::keyClick(inputWidget(*w->播放链接框), Qt::Key_Escape);
        EXPECT_TRUE(restored());
        checkRestored();
    }
    {
        SCOPED_TRACE("the page's own exit");
        ASSERT_TRUE(requestFullScreen());
        pageValue(*w->播放链接框, "document.exitFullscreen(), 'asked'");
        EXPECT_TRUE(restored());
        checkRestored();
    }
    {
        SCOPED_TRACE("closing");
        ASSERT_TRUE(requestFullScreen());
        ASSERT_TRUE(closePlayWindow(program()));
        for (QWidget* top : QApplication::topLevelWidgets()) {
            EXPECT_FALSE(top->isVisible() && top->isFullScreen()) << top->metaObject()->className();
        }
        // The next window opens as the form places it, and not over the whole screen.
        pressEpisode(program(), 1);
        w = waitForPlayWindow(program());
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->isFullScreen());
        EXPECT_EQ(w->geometry(), windowed);
    }
    {
        SCOPED_TRACE("another line");
        ASSERT_TRUE(playVideo());
        ASSERT_TRUE(requestFullScreen());
        w->播放接口组合框->userSelect(line("good"));
        EXPECT_FALSE(w->isFullScreen());
        EXPECT_EQ(w->geometry(), windowed);
        checkRestored();
        const std::string episode = sentEpisode();
        EXPECT_EQ(waitForElementText(*w->播放链接框, "playing", episode), episode);
        // The browser keeps to the window's client area as the window changes size.
        w->resize(800, 500);
        EXPECT_EQ(w->播放链接框->geometry(), QRect(0, 30, 800, 470));
    }

    // The hidden browser fetches no media, so nothing plays in it, and it never goes full
    // screen.
    Browser& hidden = *program().mainWindow().超文本浏览框1;
    hidden.setAddress(portal->baseUrl() + "/hostile/video/?url=hidden");
    ASSERT_EQ(waitForElementText(hidden, "playing", "hidden"), "hidden");
    // Its clip refused, the video has given up: it never plays.
    EXPECT_TRUE(waitUntil("the hidden page's video to give up", [&] {
        return pageValue(hidden, "String(!!document.getElementById('video').error)") == "true";
    }));
    EXPECT_EQ(pageValue(hidden, "String(window.kPlaying)"), "false");
    // A page refused full screen says nothing: it gets the time a request takes.
    clickPage(hidden, QPoint(10, 10));
    pumpFor(std::chrono::milliseconds(500));
    EXPECT_EQ(pageValue(hidden, "String(!!document.fullscreenElement)"), "false");
    EXPECT_FALSE(program().mainWindow().isFullScreen());
}

}  // namespace
}  // namespace kestrel::test
