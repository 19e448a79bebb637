// The play lines of edition 1.3: a built-in first line, then the lines of an outside listing page
// (asked with a fixed cookie) or of a fallback page, in reverse page order and numbered from 2.
#pragma once

#include <vector>

#include "playback/line_probes.h"

namespace kestrel {

class Program;
class PlayWindow;
struct AppState;
struct Settings;

namespace edition13 {

void onPlayWindowCreated(Program& program, PlayWindow& window);
// Returns false when the window went away while a page was fetched.
bool loadInterfaceLines(Program& program, PlayWindow& window);
void onPlayLineChanged(Program& program, PlayWindow& window);
// Each combo item's label and the address it plays for videoLink: the built-in line first.
std::vector<ProbedItem> probedItems(const Settings& settings, const AppState& state);

}  // namespace edition13
}  // namespace kestrel
