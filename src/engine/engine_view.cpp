// The engine module's side of EngineView: a QWebEngineView with the program's policy page.
#include "engine/engine_view.h"

#include <QNetworkProxyFactory>
#include <QQuickWindow>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <utility>

#include "engine/engine_plugin.h"
#include "engine/web_page.h"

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

class WebEngineView final : public QWebEngineView, public EngineView {
  public:
    WebEngineView(const BrowserOptions& options, EngineViewEvents events, QWidget* parent)
        : QWebEngineView(parent), events_(std::move(events)) {
        // On the default profile, which is off the record: the program keeps nothing between
        // runs.
        page_ = new WebPage(options.role, this);
        if (options.blockSubresources) {
            page_->setUrlRequestInterceptor(new SubresourceFilter(page_));
        }
        setPage(page_);
        connect(page_, &WebPage::fullScreenChanged, this, [this](bool on) {
            if (events_.fullScreenChanged) events_.fullScreenChanged(on);
        });
        connect(page_, &QWebEnginePage::loadingChanged, this,
                [this](const QWebEngineLoadingInfo& info) { report(info); });
    }

    QWidget* widget() override { return this; }
    QWebEnginePage* webPage() override { return page_; }
    void navigateTo(const QUrl& url) override { page_->load(url); }
    void runScript(const QString& script, ScriptWorld world,
                   const std::function<void(const QVariant&)>& callback) override {
        const quint32 id = world == ScriptWorld::Isolated ? QWebEngineScript::ApplicationWorld
                                                          : QWebEngineScript::MainWorld;
        page_->runJavaScript(script, id, callback);
    }
    QString userAgent() override { return page_->profile()->httpUserAgent(); }
    void leaveFullScreen() override { page_->leaveFullScreen(); }
    void silence() override { events_ = {}; }

  private:
    void report(const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus || !events_.loadEnded) {
            return;
        }
        const bool finished = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ||
                              (info.status() == QWebEngineLoadingInfo::LoadFailedStatus &&
                               info.errorCode() != kErrAborted);
        events_.loadEnded(EngineLoad{info.url(), finished});
    }

    EngineViewEvents events_;
    WebPage* page_ = nullptr;
};

}  // namespace

}  // namespace kestrel

namespace kestrel {

EngineView* EnginePlugin::createView(const BrowserOptions& options, EngineViewEvents events,
                                     QWidget* parent) {
    // Read by the engine when its first page is made: both browsers take the desktop's proxy as
    // a desktop browser does. On Linux the engine then reads http_proxy, https_proxy and
    // no_proxy itself (or the desktop's own settings where it knows them), and never sends
    // loopback addresses to a proxy.
    static const bool prepared = [] {
        QNetworkProxyFactory::setUseSystemConfiguration(true);
#ifdef Q_OS_LINUX
        // There the engine's views draw through Qt Quick on OpenGL, which the engine selects
        // itself when it starts with the application; loaded later, it is selected here,
        // before the first view. Elsewhere Qt Quick's own choice stands.
        if (QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGLRhi) {
            QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGLRhi);
        }
#endif
        return true;
    }();
    (void)prepared;
    return new WebEngineView(options, std::move(events), parent);
}

}  // namespace kestrel
