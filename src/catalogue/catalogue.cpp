#include "catalogue/catalogue.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <utility>

#include "app/blocking_call.h"
#include "app/busy.h"
#include "app/program.h"
#include "catalogue/grid_loader.h"
#include "catalogue/list_prefetch.h"
#include "net/fetch.h"
#include "pages/list_page.h"
#include "text/extract.h"
#include "ui/dialogs.h"
#include "ui/ui_thread.h"

namespace kestrel {

const std::string kDigitsOnlyMessage = "\xC7\xEB\xCA\xE4\xC8\xEB\xCA\xFD\xD7\xD6";

namespace {

constexpr const char* kCategoryDefault = "dianshi";
constexpr const char* kListQuery = "/list.php?cat=all&year=all&act=all&area=all";
constexpr const char* kPageParameter = "&pageno=";

// The worker holds plain references, so state and window must outlive it. Once the stop flag is up
// startWorker refuses, and the busy display stays.
void startGridLoader(Program& program) {
    AppState& state = program.state();
    MainWindow& window = program.mainWindow();
    startWorker(state, [&state, &window] { gridLoaderEntry(state, window); });
}

}  // namespace

std::string listPageUrl(const std::string& serverBase, const std::string& category) {
    return serverBase + "/" + category + kListQuery;
}

std::string listPageUrl(const std::string& serverBase, const std::string& category, int64_t page) {
    return listPageUrl(serverBase, category) + kPageParameter + std::to_string(page);
}

// Text without a leading digit gives 0, because from_chars then leaves value untouched; "12a"
// gives 12.
int32_t readPageNumber(const std::string& digits) {
    // The digits up to the first other character; a sign is no digit.
    const auto end =
        std::find_if(digits.begin(), digits.end(), [](char c) { return c < '0' || c > '9'; });
    int32_t value = 0;
    const auto [ptr, error] =
        std::from_chars(digits.data(), digits.data() + (end - digits.begin()), value);
    (void)ptr;
    // On overflow from_chars also leaves value at 0, so without this line "99999999999" would read
    // as page 0 instead of 2147483647.
    if (error == std::errc::result_out_of_range) return std::numeric_limits<int32_t>::max();
    return value;
}

// Both fields are overwritten on every load, so the failure words of an earlier page never
// describe a later one.
void fetchListBlock(Program& program, const std::string& address, ListPagePrefetch* prefetch) {
    std::optional<PageResult> early;
    // take() answers only for the exact address it was started with; otherwise early stays empty
    // and the page is fetched here.
    if (prefetch != nullptr) early = prefetch->take(address);
    // The handler waits for the page, but the window keeps painting meanwhile.
    PageResult page =
        early ? std::move(*early) : runBlocking([&address] { return fetchPageResult(address); });
    AppState& state = program.state();
    state.listBlockHtml = cutListBlock(page.body);
    state.listLoadFailure = failureWords(page.failure);
}

void showBusy(MainWindow& window) {
    window.图片框EX1->setShown(true);
    window.标签EX1->setCaption({});
    window.标签EX1->setShown(true);
    window.图片列表->setShown(false);
}

// The address has to match, character for character, the one loadCategoryPage builds for the first
// load, or the prefetched page goes unused.
bool prefetchFirstListPage(Program& program, ListPagePrefetch& prefetch) {
    return prefetch.start(program.state(),
                          listPageUrl(program.settings().catalogueServerBase, kCategoryDefault));
}

void onMainWindowCreated(Program& program, ListPagePrefetch* prefetch) {
    AppState& state = program.state();
    state.pageNumber = 1;
    state.listReady = false;
    state.detailsReady = false;
    state.selectedTitle.clear();
    state.videoLink.clear();
    state.episodeLabel.clear();
    state.categoryCode = kCategoryDefault;
    program.mainWindow().窗口EX1->repaint();
    loadCategoryPage(program, prefetch);
}

// A refused click returns before anything is changed, so the page number and category still
// describe the grid on show.
void selectCategory(Program& program, const std::string& code) {
    AppState& state = program.state();
    if (!passesBusyRule(state, BusyGuard::BothFlags)) return;
    state.pageNumber = 1;
    program.mainWindow().选择夹EX1->setCurrentPage(MainWindow::kGridPage);
    state.categoryCode = code;
    loadCategoryPage(program);
}

void loadCategoryPage(Program& program, ListPagePrefetch* prefetch) {
    AppState& state = program.state();
    showBusy(program.mainWindow());
    state.detailsReady = false;
    state.listReady = false;
    // This address carries no page parameter, so callers set pageNumber to 1 beforehand to keep
    // the two in step.
    fetchListBlock(program, listPageUrl(state.settings.catalogueServerBase, state.categoryCode),
                   prefetch);
    startGridLoader(program);
}

void turnPage(Program& program, int step) {
    AppState& state = program.state();
    if (!passesBusyRule(state, BusyGuard::Paging)) return;
    showBusy(program.mainWindow());
    state.listReady = false;
    // On page 1 the previous page is page 1 again.
    if (step < 0 && state.pageNumber == 1) state.pageNumber = 2;
    const int64_t page = int64_t{state.pageNumber} + step;
    fetchListBlock(program,
                   listPageUrl(state.settings.catalogueServerBase, state.categoryCode, page));
    // The address goes one past the largest or smallest number; the page number stays there.
    if (page >= std::numeric_limits<int32_t>::min() &&
        page <= std::numeric_limits<int32_t>::max()) {
        state.pageNumber = static_cast<int32_t>(page);
    }
    startGridLoader(program);
}

void previousPage(Program& program) { turnPage(program, -1); }

void nextPage(Program& program) { turnPage(program, +1); }

// The address takes the text of the box while the state takes its number: "007" asks for
// pageno=007 and stores 7, so the next page is 8.
void jumpToPage(Program& program) {
    AppState& state = program.state();
    if (!passesBusyRule(state, BusyGuard::Paging)) return;
    MainWindow& window = program.mainWindow();
    const std::string typed = window.跳页编辑框->content();
    if (!isAllDigits(typed)) {
        messageBox(kDigitsOnlyMessage);
        return;
    }
    // 01 and 001 become 1; other numbers keep their leading zeros in the address.
    if (readPageNumber(typed) == 1) {
        window.跳页编辑框->setContent("1");
        flushUiUpdates();
    }
    state.listReady = false;
    // Read again, since the box may have just been rewritten to "1".
    const std::string box = window.跳页编辑框->content();
    fetchListBlock(program, listPageUrl(state.settings.catalogueServerBase, state.categoryCode) +
                                kPageParameter + box);
    state.pageNumber = readPageNumber(box);
    // Unlike the other commands, the jump shows the busy display only once the page is in.
    showBusy(window);
    startGridLoader(program);
}

}  // namespace kestrel
