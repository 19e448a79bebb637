// The poster grid loader: fills 图片列表 from listBlockHtml on a worker thread, its posters
// fetched side by side and each set into its own cell as it arrives, while 标签EX1 counts the
// arrivals; then swaps the busy display for the grid and marks the program idle.
#pragma once

#include <string>
#include <vector>

#include "ui/icon_list_box.h"

namespace kestrel {

struct AppState;
class MainWindow;

// The poster grid's item layout: the title line under a 130 x 182 poster. Every view of the grid
// shares it.
const std::vector<LayoutElement>& posterGridLayout();

// "当前资源共 N 个\r\n已经载入 i 个" in GBK.
std::string progressText(int total, int loaded);

// The loader itself. Once state.stopRequested is raised it ends the transfers still running and
// returns without touching the state or a control again.
void fillPosterGrid(AppState& state, MainWindow& window);

// The worker routine: one fillPosterGrid. Start it with startWorker; state and window must
// outlive it, which the program's shut-down guarantees.
void gridLoaderEntry(AppState& state, MainWindow& window);

}  // namespace kestrel
