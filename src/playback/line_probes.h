// The health of the play window's lines: each line's address for the episode being played is
// checked in the background, and 播放接口组合框 shows the outcome after each item's label as soon
// as it is known. When the line that started playing turns out dead, the play browser says so and
// names the fastest line that answered; the line is never switched for the user.
#pragma once

#include <string>
#include <vector>

#include "net/line_probe.h"

namespace kestrel {

class Program;
class PlayWindow;

// One item of the chooser: its own label (GBK) and the address it plays.
struct ProbedItem {
    std::string label;
    std::string address;
};

// Starts checking the items, items[i] being combo item i + 1, for the episode in videoLink.
// Checks of the same episode already running in the window go on; those of another episode
// stop and their marks go. Nothing happens when the settings turn checks off. UI thread.
void probePlayLines(Program& program, PlayWindow& window, const std::vector<ProbedItem>& items);

// What the chooser shows after an item's label for an outcome, UTF-8: "0.3 秒", "404",
// "无法连接" ...
std::string probeMark(const ProbeResult& result);
// The mark of a line the browser policy refuses, which is never checked.
std::string refusedLineMark();
// An item's own label: its text (GBK) without the mark put after it.
std::string lineLabel(const std::string& itemText);

}  // namespace kestrel
