/*
 * Brings the shared program record to its starting state and takes it apart again at exit. The two
 * functions are a pair: the first hands the net library a pointer to the record's own stop flag,
 * so the record must stay where it is until the second takes that pointer back.
 */
#include "app/app_state.h"

#include "net/stop_flag.h"

namespace kestrel {

void initAppState(AppState& state, Settings settings) {
    state.listReady = false;
    state.detailsReady = false;
    state.selectedTitle.clear();
    state.pageNumber = 0;
    state.categoryCode.clear();
    state.listBlockHtml.clear();
    state.listLoadFailure.clear();
    state.gridTitles.clear();
    state.gridPosterUrls.clear();
    createImageGroup(state.posterImages);
    state.videoLink.clear();
    state.episodeLabel.clear();
    state.interfaceLines.clear();
    state.currentInterface.clear();
    state.playUrl.clear();
    state.searchUrl.clear();
    state.manualLink.clear();
    state.resultLinks.clear();
    state.resultImages.clear();
    createImageGroup(state.episodeImages);
    state.detailsPoster.clear();
    state.preferredLinePrefix.clear();
    state.settings = std::move(settings);
    // The settings must be in place first, because the library is built from the path and history
    // values in state.settings.
    state.library =
        std::make_unique<UserLibrary>(state.settings.libraryPath, state.settings.history);
    // Lowered before it is handed over, so no transfer sees a flag left raised.
    state.stopRequested = false;
    setStopFlag(&state.stopRequested);
}

void releaseAppState(AppState& state) {
    // The changes still queued are made before the program ends.
    state.library.reset();
    setStopFlag(nullptr);
    destroyImageGroup(state.posterImages);
    destroyImageGroup(state.episodeImages);
    for (TextList* list : {&state.gridTitles, &state.gridPosterUrls, &state.interfaceLines,
                           &state.resultLinks, &state.resultImages}) {
        // Swapping with an empty temporary gives the memory back, where clear() may keep the
        // capacity.
        TextList().swap(*list);
    }
    for (std::string* text :
         {&state.selectedTitle, &state.categoryCode, &state.listBlockHtml, &state.listLoadFailure,
          &state.videoLink, &state.episodeLabel, &state.currentInterface, &state.playUrl,
          &state.searchUrl, &state.manualLink, &state.detailsPoster, &state.preferredLinePrefix}) {
        std::string().swap(*text);
    }
}

}  // namespace kestrel
