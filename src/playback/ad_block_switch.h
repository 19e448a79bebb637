// The play window's B key: blocking off, or on again, for the site of the line playing, for a
// parsing page that breaks without what the lists refuse. The choice is kept in the settings
// file, and the line reloads under it.
#pragma once

namespace kestrel {

class Program;
class PlayWindow;

void toggleAdBlockForLine(Program& program, PlayWindow& window);

}  // namespace kestrel
