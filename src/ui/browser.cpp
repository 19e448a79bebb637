#include "ui/browser.h"

#include <QResizeEvent>

#include "ui/convert.h"
#include "ui/ui_thread.h"

namespace kestrel {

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
    // The page goes before the widget's other members, and no call reaches the view while it is
    // half torn down: what its teardown sets off here finds no view.
    closing_ = true;
    QWidget* view = view_.data();
    view_ = nullptr;
    engine_ = nullptr;
    setFocusProxy(nullptr);
    delete view;
}

EngineView* Browser::createView() {
    EngineFactory* factory = engineFactory();
    if (factory == nullptr) return nullptr;
    EngineViewEvents events;
    events.loadEnded = [this](const EngineLoad& load) { onLoadEnded(load); };
    events.fullScreenChanged = [this](bool on) { emit fullScreenChanged(on); };
    events.certificateRefused = [this](const QUrl& url) {
        const QString host = url.host(QUrl::FullyEncoded);
        emit certificateRefused(
            (url.port() >= 0 ? host + QLatin1Char(':') + QString::number(url.port()) : host)
                .toStdString());
    };
    events.blockedCountChanged = [this](int count) { emit blockedCountChanged(count); };
    EngineView* engine = factory->createView(options_, std::move(events), this);
    QWidget* view = engine->widget();
    view->setGeometry(rect());
    setFocusProxy(view);
    // A page that is never drawn costs the engine no layout or painting: it only parses and
    // runs scripts, and answers ours at once even while a large document streams in.
    if (options_.drawn) view->show();
    view_ = view;
    return engine;
}

EngineView* Browser::engine() {
    if (view_.isNull() && !closing_) engine_ = createView();
    return view_.isNull() ? nullptr : engine_;
}

QWebEnginePage* Browser::page() {
    EngineView* e = engine();
    return e != nullptr ? e->webPage() : nullptr;
}

QString Browser::userAgent() {
    EngineView* e = engine();
    return e != nullptr ? e->userAgent() : QString();
}

void Browser::runJavaScript(const QString& script, ScriptWorld world,
                            const std::function<void(const QVariant&)>& callback) {
    if (EngineView* e = engine()) e->runScript(script, world, callback);
}

void Browser::abandonLoad() {
    if (view_.isNull()) return;
    EngineView* e = engine_;
    view_ = nullptr;
    engine_ = nullptr;
    setFocusProxy(nullptr);
    e->drop();
}

void Browser::prepare(const std::string& site) {
    EngineView* e = engine();
    if (e != nullptr && !site.empty()) e->warmUp(QUrl(toQString(site)));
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
    engine_->leaveFullScreen();
}

void Browser::navigate(const std::string& address) {
    EngineView* e = engine();
    if (e == nullptr) return;
    const QUrl url = addressToUrl(address);
    const bool web =
        url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    if (!web || url.toEncoded() == QByteArray::fromStdString(address)) {
        e->navigateTo(url);
    } else {
        // QUrl would rewrite it ("%61" becomes "a"): sent as the text it is.
        e->navigateToText(toQString(address));
    }
}

void Browser::onLoadEnded(const EngineLoad& load) {
    // Each address gets a page of its own, so a load that another address superseded has gone
    // with its page and reports nothing.
    if (!load.finished) return;
    // Report the address as the program wrote it when this is the document it asked for.
    std::string written;
    {
        std::lock_guard lock(modelMutex_);
        written = address_;
    }
    if (load.url == addressToUrl(written)) {
        emit pageLoaded(written.empty() ? std::string("about:blank") : written);
    } else {
        emit pageLoaded(load.url.toEncoded().toStdString());
    }
}

}  // namespace kestrel
