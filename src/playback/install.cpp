#include "playback/install.h"

#include "app/program.h"
#include "playback/about.h"
#include "playback/manual_entry.h"
#include "playback/play_lines.h"
#include "playback/play_lines_13.h"

namespace kestrel {

void installPlayback(Program& program) {
    Handlers& h = program.handlers();
    h.episodePressed = [](Program& p, int index) { openEpisode(p, index); };
    h.manualEntry = [](Program& p) { enterManualLink(p); };
    h.about = [](Program& p) { openAbout(p); };
    h.aboutWindowCreated = [](Program& p, AboutWindow& w) { onAboutWindowCreated(p, w); };
    h.aboutLabelPressed = [](Program& p, AboutWindow&) { openPublisherSite(p); };
    // The combo's selection names the line; the index the window reports is the same.
    const LineSource& lines =
        program.settings().edition == Edition::V13 ? edition13::listingLines() : publisherLines();
    h.playWindowCreated = [&lines](Program& p, PlayWindow& w) { onPlayWindowCreated(p, w, lines); };
    h.playLineChanged = [&lines](Program& p, PlayWindow& w, int) {
        onPlayLineChanged(p, w, lines);
    };
}

}  // namespace kestrel
