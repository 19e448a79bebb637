// Plugs playback into the program: the episode click, manual entry, the about command and the
// play and about windows' events, with the routines of the edition in the program's settings.
#pragma once

namespace kestrel {

class Program;

void installPlayback(Program& program);

}  // namespace kestrel
