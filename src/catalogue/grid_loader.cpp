#include "catalogue/grid_loader.h"

#include <algorithm>

#include "app/app_state.h"
#include "app/main_window.h"
#include "net/transfer_batch.h"
#include "pages/list_page.h"
#include "ui/controls.h"
#include "ui/icon_list_box.h"
#include "ui/image_list.h"

namespace kestrel {

namespace {

// Item layout: the title line sits 3 pixels under a 130 x 182 poster.
constexpr LayoutElement kTitleElement{kElementText, 0, 185, 130, 20, false, 3, 0};
constexpr LayoutElement kPosterElement{kElementImage, 0, 0, 130, 182, false, 1, 0};

// Poster bytes held at once while they download side by side, beyond the one poster that may
// always fill up to its cap: a page of ordinary posters never waits for it, and a page of huge
// ones costs about what one poster at a time did.
constexpr std::size_t kPosterBytesAtOnce = 512u * 1024u;

}  // namespace

const std::vector<LayoutElement>& posterGridLayout() {
    static const std::vector<LayoutElement> layout{kTitleElement, kPosterElement};
    return layout;
}

std::string progressText(int total, int loaded) {
    // 当前资源共 N 个\r\n已经载入 i 个
    return "\xB5\xB1\xC7\xB0\xD7\xCA\xD4\xB4\xB9\xB2 " + std::to_string(total) +
           " \xB8\xF6\r\n\xD2\xD1\xBE\xAD\xD4\xD8\xC8\xEB " + std::to_string(loaded) + " \xB8\xF6";
}

void fillPosterGrid(AppState& state, MainWindow& window) {
    // Shut-down may free nothing under a running worker, and waits only briefly: once the stop
    // flag is up the loader leaves everything as it is.
    auto stopped = [&state] { return state.stopRequested.load(); };
    if (stopped()) return;

    state.gridTitles.clear();
    state.gridPosterUrls.clear();
    cutGridTitles(state.listBlockHtml, state.gridTitles);
    cutPosterAddresses(state.listBlockHtml, state.gridPosterUrls);
    // Posters are decoded at the size of their cell, not at the size the server sends.
    resetImages(state.posterImages, kPosterElement.width, kPosterElement.height);

    IconListBox& grid = *window.图片列表;
    clearItems(grid);
    ensureLayout(grid, posterGridLayout());

    // Every item takes its title at once, so each poster can go into its own cell as it arrives.
    const int count = static_cast<int>(state.gridTitles.size());
    for (int i = 1; i <= count; ++i) {
        addItem(grid, true);
        setCellText(grid, i, 1, state.gridTitles[i - 1], true);
    }
    int loaded = 0;
    auto arrived = [&](int item, std::string_view bytes) {
        const int k = addImage(state.posterImages, bytes);
        setCellImage(grid, item, 2, imageHandle(state.posterImages, k), true);
        window.标签EX1->setCaption(progressText(count, ++loaded));
    };
    // A title without a poster address of its own shows no picture.
    const std::size_t withPoster = std::min(state.gridTitles.size(), state.gridPosterUrls.size());
    for (int i = static_cast<int>(withPoster) + 1; i <= count; ++i) arrived(i, {});

    const std::vector<std::string> addresses(state.gridPosterUrls.begin(),
                                             state.gridPosterUrls.begin() + withPoster);
    TransferBatchOptions options;
    options.transfer.maxBodyBytes = kMaxPosterBytes;
    options.maxBytesHeld = kPosterBytesAtOnce;
    // The stop flag ends every transfer still running; nothing arrives after that.
    const bool complete = fetchAll(
        addresses, options,
        [&](std::size_t index, TransferResult result) {
            if (!stopped()) arrived(static_cast<int>(index) + 1, result.body);
        },
        &state.stopRequested);
    if (!complete || stopped()) return;

    refreshList(grid);
    window.图片框EX1->setShown(false);
    if (count == 0 && !state.listLoadFailure.empty()) {
        // A page that never came says why in the progress label, rather than passing for an
        // empty catalogue; the next load's busy display clears it. The label has room for two
        // short lines, so the words break where the progress text does.
        std::string words = state.listLoadFailure;
        const std::size_t space = words.find(' ');
        if (space != std::string::npos) words.replace(space, 1, "\r\n");
        window.标签EX1->setCaption(words);
    } else {
        window.标签EX1->setShown(false);
        grid.setShown(true);
    }
    state.listReady = true;
    state.detailsReady = true;
    setElementFocus(&grid, true);
}

void gridLoaderEntry(AppState& state, MainWindow& window) { fillPosterGrid(state, window); }

}  // namespace kestrel
