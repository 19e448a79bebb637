// Peak memory of the program while its start-up grid fills with 30 posters of 4000 x 6000
// pixels, beside the same grid with its 30 posters at their normal 130 x 182. Every load runs in
// a fresh process of this program, so that each peak is its own; the portal stays in this
// process, which is not measured, and draws every giant poster before the first measurement.
//
//   poster_memory_bench [--runs N]
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/workers.h"
#include "bench/child_process.h"
#include "bench/measure.h"
#include "bench/portal_start.h"
#include "bench/process_memory.h"
#include "catalogue/install.h"
#include "net/fetch.h"
#include "sample-portal/catalogue.h"
#include "sample-portal/pages.h"
#include "sample-portal/portal.h"
#include "tests/support/e2e_fixture.h"
#include "ui/ui_thread.h"

namespace {

using kestrel::bench::median;
using kestrel::bench::Memory;

// One load in this process: prints "tree-pss tree-rss processes program-rss" in kB.
int measureOneLoad(int argc, char** argv, const std::string& base) {
    kestrel::prepareProcess();
    QApplication app(argc, argv);
    kestrel::bench::MemorySampler sampler(getpid());
    bool filled = false;
    {
        kestrel::Program program(kestrel::test::portalSettings(base));
        kestrel::installCatalogue(program);
        program.showMainWindow();
        kestrel::AppState& state = program.state();
        filled = kestrel::test::waitUntil(
            "the poster grid and its workers",
            [&] {
                return state.listReady && state.detailsReady && kestrel::runningWorkers(state) == 0;
            },
            std::chrono::seconds(120));
        kestrel::flushUiUpdates();
        // The grid painted and settled.
        kestrel::test::pumpFor(std::chrono::milliseconds(500));
        filled = filled && program.mainWindow().图片列表->itemCount() == kestrel::kTitlesPerPage;
        const Memory peak = sampler.peak();
        std::printf("%ld %ld %d %ld\n", peak.pssKb, peak.rssKb, peak.processes,
                    sampler.rootPeakRssKb());
        std::fflush(stdout);
        program.shutdown();
    }
    return filled ? 0 : 1;
}

struct Peak {
    Memory tree;
    long programRssKb = 0;
};

bool runChild(const std::string& base, Peak& out) {
    std::vector<std::string> lines;
    return kestrel::bench::runSelf("--measure " + base, lines) && !lines.empty() &&
           std::sscanf(lines.front().c_str(), "%ld %ld %d %ld", &out.tree.pssKb, &out.tree.rssKb,
                       &out.tree.processes, &out.programRssKb) == 4;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const kestrel::bench::Arguments args(argc, argv);
    if (const char* base = args.text("measure")) return measureOneLoad(argc, argv, base);
    const int runs = args.number("runs", 3, 1);

    kestrel::SamplePortal portal;
    if (kestrel::bench::startPortal(portal) == 0) return 1;
    const auto page = kestrel::titlesOnPage("dianshi", 1);
    std::printf("peak memory from start-up to the filled grid of %zu posters, median of %d runs\n",
                page.size(), runs);
    std::printf("%-28s %12s %12s %10s %18s\n", "posters", "tree PSS MB", "tree RSS MB", "processes",
                "program RSS MB");
    struct Kind {
        const char* name;
        kestrel::FailureMode mode;
    };
    const Kind kinds[] = {{"normal (130 x 182)", kestrel::FailureMode::None},
                          {"giant (4000 x 6000)", kestrel::FailureMode::GiantPoster}};
    long normalProgramRss = 0;
    long normalPss = 0;
    int status = 0;
    for (const Kind& kind : kinds) {
        portal.setFailure("/poster/", kind.mode);
        // Drawn once here, so that no load waits for the portal to draw.
        for (const kestrel::PortalTitle* t : page) {
            kestrel::fetchImage(kestrel::posterUrl(portal.baseUrl(), *t));
        }
        std::vector<long> pss, rss, programRss;
        int processes = 0;
        for (int r = 0; r < runs; ++r) {
            Peak peak;
            if (!runChild(portal.baseUrl(), peak)) {
                std::fprintf(stderr, "a load of %s posters failed\n", kind.name);
                status = 1;
                continue;
            }
            pss.push_back(peak.tree.pssKb);
            rss.push_back(peak.tree.rssKb);
            programRss.push_back(peak.programRssKb);
            processes = peak.tree.processes;
        }
        const long medPss = median(pss);
        const long medProgram = median(programRss);
        std::printf("%-28s %12.1f %12.1f %10d %18.1f", kind.name, medPss / 1024.0,
                    median(rss) / 1024.0, processes, medProgram / 1024.0);
        if (kind.mode == kestrel::FailureMode::None) {
            normalPss = medPss;
            normalProgramRss = medProgram;
        } else if (normalPss > 0 && normalProgramRss > 0) {
            std::printf("   x%.2f tree PSS, x%.2f program RSS", double(medPss) / normalPss,
                        double(medProgram) / normalProgramRss);
        }
        std::printf("\n");
    }
    return status;
}
