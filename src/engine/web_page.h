// The web policy of both embedded browsers: what a page may load, open, ask for and run. Pages
// come from outside (the portal's search page, third-party parsing pages known for pop-ups,
// redirect ads and hostile scripts), so everything a page could reach beyond its own document is
// refused here, in one place.
#pragma once

#include <QUrl>
#include <QWebEnginePage>
#include <memory>

#include "engine/engine_view.h"

class QWebEngineProfile;

namespace kestrel {

// Whether a page is still there for its script answers. A type of the module's own, not a
// shared_ptr<bool>: Qt WebEngine exports that template's control block too, and the module's
// objects would then carry the library's type information.
struct Liveness {
    bool alive = true;
};

class WebPage : public QWebEnginePage {
    Q_OBJECT
  public:
    // On onProfile, or else on the engine's default profile; either is off the record, and
    // guardProfile secures it.
    // With a content filter, the page hides what its element hiding rules name (see prepareFor).
    // The player's pages carry the player script unless withPlayerScript is false.
    WebPage(WebRole role, QObject* parent = nullptr, QWebEngineProfile* onProfile = nullptr,
            ContentFilter* contentFilter = nullptr, bool withPlayerScript = true);
    ~WebPage() override;

    // The view left full screen on its own (Esc, another line, closing): the page leaves it
    // too, and no fullScreenChanged follows.
    void leaveFullScreen();

    // Ends the page's renderer process at once, unless another page shows in it: a page that
    // is being dropped then reads, runs and holds nothing more, even while its renderer is busy
    // or hung (the engine's own teardown waits for the renderer, seconds for a busy one). Call
    // before deleting the page.
    void endRenderer();

    // False from the moment the page starts going away: the engine then answers every script
    // still waiting, with nothing, and no such answer may reach its caller.
    std::shared_ptr<const Liveness> alive() const { return alive_; }

    // Before the page loads url: its documents, frames included, get the element hiding style
    // sheet for url's site, kept in the document where the page's scripts cannot take it away.
    void prepareFor(const QUrl& url);
    // The request filter refused one more of the page's requests.
    void noteBlocked();

  signals:
    // The page entered or left full screen (player only): the view should fill the screen, or
    // give the screen back. Raised again with false when the page's renderer goes away.
    void fullScreenChanged(bool on);
    // A certificate error was refused: the address of the request whose server presented it.
    void certificateRefused(const QUrl& url);
    // How many of the page's requests the content filter refused so far.
    void blockedCountChanged(int count);

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                          const QString& defaultValue, QString* result) override;

  private:
    void applySettings();
    void setFullScreen(bool on);

    WebRole role_;
    ContentFilter* contentFilter_;
    int blockedCount_ = 0;
    bool fullScreen_ = false;
    std::shared_ptr<Liveness> alive_ = std::make_shared<Liveness>();
};

// Cancels every download the profile is asked for; idempotent.
void guardProfile(QWebEngineProfile* profile);

}  // namespace kestrel
