// The play lines of edition 1.3: a built-in first line, then the lines of an outside listing page
// (asked with a fixed cookie) or of a fallback page, in reverse page order and numbered from 2.
#pragma once

namespace kestrel {

class Program;
class PlayWindow;

namespace edition13 {

void onPlayWindowCreated(Program& program, PlayWindow& window);
// Returns false when the window went away while a page was fetched.
bool loadInterfaceLines(Program& program, PlayWindow& window);
void onPlayLineChanged(Program& program, PlayWindow& window);

}  // namespace edition13
}  // namespace kestrel
