#include "lookup/title_library.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "app/busy.h"
#include "app/program.h"
#include "app/user_library.h"
#include "text/codepage.h"
#include "ui/icon_list_box.h"

namespace kestrel {

const std::string kFavouriteOff = utf8ToGbk("☆ 收藏");
const std::string kFavouriteOn = utf8ToGbk("★ 已收藏");
const std::string kWatchedMark = utf8ToGbk("已看");
const std::string kLastMark = utf8ToGbk("上次");

namespace {

TitleKey keyOf(const AppState& state) { return {state.categoryCode, state.selectedTitle}; }

// Reads what the library knows of the title shown, off the UI thread: the file may be held by
// another kestrel up to the busy timeout. done runs on the UI thread with the row (none without
// a file, or for a title the library does not know), unless the details page has moved on to
// another title meanwhile.
void readRecord(AppState& state, std::function<void(std::optional<TitleRecord>)> done) {
    const TitleKey key = keyOf(state);
    state.library->read<std::optional<TitleRecord>>(
        [key](Library& library) { return library.title(key); },
        [&state, key, done = std::move(done)](std::optional<TitleRecord> record) {
            if (keyOf(state) == key) done(std::move(record));
        });
}

void markWatched(IconListBox& list, const TitleRecord& record) {
    const EpisodeWatch* last = record.lastWatch();
    for (int i = 1; i <= list.itemCount(); ++i) {
        const std::string address = getCellText(list, i, 2);
        if (address.empty()) continue;
        const bool watched =
            std::any_of(record.watches.begin(), record.watches.end(),
                        [&](const EpisodeWatch& w) { return w.episodeAddress == address; });
        if (last != nullptr && last->episodeAddress == address) {
            setMark(list, i, kLastMark, true);
        } else if (watched) {
            setMark(list, i, kWatchedMark, true);
        }
    }
    refreshList(list);
}

}  // namespace

void hideTitleLibrary(MainWindow& window) {
    window.继续播放按钮->setShown(false);
    window.收藏切换按钮->setShown(false);
}

void showTitleLibrary(AppState& state, MainWindow& window) {
    if (state.library->path().empty() || state.selectedTitle.empty()) return;
    // Both buttons wait for the row: until it comes the page cannot tell whether there is a
    // watch to resume or which way the toggle points.
    hideTitleLibrary(window);
    const std::uint64_t request = ++state.detailsLibraryRead;
    const int count = window.剧集列表->itemCount();
    readRecord(state, [&state, &window, request, count](std::optional<TitleRecord> record) {
        // A new lookup (of this title too) asks again, once its episode list is in.
        if (state.detailsLibraryRead != request || !state.detailsReady) return;
        if (record) markWatched(*window.剧集列表, *record);
        window.继续播放按钮->setShown(record && record->lastWatch() != nullptr);
        window.收藏切换按钮->setCaption(record && record->favourite ? kFavouriteOn : kFavouriteOff);
        window.收藏切换按钮->setShown(true);
        if (record && record->favourite && count > 0) {
            state.library->change([key = keyOf(state), count](Library& library) {
                return library.noteEpisodesSeen(key, count);
            });
        }
    });
}

void resumeWatch(Program& program) {
    AppState& state = program.state();
    if (!passesBusyRule(state, BusyGuard::BothFlags) || state.selectedTitle.empty()) return;
    // The last watch as the library has it now, after the watches recorded since the page
    // showed: the row is read again, off the UI thread.
    readRecord(state, [&program](std::optional<TitleRecord> record) {
        if (program.isShutDown() || !passesBusyRule(program.state(), BusyGuard::BothFlags)) return;
        if (!record || record->lastWatch() == nullptr || !program.handlers().playWatch) return;
        program.handlers().playWatch(program, record->title, *record->lastWatch());
    });
}

void toggleFavourite(Program& program) {
    AppState& state = program.state();
    if (!passesBusyRule(state, BusyGuard::BothFlags)) return;
    MainWindow& window = program.mainWindow();
    Button* toggle = window.收藏切换按钮;
    // The caption is the library's answer, turned by every press since: the toggle shows only
    // once the row has come.
    const bool wasFavourite = toggle->caption() == kFavouriteOn;
    // The caption turns at once; a change the library could not make turns it back.
    toggle->setCaption(wasFavourite ? kFavouriteOff : kFavouriteOn);
    auto undo = [toggle, wasFavourite](bool ok) {
        if (!ok) toggle->setCaption(wasFavourite ? kFavouriteOn : kFavouriteOff);
    };
    if (wasFavourite) {
        const TitleKey key = keyOf(state);
        state.library->change([key](Library& library) { return library.removeFavourite(key); },
                              undo);
        return;
    }
    TitleInfo title;
    title.key = keyOf(state);
    title.searchTitle = state.selectedTitle;
    title.pageAddress = state.resultLinks.empty() ? std::string() : state.resultLinks.back();
    title.poster = state.detailsPoster;
    state.library->addFavourite(std::move(title), window.剧集列表->itemCount(), undo);
}

}  // namespace kestrel
