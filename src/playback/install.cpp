/*
 * Connects the program's table of handlers to the playback routines. The library adapter and the
 * player options sit in one feature object that the program keeps, and the handler for a new play
 * window reads them from there. The edition's line source is chosen once, here, and both play
 * window handlers use that same one.
 */
#include "playback/install.h"

#include "app/program.h"
#include "playback/about.h"
#include "playback/ad_block_switch.h"
#include "playback/manual_entry.h"
#include "playback/play_lines.h"
#include "playback/play_lines_13.h"
#include "playback/player_control.h"
#include "playback/player_library.h"

namespace kestrel {

namespace {

// What every play window's player shares: the user's library and the options.
struct PlayerFeature : Feature {
    std::unique_ptr<PlayerLibrary> library;
    PlayerOptions options;
};

}  // namespace

void installPlayback(Program& program, PlayerOptions options) {
    auto& player = program.keepFeature(std::make_unique<PlayerFeature>());
    player.options = options;
    // Stays null when the state has no library at this moment, so the library has to be set before
    // this call for players to get it.
    if (program.state().library) player.library = playerLibraryOf(*program.state().library);
    Handlers& h = program.handlers();
    h.episodePressed = [](Program& p, int index) { openEpisode(p, index); };
    h.manualEntry = [](Program& p) { enterManualLink(p); };
    h.playWatch = [](Program& p, const TitleInfo& title, const EpisodeWatch& watch) {
        playWatch(p, title, watch);
    };
    h.about = [](Program& p) { openAbout(p); };
    h.aboutWindowCreated = [](Program& p, AboutWindow& w) { onAboutWindowCreated(p, w); };
    h.aboutLabelPressed = [](Program& p, AboutWindow&) { openPublisherSite(p); };
    h.adBlockToggled = [](Program& p, PlayWindow& w) { toggleAdBlockForLine(p, w); };
    // The combo's selection names the line; the index the window reports is the same.
    const LineSource& lines =
        program.settings().edition == Edition::V13 ? edition13::listingLines() : publisherLines();
    // player is captured by reference, so the feature must stay alive where keepFeature put it for
    // as long as this handler can run.
    h.playWindowCreated = [&player, &lines](Program& p, PlayWindow& w) {
        // Made ahead of onPlayWindowCreated, which loads the first address, so the control already
        // exists when that page starts to load.
        if (p.settings().playerControl) {
            new PlayerControl(p, w, player.library.get(), player.options);
        }
        onPlayWindowCreated(p, w, lines);
    };
    h.playLineChanged = [&lines](Program& p, PlayWindow& w, int) {
        onPlayLineChanged(p, w, lines);
    };
}

}  // namespace kestrel
