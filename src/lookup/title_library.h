// What the library knows of the title on the details page: the episodes already watched and the
// last one marked in 剧集列表, "继续播放" for the last episode, and the favourite toggle. UI
// thread.
#pragma once

#include <string>

namespace kestrel {

class Program;
struct AppState;
class MainWindow;

extern const std::string kFavouriteOff;  // ☆ 收藏
extern const std::string kFavouriteOn;   // ★ 已收藏
extern const std::string kWatchedMark;   // 已看
extern const std::string kLastMark;      // 上次

// A new lookup: neither button shows until its episode list is in.
void hideTitleLibrary(MainWindow& window);
// The episode list of the title is complete: marks, buttons, and a favourite's count of episodes
// seen (which clears its mark of new episodes).
void showTitleLibrary(AppState& state, MainWindow& window);
// 继续播放按钮: the last episode watched plays on the last line used.
void resumeWatch(Program& program);
// 收藏切换按钮: the title becomes a favourite, or stops being one.
void toggleFavourite(Program& program);

}  // namespace kestrel
