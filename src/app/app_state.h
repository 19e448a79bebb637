// AppState: the one program-wide record that every window handler and every worker reads and
// writes. Data passes between the steps of a feature through these members, never as arguments.
// Texts are GBK bytes; lists are 1-based in the program's eyes (TextList index + 1). What only
// one feature uses, such as the lookup's document access on the hidden browser, is that
// feature's own object, kept alive by Program (Program::keepFeature).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "app/settings.h"
#include "app/user_library.h"
#include "app/workers.h"
#include "text/extract.h"
#include "ui/image_list.h"

namespace kestrel {

struct AppState {
    // The busy flags: set and tested on the UI thread, set again as a worker's last step.
    std::atomic<bool> listReady{false};
    std::atomic<bool> detailsReady{false};

    std::string selectedTitle;
    int32_t pageNumber = 0;
    std::string categoryCode;
    std::string listBlockHtml;
    // Why the list page of the last catalogue load failed, in the user's words; empty when it
    // loaded. The grid loader shows it in place of an empty grid.
    std::string listLoadFailure;
    TextList gridTitles;
    TextList gridPosterUrls;
    ImageList posterImages;
    std::string videoLink;
    std::string episodeLabel;
    TextList interfaceLines;
    std::string currentInterface;
    std::string playUrl;
    std::string searchUrl;
    std::string manualLink;
    TextList resultLinks;
    TextList resultImages;
    ImageList episodeImages;
    // The details page's poster as fetched: what the library keeps of it is made from these.
    std::string detailsPoster;
    // The play line a resumed watch asks for: the play window selects the line with this prefix
    // when its list has one. Empty for the first line.
    std::string preferredLinePrefix;

    // The user's history and favourites; made at start-up, opened on first use.
    std::unique_ptr<UserLibrary> library;
    // Counts the details page's reads of the library: a row that comes after a newer read was
    // asked for (another title, another lookup) is dropped.
    std::uint64_t detailsLibraryRead = 0;

    Settings settings;

    // Raised once at shut-down; workers and every transfer watch it.
    std::atomic<bool> stopRequested{false};
    std::shared_ptr<WorkerRegistry> workers = std::make_shared<WorkerRegistry>();
};

// Start-up, UI thread: every list and text empty, both image lists created, both flags false,
// and the stop flag handed to the net library.
void initAppState(AppState& state, Settings settings);
// Exit, UI thread, only once no worker runs: releases every member (the image lists with their
// images) and detaches the stop flag from the net library.
void releaseAppState(AppState& state);

}  // namespace kestrel
