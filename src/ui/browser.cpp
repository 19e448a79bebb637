#include "ui/browser.h"

#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

#include "ui/convert.h"
#include "ui/js_string.h"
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

bool isNavigableAddress(const std::string& address) {
    return address.empty() || isWebAddress(addressToUrl(address));
}

Browser::Browser(QWidget* parent, WebRole role)
    : QWebEngineView(parent), PackControl(this), role_(role) {
    setPage(createPage());
    connect(page(), &QWebEnginePage::loadingChanged, this, &Browser::onLoadingChanged);
}

Browser::~Browser() = default;

QWebEnginePage* Browser::createPage() {
    auto* webPage = new WebPage(role_, this);
    connect(webPage, &WebPage::fullScreenChanged, this, &Browser::fullScreenChanged);
    return webPage;
}

void Browser::setAddress(const std::string& address) {
    if (!isNavigableAddress(address)) {
        postToUi(this, [this, address] { emit addressRefused(address); });
        return;
    }
    {
        std::lock_guard lock(modelMutex_);
        address_ = address;
    }
    postToUi(this, [this, address] { navigate(address); });
}

std::string Browser::address() const {
    std::lock_guard lock(modelMutex_);
    return address_;
}

void Browser::showLocalPage(const QString& html) {
    const QByteArray address = "data:text/html;charset=utf-8," + QUrl::toPercentEncoding(html);
    {
        std::lock_guard lock(modelMutex_);
        address_ = address.toStdString();
    }
    // Straight to the page: setAddress would refuse a data: address.
    navigate(address.toStdString());
}

void Browser::exitFullScreen() { page()->triggerAction(QWebEnginePage::ExitFullScreen); }

void Browser::navigate(const std::string& address) {
    hasDeferred_ = false;
    const QUrl url = addressToUrl(address);
    const bool web =
        url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    if (!web || url.toEncoded() == QByteArray::fromStdString(address)) {
        issuedUrl_ = url;
        loadIssued_ = true;
        page()->load(url);
        return;
    }
    if (loadIssued_) {
        deferred_ = address;
        hasDeferred_ = true;
        return;
    }
    navigateByScript(address);
}

void Browser::navigateByScript(const std::string& address) {
    // QUrl decodes escaped unreserved characters ("%61" becomes "a"); the page's own navigation
    // takes the text as written, so the server sees the bytes the program built.
    page()->runJavaScript(
        QStringLiteral("window.location.href = %1;").arg(jsStringLiteral(toQString(address))));
}

void Browser::onLoadingChanged(const QWebEngineLoadingInfo& info) {
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) return;
    if (loadIssued_ && info.url() == issuedUrl_) {
        loadIssued_ = false;
        if (hasDeferred_) {
            // The document was superseded before anyone asked for it: no report.
            hasDeferred_ = false;
            navigateByScript(deferred_);
            return;
        }
    }
    const bool finished = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ||
                          (info.status() == QWebEngineLoadingInfo::LoadFailedStatus &&
                           info.errorCode() != kErrAborted);
    if (!finished) return;
    // Report the address as the program wrote it when this is the document it asked for.
    std::string written;
    {
        std::lock_guard lock(modelMutex_);
        written = address_;
    }
    if (info.url() == addressToUrl(written)) {
        emit pageLoaded(written.empty() ? std::string("about:blank") : written);
    } else {
        emit pageLoaded(info.url().toEncoded().toStdString());
    }
}

}  // namespace kestrel
