#include "lookup/title_lookup.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include "app/blocking_call.h"
#include "app/busy.h"
#include "app/fetch_ahead.h"
#include "lookup/episode_builders.h"
#include "lookup/page_document.h"
#include "lookup/page_scripts.h"
#include "lookup/title_library.h"
#include "net/fetch.h"
#include "pages/search_page.h"
#include "text/codepage.h"
#include "text/extract.h"
#include "ui/dialogs.h"
#include "ui/image_list.h"

namespace kestrel {

const std::string kNoSearchTextMessage = utf8ToGbk("请输入需要搜索的电视剧或电影名称");
const std::string kNoResultMessage = utf8ToGbk("对不起，没有搜索到你想要的资源");
const std::string kNoResultCaption = utf8ToGbk("提示");
const std::string kWaitingCaption = utf8ToGbk("正在获取剧集,请稍候....");
const std::string kAllEpisodesCaption = utf8ToGbk("全部剧集");

namespace {

void clearDetailsPage(MainWindow& w, bool showBack) {
    w.剧情标签->setCaption({});
    w.剧情海报->setPicture(std::string_view());
    clearItems(*w.剧集列表);
    w.剧集分组框->setTitleText(kWaitingCaption);
    w.返回按钮->setShown(showBack);
    hideTitleLibrary(w);
}

bool isCategoryCode(const std::string& code) {
    return code == "dianshi" || code == "zongyi" || code == "dongman" || code == "dianying";
}

// Ends the lookup of this generation as "nothing found": the hidden browser's page goes first,
// with its load, its connections and its renderer, and only then the box appears, so that a box
// the user leaves open holds nothing of the page. Queued, so that it never runs inside a
// callback of the page, which could not be deleted at once there; a lookup started meanwhile
// keeps its page and makes this one moot.
void dropPageAsNothingFound(Program& program, const std::shared_ptr<LookupContext>& context,
                            std::uint64_t generation) {
    QPointer<Browser> browser = program.mainWindow().超文本浏览框1;
    QMetaObject::invokeMethod(
        browser.data(),
        [browser, context, generation] {
            if (browser.isNull() || context->generation.load() != generation) return;
            browser->abandonLoad();
            messageBox(kNoResultMessage, kNoResultCaption, MessageIcon::Information);
        },
        Qt::QueuedConnection);
}

// The lookup of this generation ends as "nothing found" unless it has ended already.
void endAsNothingFound(Program& program, const std::shared_ptr<LookupContext>& context,
                       std::uint64_t generation) {
    if (context->generation.load() != generation || context->isolated == generation) return;
    context->isolated = generation;
    dropPageAsNothingFound(program, context, generation);
}

// Keeps the search page of the current generation within the context's bounds: a timer that
// ends the lookup when the time is up and meanwhile measures the document. It ends itself once
// the page has been isolated or another lookup has started.
void watchSearchPage(Program& program, const std::shared_ptr<LookupContext>& context) {
    const std::uint64_t generation = context->generation.load();
    const SearchPageBounds bounds = context->bounds;
    QPointer<Browser> browser = program.mainWindow().超文本浏览框1;
    auto* timer = new QTimer(browser);
    QPointer<QTimer> alive = timer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // When the last measurement was sent, -1 once answered; when the page last answered one,
    // -1 before the first answer (a renderer that is still starting is not hung).
    auto probeSent = std::make_shared<qint64>(-1);
    auto lastAnswer = std::make_shared<qint64>(-1);
    QObject::connect(timer, &QTimer::timeout, timer, [=, &program] {
        if (context->generation.load() != generation || context->isolated == generation) {
            timer->deleteLater();
            return;
        }
        const qint64 now = clock->elapsed();
        if (now >= bounds.time.count()) {
            timer->deleteLater();
            endAsNothingFound(program, context, generation);
            return;
        }
        if (browser.isNull() || !browser->hasView()) return;
        if (*lastAnswer >= 0 && now - *lastAnswer >= bounds.unanswered.count()) {
            timer->deleteLater();
            endAsNothingFound(program, context, generation);
            return;
        }
        // One measurement at a time, so a busy page is not flooded; one sent to a document that
        // the navigation then replaced never answers, so one unanswered for a second is sent
        // again. Each measures only what was parsed since the one before.
        if (*probeSent >= 0 && now - *probeSent < 1000) return;
        *probeSent = now;
        browser->runJavaScript(documentSizeScript(), ScriptWorld::Isolated,
                               [=, &program](const QVariant& answer) {
                                   if (alive.isNull()) return;
                                   *probeSent = -1;
                                   // The blank page before the search page has come says
                                   // nothing of the renderer that will show it.
                                   const long long size = answer.toLongLong();
                                   if (size < 0) return;
                                   *lastAnswer = clock->elapsed();
                                   if (size <= bounds.documentChars) return;
                                   alive->deleteLater();
                                   endAsNothingFound(program, context, generation);
                               });
    });
    timer->start(static_cast<int>(std::min(bounds.probeEvery, bounds.time).count()));
}

}  // namespace

std::string searchAddress(const std::string& searchServerBase, const std::string& title) {
    return searchServerBase + "/index.php?kw=" + percentEncode(title, false, true);
}

void searchClicked(Program& program, const std::shared_ptr<LookupContext>& contextPtr) {
    LookupContext& context = *contextPtr;
    AppState& state = program.state();
    MainWindow& w = program.mainWindow();
    if (!passesBusyRule(state, BusyGuard::BothFlags)) return;
    const std::string text = w.搜索框->content();
    if (text.empty()) {
        messageBox(kNoSearchTextMessage);
        return;
    }
    ++context.generation;
    clearDetailsPage(w, true);
    state.detailsPoster.clear();
    state.selectedTitle = text;
    state.searchUrl = searchAddress(state.settings.searchServerBase, text);
    w.超文本浏览框1->setAddress(state.searchUrl);
    watchSearchPage(program, contextPtr);
    w.选择夹EX1->setCurrentPage(MainWindow::kDetailsPage);
}

void posterClicked(Program& program, const std::shared_ptr<LookupContext>& contextPtr, int index) {
    LookupContext& context = *contextPtr;
    AppState& state = program.state();
    MainWindow& w = program.mainWindow();
    ++context.generation;
    w.超文本浏览框1->setAddress({});
    state.selectedTitle = getCellText(*w.图片列表, index, 1);
    w.选择夹EX1->setCurrentPage(MainWindow::kDetailsPage);
    clearDetailsPage(w, false);
    state.detailsPoster.clear();
    state.searchUrl = searchAddress(state.settings.searchServerBase, state.selectedTitle);
    w.超文本浏览框1->setAddress(state.searchUrl);
    watchSearchPage(program, contextPtr);
}

void isolateSearchResult(Program& program, PageDocument& document,
                         const std::shared_ptr<LookupContext>& context,
                         const std::string& address) {
    // The blank page of a poster click, and every report after the first for one lookup (our
    // own write replaces the document and may be reported as a load), start nothing.
    if (address.empty() || address == "about:blank") return;
    const std::uint64_t generation = context->generation.load();
    if (generation == 0 || context->isolated == generation) return;
    context->isolated = generation;
    auto superseded = [&] { return context->generation.load() != generation; };

    AppState& state = program.state();
    state.resultLinks.clear();
    state.resultImages.clear();
    document.bind(program.mainWindow().超文本浏览框1);
    // The result block alone becomes the document, and its links and images are read.
    TextList links;
    TextList images;
    document.keepOnlyDiv("b-mainpic", 0, links, images);
    if (superseded()) return;
    state.resultLinks = std::move(links);
    state.resultImages = std::move(images);
    if (state.resultImages.empty()) {
        // Nothing more is read from the page: it goes before the box, like a page that ran past
        // its bounds.
        dropPageAsNothingFound(program, context, generation);
        return;
    }
    startDetails(program, context);
}

void startDetails(Program& program, const std::shared_ptr<LookupContext>& context) {
    AppState& state = program.state();
    state.detailsReady = false;
    EpisodeChain chain;
    chain.state = &state;
    chain.window = &program.mainWindow();
    chain.context = context;
    chain.generation = context->generation.load();
    chain.titleUrl = state.resultLinks.empty() ? std::string() : state.resultLinks.back();
    context->runningChain = chain.generation;
    const bool film = state.categoryCode == "dianying";
    const bool started = startWorker(state, [chain, film] {
        if (film) {
            buildFilmLink(chain);
        } else {
            buildNumberedEpisodes(chain);
        }
    });
    if (!started) return;  // shutting down
    showSynopsisAndPoster(program, *context);
}

void showSynopsisAndPoster(Program& program, LookupContext& context) {
    AppState& state = program.state();
    MainWindow& w = program.mainWindow();
    if (state.resultImages.empty()) return;
    const std::uint64_t generation = context.generation.load();
    const std::string image = state.resultImages.back();
    // The synopsis page is asked for beside the poster rather than after it; the poster still
    // shows as soon as it is in. A lookup that is superseded meanwhile leaves the page untaken.
    FetchAhead synopsis;
    if (isCategoryCode(state.categoryCode)) {
        const TransferOptions options{.timeoutMs =
                                          static_cast<long>(context.bounds.synopsisTime.count())};
        synopsis.start(state,
                       [url = state.searchUrl, options] { return fetchPageResult(url, options); });
    }
    const std::string poster = runBlocking(
        [image] { return fetchImage(image, TransferOptions{.maxBodyBytes = kMaxPosterBytes}); });
    if (context.generation.load() != generation) return;
    w.剧情海报->setPicture(poster);
    state.detailsPoster = poster;
    if (!synopsis.pending()) return;
    const PageResult page = synopsis.take();
    if (context.generation.load() != generation) return;
    const std::string text = synopsisText(cutSynopsis(page.body));
    // A synopsis that could not be fetched says why instead of leaving the label blank.
    w.剧情标签->setCaption(text.empty() ? failureWords(page.failure) : text);
}

}  // namespace kestrel
