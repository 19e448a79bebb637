// The player's side of the user's library: positions per episode, marks and speed per title,
// read and written on the library's writer thread.
#pragma once

#include <memory>

#include "playback/player_control.h"

namespace kestrel {

class UserLibrary;

// Over the program's library; the library must outlive it.
std::unique_ptr<PlayerLibrary> playerLibraryOf(UserLibrary& library);

}  // namespace kestrel
