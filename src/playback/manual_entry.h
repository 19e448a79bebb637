// Manual link entry: the user pastes the address of any video page and the play window opens on
// it as on an episode.
#pragma once

namespace kestrel {

class Program;

void enterManualLink(Program& program);

}  // namespace kestrel
