// The browser engine as the widget pack sees it. The engine (Qt WebEngine over Chromium) is by
// far the largest library the program uses: merely linked, it costs every start tens of
// milliseconds of relocation and tens of megabytes before a single page is shown. It therefore
// lives in a Qt plugin of its own, loaded when the first browser needs a view (engineFactory),
// and everything crosses over through this interface. The header belongs to the module: the
// widget pack includes it, the module includes nothing of the pack.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>

#include "filters/network_filter.h"

class QWebEnginePage;
class QWidget;

namespace kestrel {

// Which browser a page serves; the two differ only in what a player needs.
enum class WebRole {
    Hidden,  // 超文本浏览框1: renders the portal's search page, never seen
    Player,  // 播放链接框: shows the parsing page that plays the video
};

// The program's filter of advertisements and trackers, which the engine asks before every
// request of a page and when a page is about to load. It belongs to the program, not the
// module, and outlives every view. Called on the UI thread.
class ContentFilter {
  public:
    virtual ~ContentFilter() = default;
    // Whether the request is refused; page is the document it is made for (empty: none).
    virtual bool blocks(const QUrl& request, const QUrl& page, filters::ResourceType type) = 0;
    // The element hiding style sheet for a page at url; empty when it hides nothing.
    virtual QString hidingStyleSheet(const QUrl& page) = 0;
};

struct BrowserOptions {
    // The page's policy: the player may go full screen and starts media by itself.
    WebRole role = WebRole::Hidden;
    // The page fetches its documents (frames included), scripts and script requests only:
    // images, media, fonts and style sheets are refused before they are asked for. For a page
    // that is read, never looked at.
    bool blockSubresources = false;
    // False for a page that is only read: the control keeps its place, but the engine never
    // lays out or paints the page.
    bool drawn = true;
    // Asked about every request and, for a page that is drawn, for its hiding sheet; null:
    // nothing is filtered.
    ContentFilter* contentFilter = nullptr;
    // For the player: the program's player script in every frame of its pages, through which
    // the program reaches the page's video (engine/player_script.h).
    bool playerScript = true;
};

// Where a script runs: beside the page's own scripts, or in a world of its own where the page
// cannot replace the functions it calls.
enum class ScriptWorld { Page, Isolated };

// A main-frame load that ended. finished: it succeeded, or failed with the engine's error page
// shown; a load that was stopped or replaced by the next navigation is not finished.
struct EngineLoad {
    QUrl url;
    bool finished = false;
};

struct EngineViewEvents {
    std::function<void(const EngineLoad&)> loadEnded;
    // The page entered or left full screen (player only); false again when its renderer dies.
    std::function<void(bool on)> fullScreenChanged;
    // The document asked for was refused for its server's certificate (the address it asked
    // for); the engine shows its own error page for it.
    std::function<void(const QUrl& url)> certificateRefused;
    // The content filter refused another request of the page shown: how many so far.
    std::function<void(int count)> blockedCountChanged;
};

// One engine view with its page. It is a widget (widget()), owned by the parent it was made
// with; deleting the widget deletes the view.
class EngineView {
  public:
    virtual ~EngineView() = default;
    virtual QWidget* widget() = 0;
    // The engine's page, for what only the engine's own interface offers.
    virtual QWebEnginePage* webPage() = 0;
    // Loads url, for the player in a fresh page; the page shown so far goes with its
    // renderer, at once. So nothing of that page can delay, cancel or watch the load: its
    // beforeunload is never asked, its navigation handlers never see the address, and a hung
    // or crashed renderer is left behind whatever site the next address is on. (The hidden
    // browser's page, never clicked and bounded in time by its lookup, loads in place.)
    virtual void navigateTo(const QUrl& url) = 0;
    // The same for an address that QUrl would rewrite (it decodes "%61" to "a", and so does
    // every form of it the engine takes): the fresh page, still empty and the program's own,
    // is sent to the address as written, so the server gets the bytes the program built.
    virtual void navigateToText(const QString& address) = 0;
    // The callback gets the script's answer, unless the page goes first.
    virtual void runScript(const QString& script, ScriptWorld world,
                           const std::function<void(const QVariant&)>& callback) = 0;
    // Readies the hidden browser for its first load on the site of origin (a site's scheme, host
    // and port), which then waits neither for a renderer to start nor for a connection to that
    // site: a page of its own loads the site's root ("/"), which starts its renderer, has the
    // site's certificate checked and leaves its connection open for the next page. No load of
    // it is reported; the next http(s) address loads into that page once its document is in
    // (about:blank leaves it for the address after), and into a page of its own before that.
    // Nothing happens once the view has loaded anything, or for the player, which readies its
    // next page by itself.
    virtual void warmUp(const QUrl& origin) = 0;
    // The User-Agent header the page's requests carry.
    virtual QString userAgent() = 0;
    // The view gave the screen back by itself: the page leaves full screen too, unreported.
    virtual void leaveFullScreen() = 0;
    // No event is raised any more.
    virtual void silence() = 0;
    // Stops the load and deletes the view with its page, silenced: at once, unless a callback
    // of the page is running (then as that returns). The renderer and the connections go with
    // it.
    virtual void drop() = 0;
};

// The module's one entry point: it makes views, each a child of parent and reporting through
// events.
class EngineFactory {
  public:
    virtual ~EngineFactory() = default;
    virtual EngineView* createView(const BrowserOptions& options, EngineViewEvents events,
                                   QWidget* parent) = 0;
    // Both browsers trust the authorities of this PEM file beside the system's store, in place
    // of any file given before; the empty path trusts the system's store alone. False, adding
    // none, when the file cannot be read or holds no certificate.
    virtual bool trustAddedAuthorities(const QString& pemFile) = 0;
};

// The engine module's factory, loaded on the first call (UI thread); null when the module cannot
// be loaded or was built against another shape of this interface, which is said once on the
// diagnostic output.
EngineFactory* engineFactory();

// Both browsers trust the authorities of this PEM file beside the system's store (the empty
// path: none): handed to the engine when it loads, or at once when it has; the engine is never
// loaded for it (UI thread).
void trustAddedAuthoritiesInBrowsers(const QString& pemFile);

// Runs hook on the UI thread just before the engine module loads, or at once when it has loaded:
// work that the first page needs, and that should cost a program without browsers nothing,
// starts beside the engine's own start. One hook; a later one replaces it.
void beforeEngineLoads(std::function<void()> hook);

}  // namespace kestrel

// The plugin's interface id. Its version goes up with every change to the classes above, so a
// module built against another shape of them is refused before any of its code runs.
#define KESTREL_ENGINE_FACTORY_IID "io.kestrel.EngineFactory/5"
Q_DECLARE_INTERFACE(kestrel::EngineFactory, KESTREL_ENGINE_FACTORY_IID)
