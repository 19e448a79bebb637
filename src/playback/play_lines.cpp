#include "playback/play_lines.h"

#include <QPointer>

#include "app/blocking_call.h"
#include "app/busy.h"
#include "app/program.h"
#include "net/fetch.h"
#include "pages/play_line_page.h"
#include "playback/line_probes.h"
#include "text/codepage.h"
#include "ui/icon_list_box.h"

namespace kestrel {

const std::string& lineItemName() {
    static const std::string text = utf8ToGbk("播放线路");
    return text;
}

bool stillThere(const Program& program, const QPointer<PlayWindow>& window) {
    return window && !program.isShutDown();
}

void openEpisode(Program& program, int index) {
    AppState& s = program.state();
    s.videoLink.clear();
    s.episodeLabel.clear();
    const IconListBox& list = *program.mainWindow().剧集列表;
    s.videoLink = getCellText(list, index, 2);
    s.episodeLabel = getCellText(list, index, 1);
    rememberEpisode(s);
    program.openPlayWindow();
}

void playWatch(Program& program, const TitleInfo& title, const EpisodeWatch& watch) {
    AppState& s = program.state();
    if (!passesBusyRule(s, BusyGuard::BothFlags)) return;
    s.selectedTitle = title.key.name;
    s.videoLink = watch.episodeAddress;
    s.episodeLabel = watch.episodeLabel;
    s.preferredLinePrefix = watch.linePrefix;
    s.library->openedEpisode({title, watch.episodeLabel, watch.episodeAddress});
    program.openPlayWindow();
}

void rememberEpisode(AppState& state) {
    PlayedTitle played;
    played.title.key = {state.categoryCode, state.selectedTitle};
    played.title.searchTitle = state.selectedTitle;
    played.title.pageAddress = state.resultLinks.empty() ? std::string() : state.resultLinks.back();
    played.title.poster = state.detailsPoster;
    played.episodeLabel = state.episodeLabel;
    played.episodeAddress = state.videoLink;
    state.library->openedEpisode(std::move(played));
}

int preferredLine(const AppState& state, const std::vector<std::string>& lines) {
    if (state.preferredLinePrefix.empty()) return 0;
    for (std::size_t n = 1; n <= lines.size(); ++n) {
        if (lines[n - 1] == state.preferredLinePrefix) return static_cast<int>(n);
    }
    return 0;
}

std::string playCaption(const AppState& state) {
    static const std::string playing = utf8ToGbk("正在播放: ");
    static const std::string number = utf8ToGbk(" 第");
    static const std::string episode = utf8ToGbk("集");
    return playing + state.selectedTitle + number + state.episodeLabel + episode;
}

void onPlayWindowCreated(Program& program, PlayWindow& window) {
    AppState& s = program.state();
    window.播放窗口ex->setCaption(playCaption(s));
    if (!loadInterfaceLines(program, window)) return;
    if (s.interfaceLines.empty()) {
        showNoPlayLine(window);
        return;
    }
    showPlayUrl(s, window);
    probePlayLines(program, window, probedItems(s));
}

std::vector<ProbedItem> probedItems(const AppState& state) {
    std::vector<ProbedItem> items;
    for (std::size_t n = 1; n <= state.interfaceLines.size(); ++n) {
        items.push_back(
            {lineItemName() + std::to_string(n), state.interfaceLines[n - 1] + state.videoLink});
    }
    return items;
}

bool loadInterfaceLines(Program& program, PlayWindow& window) {
    QPointer<PlayWindow> guard(&window);
    const std::string url = program.settings().publisherSiteUrl;
    std::string page = runBlocking([url] { return utf8ToGbk(fetchPage(url)); });
    if (!stillThere(program, guard)) return false;

    AppState& s = program.state();
    s.interfaceLines = playLinesOf(page);
    if (!stillThere(program, guard)) return false;

    ComboBox& combo = *window.播放接口组合框;
    const int count = static_cast<int>(s.interfaceLines.size());
    for (int n = 1; n <= count; ++n) addComboItem(combo, lineItemName() + std::to_string(n), n);
    if (count == 0) {
        s.currentInterface.clear();
        s.playUrl.clear();
        return true;
    }
    // A resumed watch plays on the line it was last played on, where the list still has it.
    const int preferred = preferredLine(s, s.interfaceLines);
    s.preferredLinePrefix.clear();
    combo.setCurrentSelection(preferred > 0 ? preferred : 1);
    const int v = comboItemValue(combo, combo.currentSelection());
    s.currentInterface = s.interfaceLines[v >= 1 && v <= count ? v - 1 : 0];
    combo.update();
    return true;
}

void showPlayUrl(AppState& state, PlayWindow& window) {
    state.playUrl = state.currentInterface + state.videoLink;
    window.播放链接框->setAddress(state.playUrl);
    // The line as the chooser names it before any check marks it: edition 1.3's built-in line
    // is the one without a number.
    const ComboBox& combo = *window.播放接口组合框;
    const int v = comboItemValue(combo, combo.currentSelection());
    const bool unnumbered = state.settings.edition == Edition::V13 && v == 1;
    state.library->played(unnumbered ? lineItemName() : lineItemName() + std::to_string(v),
                          state.currentInterface);
}

void onPlayLineChanged(Program& program, PlayWindow& window) {
    AppState& s = program.state();
    const ComboBox& combo = *window.播放接口组合框;
    const int v = comboItemValue(combo, combo.currentSelection());
    if (v < 1 || v > static_cast<int>(s.interfaceLines.size())) return;
    s.currentInterface = s.interfaceLines[v - 1];
    showPlayUrl(s, window);
    // The first line played of another episode: its lines are checked anew.
    probePlayLines(program, window, probedItems(s));
}

void showNoPlayLine(PlayWindow& window) {
    window.showNotice(QStringLiteral("no-play-line"), QStringLiteral("未能载入播放线路"),
                      QStringLiteral("播放线路列表无法访问，或其中没有可用的线路。请关闭播放窗口，"
                                     "稍后再试。"));
}

}  // namespace kestrel
