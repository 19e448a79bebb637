// Time from a category click to the filled grid of a 30-title page, at a portal latency of 0 and
// 50 ms, beside the lower bound the network sets in the same run: one latency per response and
// one more per new connection, both counted from the portal's request log. A sampler thread
// records the peak memory of this process and its QtWebEngineProcess children meanwhile.
//
//   catalogue_bench [--runs N]
#include <unistd.h>

#include <QApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/program.h"
#include "bench/process_memory.h"
#include "catalogue/install.h"
#include "sample-portal/catalogue.h"
#include "sample-portal/portal.h"
#include "ui/ui_thread.h"

namespace {

using Clock = std::chrono::steady_clock;

bool waitForGrid(kestrel::Program& program, std::chrono::seconds timeout) {
    kestrel::AppState& state = program.state();
    const auto deadline = Clock::now() + timeout;
    while (!(state.listReady && state.detailsReady && kestrel::runningWorkers(state) == 0)) {
        if (Clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::usleep(200);
    }
    kestrel::flushUiUpdates();
    return true;
}

struct Run {
    double ms = 0;
    double boundMs = 0;
    size_t responses = 0;
    size_t newConnections = 0;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    kestrel::prepareProcess();
    QApplication app(argc, argv);

    kestrel::bench::MemorySampler sampler(getpid());
    kestrel::SamplePortal portal;
    if (portal.start(0) <= 0) {
        std::fprintf(stderr, "the sample portal did not start\n");
        return 1;
    }
    kestrel::Settings settings = kestrel::defaultSettings(kestrel::Edition::V14);
    settings.catalogueServerBase = portal.baseUrl();
    settings.searchServerBase = portal.baseUrl();
    settings.publisherSiteUrl = portal.baseUrl() + "/publisher/";

    int status = 0;
    {
        kestrel::Program program(settings);
        kestrel::installCatalogue(program);
        program.showMainWindow();
        if (!waitForGrid(program, std::chrono::seconds(60))) {
            std::fprintf(stderr, "the start-up load did not finish\n");
            return 1;
        }
        kestrel::MainWindow& w = program.mainWindow();
        int maxConnection = 0;
        for (auto& r : portal.requestLog()) maxConnection = std::max(maxConnection, r.connectionId);

        std::printf("category click to filled grid, %d titles per page, %d runs per latency\n",
                    kestrel::kTitlesPerPage, runs);
        for (int latency : {0, 50}) {
            portal.setLatencyMs(latency);
            std::vector<double> times;
            std::vector<double> ratios;
            Run last;
            for (int i = 0; i < runs; ++i) {
                portal.clearRequestLog();
                kestrel::Button* button = i % 2 == 0 ? w.电影按钮 : w.电视剧按钮;
                const auto start = Clock::now();
                button->click();
                if (!waitForGrid(program, std::chrono::seconds(120))) {
                    std::fprintf(stderr, "a load did not finish\n");
                    return 1;
                }
                const auto end = Clock::now();
                Run run;
                run.ms = std::chrono::duration<double, std::milli>(end - start).count();
                const auto log = portal.requestLog();
                std::set<int> fresh;
                for (auto& r : log) {
                    if (r.connectionId > maxConnection) fresh.insert(r.connectionId);
                    maxConnection = std::max(maxConnection, r.connectionId);
                }
                run.responses = log.size();
                run.newConnections = fresh.size();
                run.boundMs = double(latency) * double(run.responses + run.newConnections);
                if (w.图片列表->itemCount() != kestrel::kTitlesPerPage) {
                    std::fprintf(stderr, "the grid holds %d items\n", w.图片列表->itemCount());
                    status = 1;
                }
                times.push_back(run.ms);
                if (run.boundMs > 0) ratios.push_back(run.ms / run.boundMs);
                last = run;
            }
            const double med = median(times);
            std::printf(
                "latency %2d ms: median %8.1f ms, min %8.1f ms, max %8.1f ms | lower bound %6.0f "
                "ms "
                "(%zu responses + %zu new connections)",
                latency, med, *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()), last.boundMs, last.responses,
                last.newConnections);
            if (!ratios.empty()) std::printf(" | median / bound %.3f", median(ratios));
            std::printf("\n");
        }
        program.shutdown();
    }
    QCoreApplication::processEvents();
    const kestrel::bench::Memory peak = sampler.peak();
    std::printf(
        "peak memory of the program and its browser processes: PSS %.1f MB, RSS %.1f MB "
        "(%d processes)\n",
        peak.pssKb / 1024.0, peak.rssKb / 1024.0, peak.processes);
    return status;
}
