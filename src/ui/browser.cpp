#include "ui/browser.h"

#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

#include "ui/ui_thread.h"

namespace kestrel {

namespace {

// Chromium's net::ERR_ABORTED: the load was replaced by another navigation or stopped.
constexpr int kErrAborted = -3;

}  // namespace

QUrl addressToUrl(const std::string& address) {
    if (address.empty()) return QUrl(QStringLiteral("about:blank"));
    const QByteArray bytes(address.data(), static_cast<qsizetype>(address.size()));
    // Strict parsing keeps every escape as written; an address that strict parsing refuses
    // (spaces, raw non-ASCII bytes) is taken tolerantly.
    QUrl url = QUrl::fromEncoded(bytes, QUrl::StrictMode);
    if (!url.isValid()) url = QUrl::fromEncoded(bytes, QUrl::TolerantMode);
    return url;
}

Browser::Browser(QWidget* parent) : QWebEngineView(parent), PackControl(this) {
    connect(page(), &QWebEnginePage::loadingChanged, this, &Browser::onLoadingChanged);
}

Browser::~Browser() = default;

void Browser::setAddress(const std::string& address) {
    {
        std::lock_guard lock(modelMutex_);
        address_ = address;
    }
    postToUi(this, [this, url = addressToUrl(address)] { page()->load(url); });
}

std::string Browser::address() const {
    std::lock_guard lock(modelMutex_);
    return address_;
}

void Browser::onLoadingChanged(const QWebEngineLoadingInfo& info) {
    const bool finished = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ||
                          (info.status() == QWebEngineLoadingInfo::LoadFailedStatus &&
                           info.errorCode() != kErrAborted);
    if (!finished) return;
    emit pageLoaded(info.url().toEncoded().toStdString());
}

}  // namespace kestrel
