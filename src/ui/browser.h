// 超文本浏览框: the embedded web browser. The control itself is a plain widget; the engine view
// inside it is made on first use (the first address written, or the first script run), so a
// window that holds a browser costs nothing until it browses, and the browser engine, which
// starts with its first view, does not start with the program.
#pragma once

#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <string>

#include "engine/engine_view.h"
#include "engine/web_address.h"
#include "ui/pack_control.h"

class QWebEnginePage;

namespace kestrel {

class Browser : public QWidget, public PackControl {
    Q_OBJECT
  public:
    explicit Browser(QWidget* parent = nullptr, BrowserOptions options = {});
    ~Browser() override;

    // Writing the address starts navigation, always through the engine's own loading, never a
    // script of the page shown. The player loads every address in a fresh page: the page shown
    // so far goes with its renderer, so it can neither hold, cancel nor watch the next address
    // (the user's command), and a hung one blocks nothing. The empty text navigates to about:blank.
    // The address is sent byte for byte: percent-escapes (even of unreserved characters, "%61") are
    // kept as written. An address that is not http, https or about:blank (isNavigableAddress)
    // is refused: the browser stays on what it showed, the address is not taken, and
    // addressRefused is raised. Safe on any thread; the first address taken makes the engine
    // view.
    void setAddress(const std::string& address);
    // The last address taken; safe on any thread.
    std::string address() const;
    // Shows a page the program made itself, as a data: address that becomes the address. UI
    // thread.
    void showLocalPage(const QString& html);
    // The view has left full screen: the page leaves it too; no fullScreenChanged follows. UI
    // thread; nothing happens before the view exists.
    void exitFullScreen();

    // Whether the engine view has been made (UI thread).
    bool hasView() const { return !view_.isNull(); }
    // Makes the engine view now, starting the engine if it does not run yet, so that the first
    // address does not wait for it; nothing is loaded. Given the address of the site that the
    // first address will be on, the view also readies a page for it (EngineView::warmUp),
    // still requesting nothing (UI thread).
    void prepare(const std::string& site = {});
    // The engine's page, made on first use; null when the engine cannot be loaded (UI thread).
    QWebEnginePage* page();
    // The User-Agent header the engine sends for this browser's pages, so that a request made
    // beside the engine looks the same to a site. Makes the view on first use (UI thread); empty
    // when the engine cannot be loaded.
    QString userAgent();
    // Runs a script in the page, in the given world; the callback gets its answer, unless the
    // page goes first. Makes the view on first use (UI thread). Without an engine the callback
    // is never called.
    void runJavaScript(const QString& script, ScriptWorld world,
                       const std::function<void(const QVariant&)>& callback);
    // Stops the current load and drops the page with its document and renderer, at once (not
    // on a later turn of the event loop, which a message box's own loop would put off); nothing
    // is reported. The next use makes a fresh, empty page. The address stays as written (UI
    // thread).
    void abandonLoad();

  signals:
    // A document finished loading, with its address: the address as written when it is the
    // document last asked for, else the engine's (percent-encoded ASCII). Raised when the
    // main frame's load succeeds or fails with an error page; a load that is stopped or replaced
    // by the next navigation raises nothing. Qt WebEngine reports no per-frame completion, so a
    // page with frames raises one event.
    void pageLoaded(const std::string& address);
    // setAddress refused the address; raised on the UI thread.
    void addressRefused(const std::string& address);
    // The page entered or left full screen (WebRole::Player only).
    void fullScreenChanged(bool on);
    // The document was refused for its server's certificate: "host[:port]" of its address, the
    // port named when the address names one.
    void certificateRefused(const std::string& server);
    // The content filter refused another request of the page shown, count in all; 0 when a new
    // page takes its place.
    void blockedCountChanged(int count);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    // The view, made on first call; null when the engine cannot be loaded.
    EngineView* engine();
    // Makes the engine view and its page, with the whole web policy; the one place a view is
    // built.
    EngineView* createView();

    void navigate(const std::string& address);
    void onLoadEnded(const EngineLoad& load);

    BrowserOptions options_;
    // The view as a widget, and as the engine's interface; both go together.
    QPointer<QWidget> view_;
    EngineView* engine_ = nullptr;
    // Set once the browser is being deleted: no view is made any more.
    bool closing_ = false;
    std::string address_;  // guarded by modelMutex_
};

// The URL for an address: strict parsing, tolerant for addresses strict parsing refuses, and
// about:blank for the empty text. QUrl decodes escaped unreserved characters, so setAddress
// hands the engine the address as text when that would change it.
QUrl addressToUrl(const std::string& address);
// Whether setAddress takes the address: the empty text, or an http, https or about:blank URL.
bool isNavigableAddress(const std::string& address);

}  // namespace kestrel
