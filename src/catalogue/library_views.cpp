#include "catalogue/library_views.h"

#include <QMenu>
#include <QPointer>
#include <ctime>
#include <optional>
#include <utility>

#include "app/busy.h"
#include "app/main_window.h"
#include "app/user_library.h"
#include "app/workers.h"
#include "catalogue/catalogue.h"
#include "catalogue/grid_loader.h"
#include "net/fetch_failure.h"
#include "net/transfer_batch.h"
#include "pages/episode_cutting.h"
#include "text/clock_text.h"
#include "text/codepage.h"
#include "text/extract.h"
#include "ui/dialogs.h"
#include "ui/icon_list_box.h"
#include "ui/image_list.h"
#include "ui/ui_thread.h"

namespace kestrel {

const std::string kProblemPrefix = utf8ToGbk("历史记录无法读取：");
const std::string kClearHistoryQuestion = utf8ToGbk("确定清空全部历史记录吗？");

std::string watchedUpTo(const EpisodeWatch& watch) {
    std::string text = utf8ToGbk("看到第") + watch.episodeLabel + utf8ToGbk("集");
    if (watch.positionMs) text += " " + clockText(static_cast<double>(*watch.positionMs) / 1000.0);
    return text;
}

std::string newEpisodesMark(const FavouriteItem& item) {
    if (item.newEpisodes() <= 0) return {};
    return utf8ToGbk("更新至第") + std::to_string(*item.episodesFound) + utf8ToGbk("集 · 新") +
           std::to_string(item.newEpisodes());
}

namespace {

// A title page of the portal is tens of KB; this leaves room for far larger ones.
constexpr std::size_t kMaxTitlePageBytes = 4u * 1024u * 1024u;

int itemCount(const LibraryViews& views) {
    return static_cast<int>(views.view == GridView::History ? views.history.size()
                                                            : views.favourites.size());
}

const TitleInfo* itemTitle(const LibraryViews& views, int index) {
    if (index < 1 || index > itemCount(views)) return nullptr;
    return views.view == GridView::History ? &views.history[index - 1].title
                                           : &views.favourites[index - 1].title;
}

void stopCheck(LibraryViews& views) {
    if (views.checkCancel) views.checkCancel->store(true);
    views.checkCancel.reset();
    views.checkDue = false;
}

// What a read for the view brings back: the page shown and, for a check, every favourite.
struct ViewRows {
    std::vector<HistoryItem> history;
    std::vector<FavouriteItem> favourites;
    std::optional<std::vector<FavouriteItem>> toCheck;
};

// The grid as the view's page: every item with its title, its poster and its second line or
// mark; the busy display gone. A library that cannot be read says why in the progress label.
void fillGrid(Program& program, LibraryViews& views, ViewRows rows) {
    AppState& state = program.state();
    MainWindow& w = program.mainWindow();
    views.stale = false;
    views.history = std::move(rows.history);
    views.favourites = std::move(rows.favourites);
    IconListBox& grid = *w.图片列表;
    clearItems(grid);
    ensureLayout(grid, posterGridLayout());
    const LayoutElement& poster = posterGridLayout()[1];
    resetImages(state.posterImages, poster.width, poster.height);
    state.gridTitles.clear();
    const int count = itemCount(views);
    for (int i = 1; i <= count; ++i) {
        const TitleInfo& title = *itemTitle(views, i);
        addItem(grid, true);
        setCellText(grid, i, 1, title.key.name, true);
        state.gridTitles.push_back(title.key.name);
        // Kept at cell size already: the decoding is of a small picture.
        const int image = addImage(state.posterImages, title.poster);
        setCellImage(grid, i, 2, imageHandle(state.posterImages, image), true);
        if (views.view == GridView::History) {
            const EpisodeWatch& last = views.history[i - 1].last;
            setSecondLine(grid, i, watchedUpTo(last), true);
            // How far into the episode, once the player has said.
            if (last.positionMs && last.durationMs && *last.durationMs > 0) {
                setProgress(grid, i, static_cast<double>(*last.positionMs) / *last.durationMs,
                            true);
            }
        } else {
            const FavouriteItem& item = views.favourites[i - 1];
            const auto checked = views.checkMarks.find(item.titleId);
            setMark(grid, i,
                    checked != views.checkMarks.end() ? checked->second : newEpisodesMark(item),
                    true);
        }
    }
    refreshList(grid);
    w.enterPlaysItem = views.view == GridView::History;
    w.图片框EX1->setShown(false);
    // Quick: the rows come after the writer's thread has opened the file.
    const std::string problem = state.library->problemWords();
    if (!problem.empty() && count == 0) {
        w.图片列表->setShown(false);
        // Two short lines fit the label: the words go on the second.
        w.标签EX1->setCaption(kProblemPrefix + "\r\n" + problem);
        w.标签EX1->setShown(true);
    } else {
        w.标签EX1->setShown(false);
        grid.setShown(true);
    }
    setElementFocus(&grid, true);
}

// Asks for the page of the view shown, off the UI thread: the file may be held by another
// kestrel, up to the busy timeout. The grid is filled when the rows come, unless another read
// was asked for meanwhile. A command of the user's (busy) shows the busy display and holds the
// other commands back until then, as a category page does; check: the favourites' title pages
// are checked once the rows come.
void readView(Program& program, LibraryViews& views, bool busy, bool check = false) {
    AppState& state = program.state();
    const std::uint64_t request = ++views.generation;
    if (busy) {
        showBusy(program.mainWindow());
        state.listReady = false;
        views.holdsList = true;
    }
    if (check) views.checkDue = true;
    const GridView view = views.view;
    const int page = views.page;
    const bool withCheck = views.checkDue && view == GridView::Favourites;
    state.library->read<ViewRows>(
        [view, page, withCheck](Library& library) {
            ViewRows rows;
            if (page >= 1 && view == GridView::History) {
                rows.history = library.historyPage(page, kLibraryPageSize);
            } else if (page >= 1) {
                rows.favourites = library.favouritesPage(page, kLibraryPageSize);
            }
            // Every favourite, not only the page shown: the next pages show their marks at once.
            if (withCheck) rows.toCheck = library.allFavourites();
            return rows;
        },
        [&program, &views, request](ViewRows rows) {
            if (program.isShutDown() || views.generation != request) return;
            std::optional<std::vector<FavouriteItem>> toCheck = std::move(rows.toCheck);
            fillGrid(program, views, std::move(rows));
            if (views.holdsList) {
                views.holdsList = false;
                program.state().listReady = true;
            }
            if (toCheck) {
                views.checkDue = false;
                checkFavourites(program, views, std::move(*toCheck));
            }
        });
}

}  // namespace

void showLibraryView(Program& program, LibraryViews& views, GridView view, int page) {
    AppState& state = program.state();
    if (!passesBusyRule(state, BusyGuard::BothFlags)) return;
    stopCheck(views);
    views.view = view;
    views.page = page;
    program.mainWindow().选择夹EX1->setCurrentPage(MainWindow::kGridPage);
    readView(program, views, true, view == GridView::Favourites);
}

void refreshLibraryView(Program& program, LibraryViews& views) {
    if (views.view == GridView::Category) return;
    readView(program, views, false);
}

void libraryPreviousPage(Program& program, LibraryViews& views) {
    if (!passesBusyRule(program.state(), BusyGuard::Paging)) return;
    views.page = views.page > 1 ? views.page - 1 : 1;
    readView(program, views, true);
}

void libraryNextPage(Program& program, LibraryViews& views) {
    if (!passesBusyRule(program.state(), BusyGuard::Paging)) return;
    ++views.page;
    readView(program, views, true);
}

void libraryJumpToPage(Program& program, LibraryViews& views) {
    if (!passesBusyRule(program.state(), BusyGuard::Paging)) return;
    EditBox& box = *program.mainWindow().跳页编辑框;
    const std::string text = box.content();
    if (!isAllDigits(text)) {
        messageBox(kDigitsOnlyMessage);
        return;
    }
    views.page = readPageNumber(text);
    if (views.page == 1) box.setContent("1");
    readView(program, views, true);
}

void libraryItemPressed(Program& program, LibraryViews& views, int index) {
    const TitleInfo* title = itemTitle(views, index);
    if (title == nullptr) return;
    // The lookup runs as for a poster of the title's own category, whose episode builder it
    // needs. Opening the title clears what the check marked on it.
    program.state().categoryCode = title->key.category;
    if (views.view == GridView::Favourites) {
        views.checkMarks.erase(views.favourites[index - 1].titleId);
    }
    if (views.wrapped.posterPressed) views.wrapped.posterPressed(program, index);
}

void playHistoryItem(Program& program, LibraryViews& views, int index) {
    if (views.view != GridView::History || index < 1 || index > itemCount(views)) return;
    const HistoryItem item = views.history[index - 1];
    if (program.handlers().playWatch) program.handlers().playWatch(program, item.title, item.last);
}

void removeLibraryItem(Program& program, LibraryViews& views, int index) {
    const TitleInfo* title = itemTitle(views, index);
    if (title == nullptr) return;
    // The view is filled again once the change is made (onChanged).
    UserLibrary& library = *program.state().library;
    if (views.view == GridView::History) {
        const std::int64_t id = views.history[index - 1].titleId;
        library.change([id](Library& l) { return l.removeFromHistory(id); });
    } else {
        const TitleKey key = title->key;
        library.change([key](Library& l) { return l.removeFavourite(key); });
    }
}

void clearHistory(Program& program) {
    if (!confirmBox(kClearHistoryQuestion)) return;
    program.state().library->change([](Library& l) { return l.clearHistory(); });
}

namespace {

// What the check found on one favourite's title page, handed from the network worker to the UI
// thread: the episode count when the page came, and the mark or the failure words its poster
// shows.
struct CheckAnswer {
    std::int64_t titleId = 0;
    std::optional<int> episodesFound;
    std::string mark;
};

// UI thread. The count is kept in the library even when the view has moved on: the next showing
// of the favourites marks the title at once. The mark is drawn on the title's poster when the
// favourites show it, on whichever page, however often the grid was filled since the check began.
void takeCheckAnswer(Program& program, LibraryViews& views, const CheckAnswer& answer,
                     const std::atomic<bool>& cancel) {
    if (program.isShutDown()) return;
    if (answer.episodesFound) {
        // Quiet: the mark is set below, and the grid need not be filled again.
        program.state().library->change([id = answer.titleId, count = *answer.episodesFound](
                                            Library& l) { return l.noteEpisodesFound(id, count); },
                                        {}, true);
    }
    // A change of view cancels the check first, so an answer not cancelled is for the favourites.
    if (cancel.load()) return;
    views.checkMarks[answer.titleId] = answer.mark;
    for (std::size_t i = 0; i < views.favourites.size(); ++i) {
        if (views.favourites[i].titleId != answer.titleId) continue;
        setMark(*program.mainWindow().图片列表, static_cast<int>(i) + 1, answer.mark);
    }
}

}  // namespace

void checkFavourites(Program& program, LibraryViews& views, std::vector<FavouriteItem> all) {
    AppState& state = program.state();
    if (all.empty()) return;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    views.checkCancel = cancel;
    IconListBox* grid = program.mainWindow().图片列表;
    const FavouritesCheckBounds bounds = views.checkBounds;
    // The worker touches neither the views nor the library: each answer goes to the UI thread,
    // which posts the library's change as every other change is posted.
    startWorker(state, [&program, &views, all = std::move(all), cancel, grid, bounds] {
        std::vector<std::string> addresses;
        for (const FavouriteItem& item : all) addresses.push_back(item.title.pageAddress);
        TransferBatchOptions options;
        options.transfer.timeoutMs = bounds.timeoutMs;
        options.maxPerHost = bounds.maxPerHost;
        options.maxRunning = bounds.maxRunning;
        // A hostile title page holds no more than this, and all of them together a few times it.
        options.transfer.maxBodyBytes = kMaxTitlePageBytes;
        options.maxBytesHeld = 4 * kMaxTitlePageBytes;
        fetchAll(
            addresses, options,
            [&](std::size_t index, TransferResult result) {
                const FavouriteItem& item = all[index];
                CheckAnswer answer{item.titleId, std::nullopt, {}};
                if (!result.failure) {
                    FavouriteItem found = item;
                    found.episodesFound =
                        countEpisodes(asProgramText(result.body), item.title.key.category);
                    answer.episodesFound = found.episodesFound;
                    answer.mark = newEpisodesMark(found);
                } else {
                    answer.mark = failureWords(result.failure);
                }
                postToUi(grid, [&program, &views, answer = std::move(answer), cancel] {
                    takeCheckAnswer(program, views, answer, *cancel);
                });
            },
            cancel.get());
    });
}

namespace {

void showMenu(Program& program, LibraryViews& views, int index, QPoint at) {
    if (views.view == GridView::Category) return;
    UserLibrary& library = *program.state().library;
    QMenu menu(program.mainWindow().图片列表);
    QAction* remove = nullptr;
    QAction* clear = nullptr;
    QAction* afresh = nullptr;
    if (index > 0) {
        remove = menu.addAction(
            QString::fromUtf8(views.view == GridView::History ? "删除此记录" : "取消收藏"));
    }
    if (views.view == GridView::History) clear = menu.addAction(QStringLiteral("清空历史记录…"));
    // The menu never waits for the file, which another kestrel may hold: until the file is open
    // the entry shows disabled, and the answer enables or removes it while the menu is up.
    const bool known = library.isOpen();
    if (!known || library.canStartAfresh()) {
        afresh = menu.addAction(QStringLiteral("重新开始历史记录"));
    }
    if (!known) {
        afresh->setEnabled(false);
        library.whenOpen([&library, entry = QPointer<QAction>(afresh)] {
            if (entry.isNull()) return;
            if (library.canStartAfresh()) {
                entry->setEnabled(true);
            } else {
                entry->setVisible(false);
            }
        });
    }
    QAction* chosen = menu.exec(at);
    if (chosen == nullptr) return;
    if (chosen == remove) removeLibraryItem(program, views, index);
    if (chosen == clear) clearHistory(program);
    if (chosen == afresh) {
        library.startAfresh(static_cast<std::int64_t>(std::time(nullptr)));
        refreshLibraryView(program, views);
    }
}

}  // namespace

LibraryViews& installLibraryViews(Program& program) {
    LibraryViews& views = program.keepFeature(std::make_unique<LibraryViews>());
    Handlers& h = program.handlers();
    views.wrapped = h;
    h.showHistory = [&views](Program& p) { showLibraryView(p, views, GridView::History, 1); };
    h.showFavourites = [&views](Program& p) { showLibraryView(p, views, GridView::Favourites, 1); };
    h.selectCategory = [&views](Program& p, const std::string& code) {
        if (!passesBusyRule(p.state(), BusyGuard::BothFlags)) return;
        stopCheck(views);
        views.view = GridView::Category;
        // Rows of a view still on their way land nowhere.
        ++views.generation;
        p.mainWindow().enterPlaysItem = false;
        if (views.wrapped.selectCategory) views.wrapped.selectCategory(p, code);
    };
    auto paging = [&views](void (*inView)(Program&, LibraryViews&),
                           std::function<void(Program&)> Handlers::*slot) {
        return [&views, inView, slot](Program& p) {
            if (views.view != GridView::Category) return inView(p, views);
            if (views.wrapped.*slot) (views.wrapped.*slot)(p);
        };
    };
    h.previousPage = paging(libraryPreviousPage, &Handlers::previousPage);
    h.nextPage = paging(libraryNextPage, &Handlers::nextPage);
    h.jumpToPage = paging(libraryJumpToPage, &Handlers::jumpToPage);
    h.posterPressed = [&views](Program& p, int index) {
        if (views.view != GridView::Category) return libraryItemPressed(p, views, index);
        if (views.wrapped.posterPressed) views.wrapped.posterPressed(p, index);
    };
    h.gridItemEnter = [&views](Program& p, int index) { playHistoryItem(p, views, index); };
    h.gridItemDelete = [&views](Program& p, int index) {
        if (views.view != GridView::Category) removeLibraryItem(p, views, index);
    };
    h.gridMenu = [&views](Program& p, int index, QPoint at) { showMenu(p, views, index, at); };
    // A change shows at once when the view is on screen, else once the user is back from the
    // details page (where opening a favourite clears its mark).
    program.state().library->onChanged = [&program, &views] {
        if (views.view == GridView::Category || program.isShutDown()) return;
        if (program.mainWindow().选择夹EX1->currentPage() == MainWindow::kGridPage) {
            refreshLibraryView(program, views);
        } else {
            views.stale = true;
        }
    };
    h.mainWindowCreated = [&views](Program& p) {
        QObject::connect(p.mainWindow().返回按钮, &QPushButton::clicked, p.mainWindow().返回按钮,
                         [&p, &views] {
                             if (views.stale) refreshLibraryView(p, views);
                         });
        if (views.wrapped.mainWindowCreated) views.wrapped.mainWindowCreated(p);
    };
    return views;
}

}  // namespace kestrel
