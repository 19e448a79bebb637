// The engine module's side of EngineView: a QWebEngineView with the program's policy page.
#include "engine/engine_view.h"

#include <QNetworkProxyFactory>
#include <QOpenGLContext>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <chrono>
#include <memory>
#include <utility>

#include "engine/added_authorities.h"
#include "engine/engine_plugin.h"
#include "engine/engine_trust.h"
#include "engine/js_string.h"
#include "engine/web_address.h"
#include "engine/web_page.h"

namespace kestrel {

namespace {

// Chromium's net::ERR_ABORTED: the load was replaced by another navigation or stopped.
constexpr int kErrAborted = -3;
// How long a replaced page waits for its deletion.
constexpr std::chrono::milliseconds kRetireAfter{1000};
// How long after a page's load the player's spare page is made: its page, its renderer's start
// and its warm-up then no longer take the time of the new page's first frames.
constexpr std::chrono::milliseconds kSpareAfter{300};

// Run in the program's own world of the player's spare page, on its own empty document: text in
// the default families, upright and bold, with Chinese among it, and on a canvas drawn at once.
// A renderer's first text otherwise waits for each font to be looked up, opened and shaped, and
// the next line's page would pay for that in its first layout and its first canvas frame.
constexpr const char* kWarmUp = R"JS((function () {
  var d = document, b = d.body || d.documentElement;
  var c = d.createElement('canvas'), g = c.getContext('2d');
  c.width = 64;
  c.height = 16;
  ['sans-serif', 'serif', 'monospace'].forEach(function (family) {
    ['normal', 'bold'].forEach(function (weight) {
      var p = d.createElement('p');
      p.style.font = weight + ' 16px ' + family;
      p.textContent = 'Aa0 \u64ad\u653e';
      b.appendChild(p);
      g.font = weight + ' 16px ' + family;
      g.fillText('Aa0 \u64ad\u653e', 0, 12);
    });
  });
  void b.offsetHeight;
  g.getImageData(0, 0, 1, 1);
})();)JS";

filters::ResourceType requestType(QWebEngineUrlRequestInfo::ResourceType type) {
    using I = QWebEngineUrlRequestInfo;
    using T = filters::ResourceType;
    switch (type) {
        case I::ResourceTypeMainFrame:
        case I::ResourceTypeNavigationPreloadMainFrame:
            return T::Document;
        case I::ResourceTypeSubFrame:
        case I::ResourceTypeNavigationPreloadSubFrame:
            return T::Subdocument;
        case I::ResourceTypeStylesheet:
            return T::Stylesheet;
        case I::ResourceTypeScript:
        case I::ResourceTypeWorker:
        case I::ResourceTypeSharedWorker:
        case I::ResourceTypeServiceWorker:
            return T::Script;
        case I::ResourceTypeImage:
        case I::ResourceTypeFavicon:
            return T::Image;
        case I::ResourceTypeFontResource:
            return T::Font;
        case I::ResourceTypeMedia:
            return T::Media;
        case I::ResourceTypeXhr:
            return T::XmlHttpRequest;
        case I::ResourceTypePing:
        case I::ResourceTypeCspReport:
            return T::Ping;
        case I::ResourceTypeObject:
        case I::ResourceTypePluginResource:
            return T::Object;
        case I::ResourceTypeWebSocket:
            return T::WebSocket;
        default:
            return T::Other;
    }
}

// Refuses the program's built-in resources (qrc:) to every page, whatever asks for them; for a
// page that is only read, also what only draws it: what builds a document (frames, scripts,
// script requests) goes through. Then the content filter has its say, and the page counts what
// it refused. The one document the program itself loads to ready a page (ownDocument) is not
// the content filter's: its lists may still be being read then, and a wait for them would hold
// back the request that readies the page.
class SubresourceFilter : public QWebEngineUrlRequestInterceptor {
  public:
    SubresourceFilter(bool drawingParts, ContentFilter* content, WebPage* page,
                      QUrl ownDocument = {})
        : QWebEngineUrlRequestInterceptor(page),
          drawingParts_(drawingParts),
          content_(content),
          page_(page),
          ownDocument_(std::move(ownDocument)) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (info.requestUrl().scheme() == QLatin1String("qrc")) {
            info.block(true);
            return;
        }
        if (drawingParts_) {
            switch (info.resourceType()) {
                case QWebEngineUrlRequestInfo::ResourceTypeImage:
                case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
                case QWebEngineUrlRequestInfo::ResourceTypeMedia:
                case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
                case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
                    info.block(true);
                    return;
                default:
                    break;
            }
        }
        if (!ownDocument_.isEmpty() &&
            info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame &&
            info.requestUrl() == ownDocument_) {
            // Once: a later load of the same address is the page's own again.
            ownDocument_.clear();
            return;
        }
        if (content_ != nullptr && content_->blocks(info.requestUrl(), info.firstPartyUrl(),
                                                    requestType(info.resourceType()))) {
            info.block(true);
            page_->noteBlocked();
        }
    }

  private:
    const bool drawingParts_;
    ContentFilter* const content_;
    WebPage* const page_;
    QUrl ownDocument_;
};

class WebEngineView final : public QWebEngineView, public EngineView {
  public:
    WebEngineView(const BrowserOptions& options, EngineViewEvents events, QWidget* parent)
        : QWebEngineView(parent), options_(options), events_(std::move(events)) {
        // A page that is only read has a profile of its own, off the record like the default
        // one. The engine drains a response cut off on a connection that is kept alive, for
        // seconds after its page has gone; the profile's connections end with the profile,
        // which goes with the view's last page, so a dropped page's connection goes at once,
        // while a page that loads keeps its connection for the next address.
        if (options_.blockSubresources) profile_ = std::make_shared<QWebEngineProfile>();
        replacePage(false);
    }
    ~WebEngineView() override {
        // The engine's view tears the pages down after this class is gone: nothing a page still
        // signals then may reach this class's members or its owner.
        silence();
        if (page_ != nullptr) disconnect(page_, nullptr, this, nullptr);
        if (spare_ != nullptr) disconnect(spare_, nullptr, this, nullptr);
    }

    void warmUp(const QUrl& origin) override {
        if (options_.role != WebRole::Hidden || pageUsed_ || spare_ != nullptr) return;
        // The hidden browser's first page is its spare, readied here rather than after a load.
        if (!isWebAddress(origin)) {
            makeSpare(QUrl(QStringLiteral("about:blank")), false);
            return;
        }
        // The site's own root, a real main-frame load: its renderer is then one the site's pages
        // load into (one started on about:blank is left for another when the first page of the
        // site comes), its server's certificate is checked now (and vouched for by the page
        // where the engine does not know its authority: the engine asks about a certificate for
        // a main frame only, and drops a mere preconnect that meets one it does not know), and
        // the connection it opened stays in the profile for the first search page. Nothing of this
        // page is reported: it is no page the program asked for.
        QUrl root = origin.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                    QUrl::RemoveUserInfo);
        root.setPath(QStringLiteral("/"));
        makeSpare(root, false);
    }

    QWidget* widget() override { return this; }
    QWebEnginePage* webPage() override { return page_; }
    void navigateTo(const QUrl& url) override {
        // The hidden browser loads through the engine into the page it has: that page never
        // gets the user's click, without which its beforeunload cannot ask anything; a load of
        // the engine's own is no event its navigation handlers could cancel; and a page that
        // hangs runs past its lookup's time bound, which drops it. A new page would cost every
        // lookup a renderer started afresh.
        WebPage* old = nullptr;
        if (options_.role == WebRole::Player) {
            old = replacePage(spare_ != nullptr && spareReady_);
        } else if (isHttpUrl(url)) {
            dropUnreadySpare();
            if (takesSpare(url)) old = replacePage(true);
        }
        pageUsed_ = true;
        page_->prepareFor(url);
        page_->load(url);
        showInstead(old);
    }
    void navigateToText(const QString& address) override {
        if (options_.role == WebRole::Hidden) dropUnreadySpare();
        WebPage* old = replacePage(spare_ != nullptr && spareReady_);
        pageUsed_ = true;
        page_->prepareFor(QUrl(address));
        // Run in the program's own world of a page that has shown nothing yet: no page script
        // exists that could see it.
        page_->runJavaScript(QStringLiteral("location.replace(%1);").arg(jsStringLiteral(address)),
                             QWebEngineScript::ApplicationWorld);
        showInstead(old);
    }
    void runScript(const QString& script, ScriptWorld world,
                   const std::function<void(const QVariant&)>& callback) override {
        const quint32 id = world == ScriptWorld::Isolated ? QWebEngineScript::ApplicationWorld
                                                          : QWebEngineScript::MainWorld;
        pageUsed_ = true;
        if (!callback) {
            page_->runJavaScript(script, id);
            return;
        }
        page_->runJavaScript(script, id,
                             [this, alive = page_->alive(), callback](const QVariant& v) {
                                 // A page going away answers with nothing; its caller hears nothing
                                 // instead.
                                 if (!alive->alive) return;
                                 InCallback in(*this);
                                 callback(v);
                             });
    }
    QString userAgent() override { return page_->profile()->httpUserAgent(); }
    void leaveFullScreen() override { page_->leaveFullScreen(); }
    void silence() override { events_ = {}; }
    void drop() override {
        silence();
        page_->triggerAction(QWebEnginePage::Stop);
        page_->endRenderer();
        hide();
        if (callbacks_ > 0) {
            deleteLater();
        } else {
            delete this;
        }
    }

  private:
    // Marks the time a callback of the page runs: the page must not be deleted under it.
    struct InCallback {
        explicit InCallback(WebEngineView& v) : view(v) { ++view.callbacks_; }
        ~InCallback() { --view.callbacks_; }
        WebEngineView& view;
    };

    // ownDocument: the address the program loads into the page to ready it, if any.
    WebPage* makePage(const QUrl& ownDocument = {}) {
        // Off the record, on the default profile or the view's own: the program keeps nothing
        // between runs.
        auto* page =
            new WebPage(options_.role, this, profile_.get(),
                        options_.drawn ? options_.contentFilter : nullptr, options_.playerScript);
        // A profile must outlive its pages, which the engine's view and its children delete
        // after the view: each page's ending lets go of its share once the page has gone, and
        // the last share takes the profile with it.
        if (profile_ != nullptr) connect(page, &QObject::destroyed, [keep = profile_] {});
        page->setUrlRequestInterceptor(new SubresourceFilter(
            options_.blockSubresources, options_.contentFilter, page, ownDocument));
        return page;
    }

    // The view's next page, made ahead of the load it is for: loading url starts its renderer,
    // so that load goes into a process that already runs instead of waiting for one to start.
    // warmFonts: once its document is in, the renderer's fonts are warmed with text of the
    // program's own.
    void makeSpare(const QUrl& url, bool warmFonts) {
        spare_ = makePage(url);
        spareReady_ = false;
        connect(spare_, &QWebEnginePage::loadFinished, this, [this, warmFonts] {
            spareReady_ = true;
            if (warmFonts) {
                spare_->runJavaScript(QString::fromLatin1(kWarmUp),
                                      QWebEngineScript::ApplicationWorld);
            }
        });
        spare_->load(url);
    }

    // The player's next page, made while the user watches, so that a change of line does not
    // wait for a renderer to start. The hidden browser keeps none past its first page, which
    // warmUp readies.
    void prepareSpare() {
        if (options_.role != WebRole::Player || spare_ != nullptr) return;
        makeSpare(QUrl(QStringLiteral("about:blank")), true);
    }

    // Whether the hidden browser's load of url goes into the page warmUp readied: an http(s)
    // address does once that page has its root's document. One still loading it is dropped
    // first: a load asked of a page whose own first load is about to end can be lost with no
    // report at all, and the lookup would wait out its bound. The blank page a poster press
    // writes first goes to the page the view has, leaving the readied one to the address after.
    bool takesSpare(const QUrl& url) const {
        return options_.role == WebRole::Hidden && spare_ != nullptr && spareReady_ &&
               isHttpUrl(url);
    }

    // The readied page is dropped while it still loads its own document, so nothing of that is
    // left for a page that must start empty.
    void dropUnreadySpare() {
        if (spare_ == nullptr || spareReady_) return;
        WebPage* unready = std::exchange(spare_, nullptr);
        disconnect(unready, nullptr, this, nullptr);
        unready->triggerAction(QWebEnginePage::Stop);
        retire(unready);
    }

    // Makes the view's next page, with the whole policy, or takes the spare for it, and returns
    // the page it replaces (null when the page was still fresh and stays, or is the first), no
    // longer heard: showInstead() then puts the new page on the view once its load is asked
    // for.
    WebPage* replacePage(bool takeSpare) {
        // A page that has done nothing yet is as fresh as a new one, unless the spare is to
        // take its place.
        if (page_ != nullptr && !pageUsed_ && !takeSpare) return nullptr;
        WebPage* old = page_;
        pageUsed_ = false;
        if (takeSpare) {
            page_ = spare_;
            disconnect(spare_, nullptr, this, nullptr);
            spare_ = nullptr;
        } else {
            page_ = makePage();
        }
        connect(page_, &WebPage::fullScreenChanged, this, [this](bool on) {
            InCallback in(*this);
            if (events_.fullScreenChanged) events_.fullScreenChanged(on);
        });
        connect(page_, &WebPage::certificateRefused, this, [this](const QUrl& url) {
            InCallback in(*this);
            // What the page asked for itself, not a picture or a frame from another server.
            const QUrl asked = page_->requestedUrl();
            if (events_.certificateRefused && url.scheme() == asked.scheme() &&
                url.host() == asked.host() && url.port(443) == asked.port(443)) {
                events_.certificateRefused(url);
            }
        });
        connect(page_, &WebPage::blockedCountChanged, this, [this](int count) {
            InCallback in(*this);
            if (events_.blockedCountChanged) events_.blockedCountChanged(count);
        });
        // A new page has blocked nothing yet.
        if (old != nullptr && events_.blockedCountChanged) events_.blockedCountChanged(0);
        connect(page_, &QWebEnginePage::loadingChanged, this,
                [this](const QWebEngineLoadingInfo& info) {
                    InCallback in(*this);
                    report(info);
                });
        if (old == nullptr) {
            setPage(page_);
            return nullptr;
        }
        disconnect(old, nullptr, this, nullptr);
        return old;
    }

    // Puts the new page on the view in place of the old one, which is stopped and its renderer
    // ended, for retire(). After the new page's load is asked for: its request is on its way
    // while the view changes pages, instead of waiting for it.
    void showInstead(WebPage* old) {
        if (old == nullptr) return;
        old->triggerAction(QWebEnginePage::Stop);
        old->endRenderer();
        // setPage deletes a page that is the view's child: kept apart until retired.
        old->setParent(nullptr);
        setPage(page_);
        old->setParent(this);
        retire(old);
    }

    // Deletes a replaced page a moment later: it holds nothing any more (stopped, without a
    // renderer), and its teardown then does not hold up the next page's load on this thread.
    // A timer, not deleteLater, so that a message box's own loop does not put it off.
    void retire(WebPage* old) {
        if (old == nullptr) return;
        QTimer::singleShot(kRetireAfter, this, [this, page = QPointer<WebPage>(old)] {
            if (page.isNull()) return;
            if (callbacks_ > 0) {
                page->deleteLater();
            } else {
                delete page.data();
            }
        });
    }

    void report(const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) return;
        // The page has what it needs: the spare is made a moment later, off the user's path.
        QTimer::singleShot(kSpareAfter, this, [this] { prepareSpare(); });
        if (!events_.loadEnded) return;
        const bool finished = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ||
                              (info.status() == QWebEngineLoadingInfo::LoadFailedStatus &&
                               info.errorCode() != kErrAborted);
        events_.loadEnded(EngineLoad{info.url(), finished});
    }

    const BrowserOptions options_;
    EngineViewEvents events_;
    // The profile of a page that is only read, shared with its pages; null: the default profile.
    std::shared_ptr<QWebEngineProfile> profile_;
    WebPage* page_ = nullptr;
    WebPage* spare_ = nullptr;
    bool spareReady_ = false;
    bool pageUsed_ = false;
    int callbacks_ = 0;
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
        // The engine lowers the CPU priority of a renderer none of whose pages is on screen, and
        // the hidden browser's page never is: on a busy desktop every lookup would then wait
        // behind the other programs' work. The engine reads its switches when its first page is
        // made, that is, after this.
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--disable-renderer-backgrounding")) {
            flags.append(flags.isEmpty() ? "" : " ").append("--disable-renderer-backgrounding");
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        }
        // The loader has chosen how the views draw (ui/drawing.h): with OpenGL, through the
        // context it made and set as Qt's global share context, or, where that context was
        // never made, in software: Qt Quick's software back end, and Chromium compositing in
        // software too.
        const QOpenGLContext* shared = QOpenGLContext::globalShareContext();
        if (shared == nullptr || !shared->isValid()) {
            if (!flags.contains("--disable-gpu")) flags.append(" --disable-gpu");
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        } else {
#ifdef Q_OS_LINUX
            // There the engine's views draw through Qt Quick on OpenGL, which the engine
            // selects itself when it starts with the application; loaded later, it is
            // selected here, before the first view. Elsewhere Qt Quick's own choice stands.
            if (QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGLRhi) {
                QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGLRhi);
            }
#endif
        }
        return true;
    }();
    (void)prepared;
    return new WebEngineView(options, std::move(events), parent);
}

bool EnginePlugin::trustAddedAuthorities(const QString& pemFile) {
    const bool read = addedAuthorities().load(pemFile);
    // The engine's verifier trusts them too, so that their servers cost no refused handshake;
    // the page's check covers any the verifier could not take.
    if (!trustInEngineVerifier(addedAuthorities().certificates())) {
        qWarning("kestrel: the browser engine's verifier cannot take the added authorities");
    }
    return read;
}

}  // namespace kestrel
