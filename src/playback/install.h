// Plugs playback into the program: the episode click, manual entry, the about command and the
// play and about windows' events, with the routines of the edition in the program's settings.
// Every play window's player reaches the page's video with the options given.
#pragma once

#include "playback/player_control.h"

namespace kestrel {

class Program;

void installPlayback(Program& program, PlayerOptions options = {});

}  // namespace kestrel
