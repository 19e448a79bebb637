// 超文本浏览框: the embedded web browser over QWebEngineView.
#pragma once

#include <QWebEngineView>
#include <string>

#include "ui/pack_control.h"
#include "ui/web_page.h"

class QWebEngineLoadingInfo;

namespace kestrel {

class Browser : public QWebEngineView, public PackControl {
    Q_OBJECT
  public:
    // The role chooses the page's policy (WebPage): the player may go full screen and starts
    // media by itself.
    explicit Browser(QWidget* parent = nullptr, WebRole role = WebRole::Hidden);
    ~Browser() override;

    // Writing the address starts navigation; the empty text navigates to about:blank. The
    // address is sent byte for byte: percent-escapes (even of unreserved characters, "%61") are
    // kept as written. An address that is not http, https or about:blank (isNavigableAddress)
    // is refused: the browser stays on what it showed, the address is not taken, and
    // addressRefused is raised. Safe on any thread.
    void setAddress(const std::string& address);
    // The last address taken; safe on any thread.
    std::string address() const;
    // Shows a page the program made itself, as a data: address that becomes the address. UI
    // thread.
    void showLocalPage(const QString& html);
    // Asks the page to leave full screen; it answers with fullScreenChanged(false) when it was in
    // full screen. UI thread.
    void exitFullScreen();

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

  private:
    // The one place a page is made: the whole web policy comes with it.
    QWebEnginePage* createPage();
    void navigate(const std::string& address);
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    void navigateByScript(const std::string& address);
    WebRole role_;
    std::string address_;  // guarded by modelMutex_
    // UI thread: a load issued through QUrl that has not finished yet, and an escaped address
    // that waits for it (a page script started meanwhile would be cancelled by that load).
    QUrl issuedUrl_;
    bool loadIssued_ = false;
    std::string deferred_;
    bool hasDeferred_ = false;
};

// The URL for an address: strict parsing, tolerant for addresses strict parsing refuses, and
// about:blank for the empty text. QUrl decodes escaped unreserved characters, so setAddress does
// not navigate through it when that would change the address.
QUrl addressToUrl(const std::string& address);
// Whether setAddress takes the address: the empty text, or an http, https or about:blank URL.
bool isNavigableAddress(const std::string& address);

}  // namespace kestrel
