// The library as the user meets it, in the program built from its libraries against sample
// portals in this process (the machine may be shared: every pair below is taken interleaved):
//
//   history press          pressing 历史 until the grid shows its first page, with libraries of
//                          0, 1,000 and 100,000 entries (the newest 100 with a real poster); the
//                          first press (which opens the reader) apart from the later ones
//   recording, UI thread   what the play window's line choice spends on the UI thread to record
//                          the watch, beside history off
//   play window opening    from asking the program to open the play window to its first address,
//                          history on beside history off
//   favourites check       30 favourites on 10 portals (3 each) at 50 ms latency, from showing
//                          收藏 to every favourite answered, beside one title page fetched alone
//                          from a fresh portal
//
//   library_views_bench [--runs N]
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/user_library.h"
#include "app/workers.h"
#include "bench/library_file.h"
#include "bench/measure.h"
#include "catalogue/install.h"
#include "catalogue/library_views.h"
#include "lookup/install.h"
#include "net/fetch.h"
#include "playback/install.h"
#include "sample-portal/catalogue.h"
#include "sample-portal/portal.h"
#include "tests/support/e2e_fixture.h"
#include "ui/image_list.h"
#include "ui/ui_thread.h"

namespace {

using Clock = std::chrono::steady_clock;
using kestrel::bench::median;
namespace test = kestrel::test;

double msSince(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// A poster as the library keeps one: a JPEG at grid-cell size.
std::string cellPoster() {
    QImage image(130, 182, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 130, 182);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::darkYellow);
    painter.fillRect(image.rect(), gradient);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("poster"));
    painter.end();
    return kestrel::encodeJpeg(image);
}

struct Running {
    std::unique_ptr<kestrel::Program> program;
    kestrel::LibraryViews* views = nullptr;
};

// The program with every feature on the portal at base, with its library at path, its first
// grid shown and its workers done.
Running startProgram(const std::string& base, const std::string& path, bool history = true) {
    kestrel::Settings settings = test::portalSettings(base);
    settings.libraryPath = path;
    settings.history = history;
    Running r;
    r.program = std::make_unique<kestrel::Program>(settings);
    kestrel::Program& p = *r.program;
    kestrel::installCatalogue(p);
    kestrel::installLookup(p);
    kestrel::installPlayback(p);
    r.views = &kestrel::installLibraryViews(p);
    p.showMainWindow();
    test::waitUntil("the first grid", [&] {
        return p.state().listReady && p.state().detailsReady && runningWorkers(p.state()) == 0;
    });
    return r;
}

// One press of 历史 to its grid shown: the rows are read on the library's thread and fill the
// grid when they come, polled without pauses; the events the fill posted are run too.
double pressHistory(kestrel::Program& p) {
    kestrel::MainWindow& w = p.mainWindow();
    const auto start = Clock::now();
    QTest::mouseClick(w.历史按钮, Qt::LeftButton);
    const auto deadline = start + std::chrono::seconds(30);
    while (!p.state().listReady && Clock::now() < deadline) QCoreApplication::processEvents();
    kestrel::flushUiUpdates();
    QCoreApplication::processEvents();
    return msSince(start);
}

void printRow(const char* what, const std::vector<double>& v, const char* unit = "ms") {
    if (v.empty()) return;
    std::printf("  %-40s median %9.3f %s  min %9.3f  max %9.3f\n", what, median(v), unit,
                *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const kestrel::bench::Arguments args(argc, argv);
    const int runs = args.number("runs", 20, 1);
    kestrel::prepareProcess();
    QApplication app(argc, argv);
    const std::string dir = (std::filesystem::temp_directory_path() /
                             ("kestrel-views-bench-" + std::to_string(getpid())))
                                .string();
    std::filesystem::create_directories(dir);
    int failures = 0;
    {
        kestrel::SamplePortal portal;
        if (portal.start(0) <= 0) return 1;
        const std::string poster = cellPoster();

        std::printf("history press to grid, %d presses each, interleaved:\n", runs);
        const int sizes[] = {0, 1000, 100000};
        std::vector<Running> programs;
        for (int n : sizes) {
            const std::string path = dir + "/history-" + std::to_string(n) + ".sqlite3";
            if (n > 0) kestrel::bench::makeLibraryFile(path, n, poster, 100);
            programs.push_back(startProgram(portal.baseUrl(), path));
        }
        std::vector<double> first[3], later[3];
        for (int i = 0; i < 3; ++i) {
            programs[i].program->mainWindow().hide();
        }
        for (int r = 0; r <= runs; ++r) {
            for (int i = 0; i < 3; ++i) {
                kestrel::Program& p = *programs[i].program;
                p.mainWindow().show();
                const double ms = pressHistory(p);
                (r == 0 ? first[i] : later[i]).push_back(ms);
                const int shown = p.mainWindow().图片列表->itemCount();
                if (shown != std::min(sizes[i], kestrel::kLibraryPageSize)) ++failures;
                p.mainWindow().hide();
            }
        }
        for (int i = 0; i < 3; ++i) {
            char label[64];
            std::snprintf(label, sizeof label, "%d entries, first press", sizes[i]);
            printRow(label, first[i]);
            std::snprintf(label, sizeof label, "%d entries, later presses", sizes[i]);
            printRow(label, later[i]);
        }
        for (auto& r : programs) r.program->shutdown();
        programs.clear();

        std::printf("recording a watch and opening the play window, %d each, interleaved:\n", runs);
        Running on = startProgram(portal.baseUrl(), dir + "/record.sqlite3", true);
        Running off = startProgram(portal.baseUrl(), dir + "/record-off.sqlite3", false);
        std::vector<double> recordOn, recordOff, openOn, openOff;
        // A poster as fetched for the details page: the full picture, not the cell.
        QImage big(600, 840, QImage::Format_RGB32);
        big.fill(Qt::darkGreen);
        const std::string fetched = kestrel::encodeJpeg(big, 90);
        for (int r = 0; r < runs; ++r) {
            for (Running* run : {&on, &off}) {
                kestrel::Program& p = *run->program;
                kestrel::PlayedTitle played;
                played.title.key = {"dianshi", "title " + std::to_string(r)};
                played.title.searchTitle = played.title.key.name;
                played.title.pageAddress = portal.baseUrl() + "/title/ds001.html";
                played.title.poster = fetched;
                played.episodeLabel = "1";
                played.episodeAddress = portal.baseUrl() + "/video/ds001/1.html";
                p.state().library->openedEpisode(played);
                auto start = Clock::now();
                p.state().library->played("line 1", portal.baseUrl() + "/parse/1/?url=");
                (run == &on ? recordOn : recordOff).push_back(msSince(start));
                p.state().library->drain();

                // The play window, from the program's own opening to its first address.
                p.state().videoLink = played.episodeAddress;
                p.state().episodeLabel = played.episodeLabel;
                p.state().library->openedEpisode(played);
                start = Clock::now();
                p.openPlayWindow();
                test::waitUntil("the play window's first address", [&] {
                    return p.playWindow() != nullptr &&
                           !p.playWindow()->播放链接框->address().empty();
                });
                (run == &on ? openOn : openOff).push_back(msSince(start));
                p.playWindow()->close();
                test::waitUntil("the play window gone", [&] { return p.playWindow() == nullptr; });
                p.state().library->drain();
            }
        }
        printRow("recording on the UI thread, history on", recordOn);
        printRow("recording on the UI thread, history off", recordOff);
        printRow("play window opening, history on", openOn);
        printRow("play window opening, history off", openOff);
        on.program->shutdown();
        off.program->shutdown();
    }

    {
        std::printf("favourites check, 30 favourites on 10 portals at 50 ms, %d runs:\n", runs);
        std::vector<double> check, single;
        for (int r = 0; r < runs; ++r) {
            // Fresh portals each run: no connection is kept from the run before.
            kestrel::PortalOptions options;
            options.latencyMs = 50;
            std::vector<std::unique_ptr<kestrel::SamplePortal>> portals;
            for (int n = 0; n < 11; ++n) {
                portals.push_back(std::make_unique<kestrel::SamplePortal>(options));
                if (portals.back()->start(0) <= 0) return 1;
            }
            const std::string path = dir + "/favourites-" + std::to_string(r) + ".sqlite3";
            {
                kestrel::Library library = kestrel::Library::open(path);
                const auto titles = kestrel::titlesOnPage("dianshi", 1);
                for (int f = 0; f < 30; ++f) {
                    kestrel::TitleInfo title;
                    title.key = {"dianshi", titles[static_cast<std::size_t>(f)]->title};
                    title.searchTitle = title.key.name;
                    title.pageAddress = portals[static_cast<std::size_t>(f % 10)]->baseUrl() +
                                        "/title/" + titles[static_cast<std::size_t>(f)]->id +
                                        ".html";
                    library.addFavourite(
                        title, titles[static_cast<std::size_t>(f)]->expectedEpisodes(), f);
                }
            }
            // The single fetch first, on the eleventh portal, which nothing has reached yet.
            const std::string one =
                portals[10]->baseUrl() + "/title/" + kestrel::portalTitles().front().id + ".html";
            auto start = Clock::now();
            kestrel::fetchPageResult(one);
            single.push_back(msSince(start));

            Running run = startProgram(portals[0]->baseUrl(), path);
            kestrel::Program& p = *run.program;
            start = Clock::now();
            QTest::mouseClick(p.mainWindow().收藏按钮, Qt::LeftButton);
            // Polled without the waits' pauses between rounds of events, which would round the
            // end up by tens of milliseconds.
            const auto deadline = start + std::chrono::seconds(60);
            while (run.views->checkMarks.size() < 30 && Clock::now() < deadline) {
                QCoreApplication::processEvents();
                kestrel::flushUiUpdates();
            }
            check.push_back(msSince(start));
            int failed = 0;
            for (const auto& [id, mark] : run.views->checkMarks) failed += mark.empty() ? 0 : 1;
            if (failed > 0) ++failures;
            p.shutdown();
        }
        printRow("check of 30 favourites", check);
        printRow("one title page alone", single);
        if (median(single) > 0) {
            std::printf("  ratio %.2f\n", median(check) / median(single));
        }
    }
    std::filesystem::remove_all(dir);
    if (failures > 0) std::fprintf(stderr, "%d measures went wrong\n", failures);
    return failures == 0 ? 0 : 1;
}
