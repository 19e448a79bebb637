#include "ui/browser.h"

#include <QResizeEvent>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include "ui/convert.h"
#include "ui/js_string.h"
#include "ui/ui_thread.h"

namespace kestrel {

namespace {

// Chromium's net::ERR_ABORTED: the load was replaced by another navigation or stopped.
constexpr int kErrAborted = -3;

// Lets through what builds a document (frames, scripts, script requests) and refuses what only
// draws it.
class SubresourceFilter : public QWebEngineUrlRequestInterceptor {
  public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        switch (info.resourceType()) {
            case QWebEngineUrlRequestInfo::ResourceTypeImage:
            case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
            case QWebEngineUrlRequestInfo::ResourceTypeMedia:
            case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
            case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
                info.block(true);
                break;
            default:
                break;
        }
    }
};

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

Browser::Browser(QWidget* parent, BrowserOptions options)
    : QWidget(parent), PackControl(this), options_(options) {}

Browser::~Browser() {
    // The page goes before the widget's other members.
    delete view_.data();
}

QWebEnginePage* Browser::createPage() {
    // On the default profile, which is off the record: the program keeps nothing between runs.
    auto* page = new WebPage(options_.role, nullptr);
    if (options_.blockSubresources) page->setUrlRequestInterceptor(new SubresourceFilter(page));
    connect(page, &WebPage::fullScreenChanged, this, &Browser::fullScreenChanged);
    return page;
}

QWebEngineView* Browser::createView() {
    auto* view = new QWebEngineView(this);
    QWebEnginePage* page = createPage();
    page->setParent(view);
    view->setPage(page);
    view->setGeometry(rect());
    setFocusProxy(view);
    connect(page, &QWebEnginePage::loadingChanged, this, &Browser::onLoadingChanged);
    // A page that is never drawn costs the engine no layout or painting: it only parses and
    // runs scripts, and answers ours at once even while a large document streams in.
    if (options_.drawn) view->show();
    return view;
}

QWebEngineView* Browser::view() {
    if (view_.isNull()) view_ = createView();
    return view_.data();
}

QWebEnginePage* Browser::page() { return view()->page(); }

void Browser::runJavaScript(const QString& script, quint32 worldId,
                            const std::function<void(const QVariant&)>& callback) {
    page()->runJavaScript(script, worldId, callback);
}

void Browser::abandonLoad() {
    if (view_.isNull()) return;
    // The page goes whole, with whatever its engine still holds of the load; this may run
    // inside one of the page's own callbacks, so it is deleted later. The next use makes a
    // fresh one.
    QWebEngineView* old = view_.data();
    view_ = nullptr;
    disconnect(old->page(), nullptr, this, nullptr);
    old->hide();
    old->deleteLater();
    setFocusProxy(nullptr);
    loadIssued_ = false;
    hasDeferred_ = false;
}

void Browser::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!view_.isNull()) view_->setGeometry(rect());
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

void Browser::exitFullScreen() {
    // Without a view there is no page, so nothing is in full screen.
    if (view_.isNull()) return;
    if (auto* web = qobject_cast<WebPage*>(page())) web->leaveFullScreen();
}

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
