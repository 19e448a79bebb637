// The title lookup on the main window: the search button and the poster click load the portal's
// search page into the hidden browser; isolateSearchResult cuts the result block out of it when
// it has loaded; startDetails starts the episode builders and shows synopsis and poster.
//
// Each search or poster click is a new lookup generation. The hidden browser's page is isolated
// once per generation, so the reports that follow our own write (or the blank page of a poster
// click) start nothing. A builder chain belongs to the generation that started it and keeps its
// own copy of the title page address; a chain of an older generation stops without touching the
// episode list, so the list always ends with the last title chosen.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "app/program.h"

namespace kestrel {

class PageDocument;

// GBK texts shown by the lookup.
extern const std::string kNoSearchTextMessage;  // 请输入需要搜索的电视剧或电影名称
extern const std::string kNoResultMessage;      // 对不起，没有搜索到你想要的资源
extern const std::string kNoResultCaption;      // 提示
extern const std::string kWaitingCaption;       // 正在获取剧集,请稍候....
extern const std::string kAllEpisodesCaption;   // 全部剧集

// How far the hidden browser may go with one search page. Past either bound the load is
// abandoned and the lookup ends as "nothing found": a hostile or runaway page costs a bounded
// wait and a bounded document, never the engine's minutes on a page of any size.
struct SearchPageBounds {
    // From the address written to the page reported as loaded.
    std::chrono::milliseconds time{20000};
    // Characters of the document parsed so far: its text, and each element as its two tags.
    long long documentChars = 16LL * 1024 * 1024;
    // How often the document is measured while it loads. On the undrawn hidden page the first
    // answer to a script after the load was seen to wait for the next measurement, so this also
    // bounds how long the isolation of a loaded page waits (cheap on a page of normal size).
    std::chrono::milliseconds probeEvery{25};
    // How long the page may leave the measurement unanswered once it has answered one: a
    // renderer that stops answering (a script that never returns) is given up after this.
    std::chrono::milliseconds unanswered{2000};
    // The search page fetched again as text for the synopsis: the whole exchange.
    std::chrono::milliseconds synopsisTime{20000};
};

// What one installed lookup keeps between its handlers and its builder threads.
struct LookupContext {
    SearchPageBounds bounds;
    // Raised on the UI thread by each search or poster click; read by builders on any thread.
    std::atomic<std::uint64_t> generation{0};
    // UI thread: the generation whose page has been isolated, and the generation whose builder
    // chain has not ended yet (0 for none).
    std::uint64_t isolated = 0;
    std::uint64_t runningChain = 0;
};

// The portal's search address of a GBK title: every byte of its UTF-8 form as %XX.
std::string searchAddress(const std::string& searchServerBase, const std::string& title);

// Handlers (UI thread).
// Both keep the search page within the context's bounds (SearchPageBounds).
void searchClicked(Program& program, const std::shared_ptr<LookupContext>& context);
void posterClicked(Program& program, const std::shared_ptr<LookupContext>& context, int index);
void isolateSearchResult(Program& program, PageDocument& document,
                         const std::shared_ptr<LookupContext>& context, const std::string& address);
void startDetails(Program& program, const std::shared_ptr<LookupContext>& context);
void showSynopsisAndPoster(Program& program, LookupContext& context);

}  // namespace kestrel
