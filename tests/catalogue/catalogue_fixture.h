// Shared steps of the catalogue tests: a program with catalogue browsing installed on the
// in-process portal, waiting for a load to end, and the portal's model of a page.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "app/program.h"
#include "catalogue/install.h"
#include "sample-portal/catalogue.h"
#include "tests/support/e2e_fixture.h"
#include "ui/ui_thread.h"

namespace kestrel::test {

class CatalogueTest : public E2eTest {
  protected:
    // Builds the program with the catalogue installed and shows its main window; the start-up
    // load begins by itself. waitForLoad to let it finish.
    Program& startProgram() {
        Program& p = makeProgram();
        installCatalogue(p);
        p.showMainWindow();
        return p;
    }

    MainWindow& window() { return program().mainWindow(); }
    AppState& state() { return program().state(); }

    // Until the grid loader has ended and set both flags; then every queued widget change is
    // applied.
    bool waitForLoad() {
        bool done = waitUntil("the poster grid and its workers", [this] {
            return state().listReady && state().detailsReady && runningWorkers(state()) == 0;
        });
        flushUiUpdates();
        return done;
    }

    // Targets of every list page request, in order.
    std::vector<std::string> listTargets() const {
        std::vector<std::string> out;
        for (auto& r : portal->requestLog()) {
            if (r.target.find("/list.php") != std::string::npos) out.push_back(r.target);
        }
        return out;
    }

    std::vector<LoggedRequest> posterRequests() const { return requestsTo("/poster/"); }

    static std::string firstPageTarget(const std::string& category) {
        return "/" + category + "/list.php?cat=all&year=all&act=all&area=all";
    }

    static std::string posterTarget(const PortalTitle& t) {
        return "/poster/" + t.id + (t.poster == PosterFormat::Png ? ".png" : ".jpg");
    }

    static std::vector<std::string> posterTargets(const std::vector<const PortalTitle*>& page) {
        std::vector<std::string> out;
        for (const PortalTitle* t : page) out.push_back(posterTarget(*t));
        return out;
    }

    // Posters are asked for side by side: the order of their requests is the network's.
    static std::vector<std::string> sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }

    static std::vector<std::string> targetsOf(const std::vector<LoggedRequest>& requests) {
        std::vector<std::string> out;
        for (auto& r : requests) out.push_back(r.target);
        return out;
    }

    // The grid holds the page's titles in page order, each with a picture.
    void expectGridShows(const std::vector<const PortalTitle*>& page) {
        IconListBox& grid = *window().图片列表;
        ASSERT_EQ(grid.itemCount(), static_cast<int>(page.size()));
        EXPECT_EQ(grid.laidOutCount(), grid.itemCount());
        for (int i = 1; i <= grid.itemCount(); ++i) {
            EXPECT_EQ(getCellText(grid, i, 1), gbk(page[i - 1]->title)) << "item " << i;
            EXPECT_FALSE(imageForHandle(grid.cellImage(i, 2)).isNull()) << "item " << i;
        }
    }

    // The end of a load whose page failed: both flags up, the progress label naming the failure
    // (two lines, broken at the first space) in place of the grid and the busy picture.
    void expectIdleWithFailure(const std::string& utf8Words) {
        std::string label = gbk(utf8Words);
        label.replace(label.find(' '), 1, "\r\n");
        EXPECT_TRUE(state().listReady);
        EXPECT_TRUE(state().detailsReady);
        EXPECT_EQ(window().标签EX1->caption(), label);
        EXPECT_TRUE(window().标签EX1->isVisible());
        EXPECT_FALSE(window().图片列表->shown());
        EXPECT_FALSE(window().图片框EX1->shown());
    }

    // The end of every load: both flags up, the grid in place of the busy display.
    void expectIdleWithGrid() {
        EXPECT_TRUE(state().listReady);
        EXPECT_TRUE(state().detailsReady);
        EXPECT_TRUE(window().图片列表->shown());
        EXPECT_TRUE(window().图片列表->isVisible());
        EXPECT_FALSE(window().图片框EX1->shown());
        EXPECT_FALSE(window().标签EX1->shown());
        EXPECT_FALSE(window().图片框EX1->isVisible());
    }
};

}  // namespace kestrel::test
