// The play window: opening it on an episode, its play lines, and the change of line. Both
// editions run one flow; they differ only in their LineSource. Every routine runs on the UI
// thread.
#pragma once

#include <QPointer>
#include <optional>
#include <string>
#include <vector>

#include "app/play_window.h"
#include "library/library.h"
#include "playback/line_probes.h"
#include "text/extract.h"

namespace kestrel {

class Program;
struct AppState;
struct Settings;

// Where an edition's play lines come from. The chooser numbers them from 1 in order: a built-in
// line first, labelled "播放线路" alone, then the fetched lines, "播放线路" and their number.
struct LineSource {
    // The edition's built-in line, offered before any page is read; null for none.
    std::string (*builtInLine)(const Settings& settings) = nullptr;
    // Reads the edition's pages for the fetched lines (AppState::interfaceLines), letting the
    // window paint meanwhile; std::nullopt when the window went away.
    std::optional<TextList> (*fetchLines)(Program& program,
                                          const QPointer<PlayWindow>& window) = nullptr;
};

// Edition 1.4: the option tags of the publisher's page.
const LineSource& publisherLines();

// 剧集列表 item pressed: takes the item's label and address and opens the play window.
void openEpisode(Program& program, int index);
// Plays an episode of the library at once: the play window opens on it, on the line it names
// when the list of lines still has it.
void playWatch(Program& program, const TitleInfo& title, const EpisodeWatch& watch);
// Remembers the title and episode about to play (videoLink, episodeLabel) for the library,
// which records them once a line plays.
void rememberEpisode(AppState& state);
// "正在播放: " + selectedTitle + " 第" + episodeLabel + "集".
std::string playCaption(const AppState& state);
// playUrl := currentInterface + videoLink, loaded into 播放链接框.
void showPlayUrl(AppState& state, PlayWindow& window);
// The caption, the lines in the chooser, the first line played and every line checked.
void onPlayWindowCreated(Program& program, PlayWindow& window, const LineSource& source);
// Plays the line the combo's selection stands for; a selection that names no line does nothing.
void onPlayLineChanged(Program& program, PlayWindow& window, const LineSource& source);

// Each combo item's label and the address it plays for videoLink, in item order.
std::vector<ProbedItem> probedItems(const Settings& settings, const AppState& state,
                                    const LineSource& source);

// "播放线路" in GBK: the combo items' name, followed by the line's number.
const std::string& lineItemName();
// Whether a handler may go on after a step that let events run: the user may have closed the
// window meanwhile, and the program may be going down.
bool stillThere(const Program& program, const QPointer<PlayWindow>& window);

}  // namespace kestrel
