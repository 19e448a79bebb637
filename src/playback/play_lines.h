// The play window of edition 1.4: opening it on an episode, its play lines read from the
// publisher's site, and the change of line. Every routine runs on the UI thread.
#pragma once

#include <QPointer>
#include <string>
#include <vector>

#include "app/play_window.h"
#include "library/library.h"
#include "playback/line_probes.h"

namespace kestrel {

class Program;
struct AppState;

// 剧集列表 item pressed: takes the item's label and address and opens the play window.
void openEpisode(Program& program, int index);
// Plays an episode of the library at once: the play window opens on it, on the line it names
// when the list of lines still has it.
void playWatch(Program& program, const TitleInfo& title, const EpisodeWatch& watch);
// Remembers the title and episode about to play (videoLink, episodeLabel) for the library,
// which records them once a line plays.
void rememberEpisode(AppState& state);
// The 1-based line of lines whose prefix is preferredLinePrefix, 0 when none is.
int preferredLine(const AppState& state, const std::vector<std::string>& lines);
// "正在播放: " + selectedTitle + " 第" + episodeLabel + "集".
std::string playCaption(const AppState& state);
void onPlayWindowCreated(Program& program, PlayWindow& window);
// Fetches the publisher's page and fills interfaceLines and 播放接口组合框. Returns false when
// the window went away while the page was fetched.
bool loadInterfaceLines(Program& program, PlayWindow& window);
// playUrl := currentInterface + videoLink, loaded into 播放链接框; the library records the
// watch on that line.
void showPlayUrl(AppState& state, PlayWindow& window);
// Plays the line the combo's selection stands for; a selection that names no line does nothing.
void onPlayLineChanged(Program& program, PlayWindow& window);

// Each combo item's label and the address it plays for videoLink, in item order.
std::vector<ProbedItem> probedItems(const AppState& state);

// Shows a local page in 播放链接框 saying that no play line could be loaded.
void showNoPlayLine(PlayWindow& window);

// "播放线路" in GBK: the combo items' name, followed by the line's number.
const std::string& lineItemName();
// Whether a handler may go on after a step that let events run: the user may have closed the
// window meanwhile, and the program may be going down.
bool stillThere(const Program& program, const QPointer<PlayWindow>& window);

}  // namespace kestrel
