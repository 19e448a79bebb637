// 超文本浏览框: the embedded web browser over QWebEngineView.
#pragma once

#include <QWebEngineView>
#include <string>

#include "ui/pack_control.h"

class QWebEngineLoadingInfo;

namespace kestrel {

class Browser : public QWebEngineView, public PackControl {
    Q_OBJECT
  public:
    explicit Browser(QWidget* parent = nullptr);
    ~Browser() override;

    // Writing the address starts navigation; the empty text navigates to about:blank. The
    // address is sent byte for byte: percent-escapes (even of unreserved characters, "%61") are
    // kept as written. Safe on any thread.
    void setAddress(const std::string& address);
    // The last address written; safe on any thread.
    std::string address() const;

  signals:
    // A document finished loading, with its address: the address as written when it is the
    // document last asked for, else the engine's (percent-encoded ASCII). Raised when the
    // main frame's load succeeds or fails with an error page; a load that is stopped or replaced
    // by the next navigation raises nothing. Qt WebEngine reports no per-frame completion, so a
    // page with frames raises one event.
    void pageLoaded(const std::string& address);

  private:
    void navigate(const std::string& address);
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    void navigateByScript(const std::string& address);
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

}  // namespace kestrel
