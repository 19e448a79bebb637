// The sample portal's advertisement-heavy parsing page in the play browser, with blocking on
// (EasyList, EasyPrivacy and a list naming the page's advertisement host) and off, in turns in
// one run: the requests made, the bytes the advertisement host sent, and the time from the
// episode's press to the player's first frame (the episode's video element playing).
//
//   ad_page_bench [--runs N]
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/portal_start.h"
#include "playback/install.h"
#include "sample-portal/ad_pages.h"
#include "sample-portal/portal.h"
#include "tests/playback/play_window_driver.h"
#include "tests/support/e2e_fixture.h"

namespace {

using namespace kestrel;
using namespace kestrel::test;

struct Run {
    double firstFrameMs = -1;
    double inPageMs = -1;  // from the page's navigation start, as the page's clock says
    size_t requests = 0;
    long long adBytes = 0;
};

Run once(SamplePortal& portal, const std::string& list, bool blocking) {
    Settings s = portalSettings(portal.baseUrl());
    s.publisherSiteUrl = portal.baseUrl() + "/heavy/publisher/";
    s.probePlayLines = false;
    s.adBlock = blocking;
    s.filterLists = {list};
    Program program(s);
    installPlayback(program);
    program.showMainWindow();
    fillEpisodes(program, {{"1", portal.baseUrl() + "/video/1/1.html"}});
    // The lists are read once the engine starts; a user opens the play window later than that.
    program.adBlock().engine();
    portal.clearRequestLog();
    portal.adHost().clearRequestLog();
    Run r;
    const auto t0 = std::chrono::steady_clock::now();
    pressEpisode(program, 1);
    PlayWindow* w = waitForPlayWindow(program);
    if (w != nullptr &&
        waitUntil(
            "the first frame",
            [&] { return pageValue(*w->播放链接框, "String(window.kPlaying === true)") == "true"; },
            std::chrono::seconds(30))) {
        r.firstFrameMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        r.inPageMs = std::atof(pageValue(*w->播放链接框, "String(window.kPlayingAt)").c_str());
    }
    // What the page still asks for after its first frame.
    pumpFor(std::chrono::milliseconds(500));
    r.requests = portal.requestLog().size() + portal.adHost().requestLog().size();
    r.adBytes = portal.adHost().bodyBytes();
    program.shutdown();
    pumpFor(std::chrono::milliseconds(100));
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int runs = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    }
    prepareProcess();
    QApplication app(argc, argv);
    SamplePortal portal;
    if (kestrel::bench::startPortal(portal) == 0) return 1;
    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("ads.txt"));
    QFile f(list);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(
        "||127.0.0.2^$third-party\n@@||127.0.0.2^*/allowed-partner.gif$image\n"
        "127.0.0.1##.portal-sponsor\n");
    f.close();

    // One untimed load, so that the engine has started.
    once(portal, list.toStdString(), true);
    std::vector<double> frame[2], inPage[2], requests[2], bytes[2];
    int failures = 0;
    for (int i = 0; i < runs; ++i) {
        for (bool blocking : {true, false}) {
            const Run r = once(portal, list.toStdString(), blocking);
            if (r.firstFrameMs < 0) ++failures;
            frame[blocking].push_back(r.firstFrameMs);
            inPage[blocking].push_back(r.inPageMs);
            requests[blocking].push_back(static_cast<double>(r.requests));
            bytes[blocking].push_back(static_cast<double>(r.adBytes));
        }
    }
    std::printf("advertisement page in the play browser, %d runs each, in turns\n", runs);
    for (bool blocking : {true, false}) {
        std::printf(
            "  blocking %-3s  press -> first frame median %7.1f ms (in the page, from its "
            "navigation: %6.1f ms)  requests %4.0f  advertisement bytes %8.0f\n",
            blocking ? "on" : "off", median(frame[blocking]), median(inPage[blocking]),
            median(requests[blocking]), median(bytes[blocking]));
    }
    return failures == 0 ? 0 : 1;
}
