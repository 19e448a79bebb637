#include "lookup/episode_builders.h"

#include <functional>
#include <utility>

#include "app/app_state.h"
#include "app/main_window.h"
#include "app/workers.h"
#include "lookup/title_library.h"
#include "lookup/title_lookup.h"
#include "net/http_request.h"
#include "pages/episode_cutting.h"
#include "ui/ui_thread.h"

namespace kestrel {

namespace {

bool stopped(const EpisodeChain& c) { return c.state->stopRequested.load(); }

bool current(const EpisodeChain& c) { return c.context->generation.load() == c.generation; }

// UI thread: a chain that stops early ends its hold on detailsReady, unless a newer chain runs.
void abandon(const EpisodeChain& c) {
    if (c.context->runningChain != c.generation) return;
    c.context->runningChain = 0;
    c.state->detailsReady = true;
}

// Runs change on the UI thread while the chain is still the newest; otherwise the chain is
// abandoned there. Checking on the UI thread, where every new lookup begins, means no change of
// an older chain can land after the newer lookup has cleared the list.
void whileCurrent(const EpisodeChain& c, std::function<void(IconListBox&)> change) {
    IconListBox* list = c.window->剧集列表;
    postToUi(list, [c, list, change = std::move(change)] {
        if (stopped(c)) return;
        if (!current(c)) {
            abandon(c);
            return;
        }
        change(*list);
    });
}

void abandonLater(const EpisodeChain& c) {
    postToUi(c.window->剧集列表, [c] { abandon(c); });
}

void prepareList(const EpisodeChain& c, IconListBox& list) {
    resetImages(c.state->episodeImages);
    clearItems(list);
    // The label centred both ways; the address in column 2, which no element draws.
    ensureLayout(list, {{kElementText, 0, 0, 60, 35, false, 4, 0}});
    setAddressColumn(list, 2);
}

// The group's caption names why the title page failed when nothing could be listed, rather
// than presenting an empty list as all the episodes there are.
void finish(const EpisodeChain& c, IconListBox& list, bool focus, const std::string& failure) {
    refreshList(list);
    c.window->剧集分组框->setTitleText(failure.empty() ? kAllEpisodesCaption : failure);
    c.window->返回按钮->setShown(true);
    c.context->runningChain = 0;
    c.state->detailsReady = true;
    showTitleLibrary(*c.state, *c.window);
    if (focus) setElementFocus(&list, true);
}

// The title page as program text, and why it failed in the user's words (empty when it came).
struct TitlePage {
    std::string text;
    std::string failure;
};

TitlePage fetchTitlePage(const EpisodeChain& c) {
    if (c.titleUrl.empty()) return {};
    HttpResponse response = sendHttpRequest({.url = c.titleUrl});
    return {asProgramText(response.text), failureWords(response.failure)};
}

void buildScheme(const EpisodeChain& c, EpisodeScheme scheme) {
    if (stopped(c)) return;
    if (!current(c)) return abandonLater(c);
    const TitlePage page = fetchTitlePage(c);
    const EpisodeCut cut = cutEpisodes(page.text, scheme);
    if (stopped(c)) return;
    const bool last = scheme == EpisodeScheme::Sites;
    const bool found = !cut.items.empty();
    const std::string failure = found ? std::string() : page.failure;
    whileCurrent(c, [c, cut, found, last, failure](IconListBox& list) {
        prepareList(c, list);
        if (!found && !last) return;
        for (size_t i = 1; i <= cut.items.size(); ++i) {
            const int item = addItem(list, true);
            setCellText(list, item, 1, std::to_string(i), true);
            // An item beyond the last path keeps an empty address.
            setCellText(list, item, 2, i <= cut.addresses.size() ? cut.addresses[i - 1] : "");
        }
        finish(c, list, true, failure);
    });
    if (found || last) return;
    auto next = scheme == EpisodeScheme::Numbered ? buildYearEpisodes : buildSiteLinks;
    if (!startWorker(*c.state, [c, next] { next(c); })) abandonLater(c);
}

}  // namespace

void buildFilmLink(const EpisodeChain& c) {
    if (stopped(c)) return;
    if (!current(c)) return abandonLater(c);
    whileCurrent(c, [c](IconListBox& list) {
        prepareList(c, list);
        const int item = addItem(list);
        setCellText(list, item, 1, "1", true);
    });
    const TitlePage page = fetchTitlePage(c);
    const std::string link = cutFilmLink(page.text);
    if (stopped(c)) return;
    const std::string failure = link.empty() ? page.failure : std::string();
    whileCurrent(c, [c, link, failure](IconListBox& list) {
        setCellText(list, 1, 2, link);
        finish(c, list, false, failure);
    });
}

void buildNumberedEpisodes(const EpisodeChain& chain) {
    buildScheme(chain, EpisodeScheme::Numbered);
}

void buildYearEpisodes(const EpisodeChain& chain) { buildScheme(chain, EpisodeScheme::Year); }

void buildSiteLinks(const EpisodeChain& chain) { buildScheme(chain, EpisodeScheme::Sites); }

}  // namespace kestrel
