#include "playback/ad_block_switch.h"

#include "app/program.h"
#include "playback/play_lines.h"

namespace kestrel {

void toggleAdBlockForLine(Program& program, PlayWindow& window) {
    AppState& s = program.state();
    const std::string site = siteOfLine(s.currentInterface);
    if (site.empty()) return;
    program.adBlock().toggleSite(site);
    showPlayUrl(s, window);
}

}  // namespace kestrel
