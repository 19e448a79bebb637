// Catalogue browsing on the main window: category list pages, paging and jumping, each load
// ending in the poster grid loader. Every handler runs on the UI thread and returns once it has
// started the grid loader, or refused.
#pragma once

#include <cstdint>
#include <string>

namespace kestrel {

class Program;
class MainWindow;
class ListPagePrefetch;

// "请输入数字" in GBK: the jump box holds something other than digits.
extern const std::string kDigitsOnlyMessage;

// catalogueServerBase + "/" + category + "/list.php?cat=all&year=all&act=all&area=all".
std::string listPageUrl(const std::string& serverBase, const std::string& category);
// The same followed by "&pageno=" and the page in decimal, signed. 64 bits: one step past the
// 32-bit page number is still addressed as the number it is.
std::string listPageUrl(const std::string& serverBase, const std::string& category, int64_t page);

// The page at address, fetched while the window keeps painting, converted to GBK and cut to its
// list block into listBlockHtml; empty when the page fails or lacks a marker. A page prefetched
// for this address is taken instead of asking again.
void fetchListBlock(Program& program, const std::string& address,
                    ListPagePrefetch* prefetch = nullptr);
// The busy picture and an empty progress label in place of the grid.
void showBusy(MainWindow& window);

// The first load's page (page 1 of the default category), asked for before the window exists.
bool prefetchFirstListPage(Program& program, ListPagePrefetch& prefetch);
void onMainWindowCreated(Program& program, ListPagePrefetch* prefetch = nullptr);
void selectCategory(Program& program, const std::string& code);
void loadCategoryPage(Program& program, ListPagePrefetch* prefetch = nullptr);
// Shows the page step pages away from the current one (-1 or +1), behind the busy rule.
void turnPage(Program& program, int step);
void previousPage(Program& program);
void nextPage(Program& program);
void jumpToPage(Program& program);

// Reads an all-digits text as a page number, saturating at the largest 32-bit value.
int32_t readPageNumber(const std::string& digits);

}  // namespace kestrel
