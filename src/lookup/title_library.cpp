#include "lookup/title_library.h"

#include <algorithm>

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

std::optional<TitleRecord> recordOf(AppState& state) {
    Library* library = state.library->reader();
    if (library == nullptr || state.selectedTitle.empty()) return std::nullopt;
    return library->title(keyOf(state));
}

}  // namespace

void hideTitleLibrary(MainWindow& window) {
    window.继续播放按钮->setShown(false);
    window.收藏切换按钮->setShown(false);
}

void showTitleLibrary(AppState& state, MainWindow& window) {
    if (state.library->path().empty() || state.selectedTitle.empty()) return;
    const std::optional<TitleRecord> record = recordOf(state);
    IconListBox& list = *window.剧集列表;
    const int count = list.itemCount();
    if (record) {
        const EpisodeWatch* last = record->lastWatch();
        for (int i = 1; i <= count; ++i) {
            const std::string address = getCellText(list, i, 2);
            if (address.empty()) continue;
            const bool watched =
                std::any_of(record->watches.begin(), record->watches.end(),
                            [&](const EpisodeWatch& w) { return w.episodeAddress == address; });
            if (last != nullptr && last->episodeAddress == address) {
                setMark(list, i, kLastMark, true);
            } else if (watched) {
                setMark(list, i, kWatchedMark, true);
            }
        }
        refreshList(list);
    }
    window.继续播放按钮->setShown(record && record->lastWatch() != nullptr);
    window.收藏切换按钮->setCaption(record && record->favourite ? kFavouriteOn : kFavouriteOff);
    window.收藏切换按钮->setShown(true);
    if (record && record->favourite && count > 0) {
        const TitleKey key = keyOf(state);
        state.library->change(
            [key, count](Library& library) { return library.noteEpisodesSeen(key, count); });
    }
}

void resumeWatch(Program& program) {
    AppState& state = program.state();
    if (!passesBusyRule(state, BusyGuard::BothFlags)) return;
    const std::optional<TitleRecord> record = recordOf(state);
    if (!record || record->lastWatch() == nullptr || !program.handlers().playWatch) return;
    program.handlers().playWatch(program, record->title, *record->lastWatch());
}

void toggleFavourite(Program& program) {
    AppState& state = program.state();
    if (!passesBusyRule(state, BusyGuard::BothFlags)) return;
    MainWindow& window = program.mainWindow();
    const std::optional<TitleRecord> record = recordOf(state);
    const bool wasFavourite = record && record->favourite;
    Button* toggle = window.收藏切换按钮;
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
