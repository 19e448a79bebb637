/*
 * Flips filtering for the current line's site and only then loads the playing address again, so
 * the page comes up under the new choice; without a site nothing changes.
 */
#include "playback/ad_block_switch.h"

#include "app/program.h"
#include "playback/play_lines.h"

namespace kestrel {

void toggleAdBlockForLine(Program& program, PlayWindow& window) {
    AppState& s = program.state();
    const std::string site = siteOfLine(s.currentInterface);
    if (site.empty()) return;
    const bool filtered = program.adBlock().toggleSite(site);
    showPlayUrl(s, window);
    window.showOverlay(filtered ? QStringLiteral("广告拦截已恢复")
                                : QStringLiteral("广告拦截已关闭"));
}

}  // namespace kestrel
