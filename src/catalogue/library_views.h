// The two views of the user's library on the main window, "历史" and "收藏": the titles in the
// poster grid, most recent first, paged like a category (the paging commands and the jump box
// page the view that shows). A history item says how far the user got; a favourite says how many
// episodes came since the user last opened it, as the check of its title page found. Pressing an
// item looks the title up as a poster click does; Enter on a history item plays its last episode
// at once; Delete and the context menu remove one; the context menu clears the history.
//
// Every handler runs on the UI thread. The reads and the changes run on the library's writer
// thread: the grid is filled when a read's rows come, and again after each change.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "library/library.h"

namespace kestrel {

// What the grid shows.
enum class GridView { Category, History, Favourites };

// Titles a view page holds: as many as a category page of the portal.
inline constexpr int kLibraryPageSize = 30;

// GBK texts of the views.
std::string watchedUpTo(const EpisodeWatch& watch);      // 看到第3集, 看到第3集 12:34
std::string newEpisodesMark(const FavouriteItem& item);  // 更新至第12集 · 新2, empty for none
extern const std::string kProblemPrefix;                 // 历史记录无法读取：
extern const std::string kClearHistoryQuestion;          // 确定清空全部历史记录吗？

struct FavouritesCheckBounds {
    // Title pages fetched at once, and per host. Per host as the line checks; at once, a list of
    // favourites of ordinary length in one round rather than the line checks' 16, and still a
    // bound for a list of hundreds.
    std::size_t maxRunning = 32;
    std::size_t maxPerHost = 6;
    long timeoutMs = 20000;
};

// What the views keep between their handlers.
class LibraryViews : public Feature {
  public:
    GridView view = GridView::Category;
    int page = 1;
    // The items of the page shown, in grid order.
    std::vector<HistoryItem> history;
    std::vector<FavouriteItem> favourites;
    FavouritesCheckBounds checkBounds;
    // Raised by each read for the grid: the rows of an older read land nowhere. A check's
    // answers outlive a refill or a new page of the favourites; checkCancel ends them.
    std::uint64_t generation = 0;
    // A read of the user's holds the other commands back (listReady) until its rows come.
    bool holdsList = false;
    // The favourites shown are to be checked once the rows of the view come.
    bool checkDue = false;
    // Ends the favourites check of the view shown when another view or category replaces it.
    std::shared_ptr<std::atomic<bool>> checkCancel;
    // What the check found for each favourite it reached (a mark, or the failure words), by
    // title id: it outlasts a refill of the grid until the title is opened.
    std::map<std::int64_t, std::string> checkMarks;
    // The library changed while the details page showed: the view is filled again on return.
    bool stale = false;
    // The handlers the views stand in front of.
    Handlers wrapped;
};

// Shows page `page` of a view (busy rule as for a category button).
void showLibraryView(Program& program, LibraryViews& views, GridView view, int page);
// Fills the grid again with the page shown, after a change.
void refreshLibraryView(Program& program, LibraryViews& views);
// The paging commands while a view shows.
void libraryPreviousPage(Program& program, LibraryViews& views);
void libraryNextPage(Program& program, LibraryViews& views);
void libraryJumpToPage(Program& program, LibraryViews& views);
// An item of the view pressed: its title looked up as a poster click does.
void libraryItemPressed(Program& program, LibraryViews& views, int index);
// Enter on a history item: its last episode plays on its last line.
void playHistoryItem(Program& program, LibraryViews& views, int index);
// Removes item index of the view shown: a history entry, or a favourite.
void removeLibraryItem(Program& program, LibraryViews& views, int index);
// Clears the whole history after the user confirmed it.
void clearHistory(Program& program);
// The title pages of `all` (the favourites as the library's thread read them) checked side by
// side on the network thread; each answer marks its item of the page shown and is kept in the
// library.
void checkFavourites(Program& program, LibraryViews& views, std::vector<FavouriteItem> all);

// Plugs the views in front of the catalogue's and the lookup's handlers: install after both.
LibraryViews& installLibraryViews(Program& program);

}  // namespace kestrel
