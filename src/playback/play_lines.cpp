/*
 * Plays an episode by putting a line's prefix in front of the episode's address, and keeps the
 * chooser, AppState and the library in step. Opening an episode stores its address and label and
 * tells the library before the play window opens; the window's creation handler then fetches the
 * lines, picks one, loads the address, records the watch and starts the checks. A change of line
 * repeats those last three steps. NumberedLines gives a number the same meaning in the combo, the
 * library and the checks. The fetch lets events run, so the window may be gone afterwards.
 */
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

namespace {

// The chooser's lines, numbered from 1: the built-in line, if the edition has one, then the
// fetched ones.
class NumberedLines {
  public:
    NumberedLines(const Settings& settings, const AppState& state, const LineSource& source)
        : builtIn_(source.builtInLine != nullptr ? std::optional(source.builtInLine(settings))
                                                 : std::nullopt),
          fetched_(state.interfaceLines) {}

    // With a built-in line and three fetched ones this is 2 - 1 + 3 = 4; without the built-in
    // line, 1 - 1 + 3 = 3.
    int count() const { return firstFetched() - 1 + static_cast<int>(fetched_.size()); }
    int firstFetched() const { return builtIn_ ? 2 : 1; }
    // The line of number n, 1 <= n <= count().
    const std::string& line(int n) const {
        // Behind a built-in line, number 3 is fetched_[3 - 2], the second fetched line. The range
        // is not checked here, so callers test n first.
        return builtIn_ && n == 1 ? *builtIn_ : fetched_[static_cast<size_t>(n - firstFetched())];
    }
    std::string label(int n) const {
        return builtIn_ && n == 1 ? lineItemName() : lineItemName() + std::to_string(n);
    }

  private:
    std::optional<std::string> builtIn_;
    // A reference, not a copy: an instance sees later changes to interfaceLines and must not
    // outlive the state.
    const TextList& fetched_;
};

std::optional<TextList> publisherPageLines(Program& program, const QPointer<PlayWindow>& window) {
    const std::string url = program.settings().publisherSiteUrl;
    // The lambda holds its own copy of the address, and the page is turned into GBK there too,
    // before playLinesOf reads it.
    const std::string page = runBlocking([url] { return utf8ToGbk(fetchPage(url)); });
    if (!stillThere(program, window)) return std::nullopt;
    return playLinesOf(page);
}

// Shows a local page in 播放链接框 saying that no play line could be loaded.
void showNoPlayLine(PlayWindow& window) {
    window.showNotice(QStringLiteral("no-play-line"), QStringLiteral("未能载入播放线路"),
                      QStringLiteral("播放线路列表无法访问，或其中没有可用的线路。请关闭播放窗口，"
                                     "稍后再试。"));
}

// Fetches the source's lines into interfaceLines and 播放接口组合框 behind the built-in line,
// and selects the first line. Returns false when the window went away meanwhile.
bool loadInterfaceLines(Program& program, PlayWindow& window, const LineSource& source) {
    // The plain reference cannot tell that the window was destroyed during the fetch; the QPointer
    // becomes null then, so window is used again only after the check below.
    QPointer<PlayWindow> guard(&window);
    std::optional<TextList> fetched = source.fetchLines(program, guard);
    if (!fetched || !stillThere(program, guard)) return false;

    AppState& s = program.state();
    s.interfaceLines = std::move(*fetched);
    const NumberedLines lines(program.settings(), s, source);
    ComboBox& combo = *window.播放接口组合框;
    // The built-in line's item was added before the fetch, so only the fetched lines are appended,
    // each with its number as the item's value.
    for (int n = lines.firstFetched(); n <= lines.count(); ++n) {
        addComboItem(combo, lines.label(n), n);
    }
    // Still true, as the window is there and the caller has a notice to show in it. Clearing both
    // fields keeps an earlier line and address from staying behind.
    if (lines.count() == 0) {
        s.currentInterface.clear();
        s.playUrl.clear();
        return true;
    }
    // A resumed watch plays on the line it was last played on, where the list still has it.
    int first = 1;
    for (int n = 1; n <= lines.count() && !s.preferredLinePrefix.empty(); ++n) {
        if (lines.line(n) == s.preferredLinePrefix) {
            first = n;
            break;
        }
    }
    // Used up by this opening, so that an episode opened next from the list is not drawn to the
    // same line.
    s.preferredLinePrefix.clear();
    combo.setCurrentSelection(first);
    const int v = comboItemValue(combo, combo.currentSelection());
    s.currentInterface = lines.line(v >= 1 && v <= lines.count() ? v : 1);
    combo.update();
    return true;
}

// The library records the watch on the line the chooser shows, named as the chooser names it
// before any check marks it.
void recordPlayedLine(Program& program, PlayWindow& window, const LineSource& source) {
    AppState& s = program.state();
    const NumberedLines lines(program.settings(), s, source);
    const int v = comboItemValue(*window.播放接口组合框, window.播放接口组合框->currentSelection());
    if (v < 1 || v > lines.count()) return;
    s.library->played(lines.label(v), lines.line(v));
}

}  // namespace

const LineSource& publisherLines() {
    static const LineSource source{.builtInLine = nullptr, .fetchLines = publisherPageLines};
    return source;
}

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
    // Has to follow the two reads above, because it copies videoLink and episodeLabel from the
    // state.
    rememberEpisode(s);
    program.openPlayWindow();
}

void playWatch(Program& program, const TitleInfo& title, const EpisodeWatch& watch) {
    AppState& s = program.state();
    // Tested before any field is written, so a refused request leaves the episode now in the state
    // as it was.
    if (!passesBusyRule(s, BusyGuard::BothFlags)) return;
    s.selectedTitle = title.key.name;
    s.videoLink = watch.episodeAddress;
    s.episodeLabel = watch.episodeLabel;
    s.preferredLinePrefix = watch.linePrefix;
    // The title comes complete with the watch, so it is handed over directly; rememberEpisode
    // would rebuild it from the search results in the state, which may belong to another title.
    s.library->openedEpisode({title, watch.episodeLabel, watch.episodeAddress});
    program.openPlayWindow();
}

void rememberEpisode(AppState& state) {
    PlayedTitle played;
    played.title.key = {state.categoryCode, state.selectedTitle};
    played.title.searchTitle = state.selectedTitle;
    // The newest entry of resultLinks stands for the title's page; the test for empty is needed
    // because back() on an empty list is undefined.
    played.title.pageAddress = state.resultLinks.empty() ? std::string() : state.resultLinks.back();
    played.title.poster = state.detailsPoster;
    played.episodeLabel = state.episodeLabel;
    played.episodeAddress = state.videoLink;
    state.library->openedEpisode(std::move(played));
}

// The two parts are joined with nothing between them, so a line must end exactly where the
// episode's address is to begin.
void showPlayUrl(AppState& state, PlayWindow& window) {
    state.playUrl = state.currentInterface + state.videoLink;
    window.播放链接框->setAddress(state.playUrl);
}

std::string playCaption(const AppState& state) {
    static const std::string playing = utf8ToGbk("正在播放: ");
    static const std::string number = utf8ToGbk(" 第");
    static const std::string episode = utf8ToGbk("集");
    return playing + state.selectedTitle + number + state.episodeLabel + episode;
}

void onPlayWindowCreated(Program& program, PlayWindow& window, const LineSource& source) {
    AppState& s = program.state();
    window.播放窗口ex->setCaption(playCaption(s));
    // The built-in line is offered, and is the one to play, while the pages are read.
    if (source.builtInLine != nullptr) {
        addComboItem(*window.播放接口组合框, lineItemName(), 1);
        s.currentInterface = source.builtInLine(program.settings());
    }
    // After false the window may no longer exist, so nothing below may touch it.
    if (!loadInterfaceLines(program, window, source)) return;
    if (NumberedLines(program.settings(), s, source).count() == 0) {
        showNoPlayLine(window);
        return;
    }
    showPlayUrl(s, window);
    recordPlayedLine(program, window, source);
    // Comes after showPlayUrl, because a new run of checks takes playUrl as the address whose
    // failure it reports.
    probePlayLines(program, window, probedItems(program.settings(), s, source));
}

void onPlayLineChanged(Program& program, PlayWindow& window, const LineSource& source) {
    AppState& s = program.state();
    const NumberedLines lines(program.settings(), s, source);
    const int v = comboItemValue(*window.播放接口组合框, window.播放接口组合框->currentSelection());
    if (v < 1 || v > lines.count()) return;
    s.currentInterface = lines.line(v);
    showPlayUrl(s, window);
    recordPlayedLine(program, window, source);
    // The first line played of another episode: its lines are checked anew.
    probePlayLines(program, window, probedItems(program.settings(), s, source));
}

std::vector<ProbedItem> probedItems(const Settings& settings, const AppState& state,
                                    const LineSource& source) {
    const NumberedLines lines(settings, state, source);
    std::vector<ProbedItem> items;
    for (int n = 1; n <= lines.count(); ++n) {
        // Joined just as showPlayUrl does it, since the checks find the line being played by
        // comparing this address with playUrl.
        items.push_back({lines.label(n), lines.line(n) + state.videoLink});
    }
    return items;
}

}  // namespace kestrel
