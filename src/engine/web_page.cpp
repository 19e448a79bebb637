#include "engine/web_page.h"

#include <QSslCertificate>
#include <QWebEngineCertificateError>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineProfile>
#include <QWebEngineQuotaRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <set>

#include "engine/added_authorities.h"
#include "engine/js_string.h"
#include "engine/player_script.h"
#include "engine/web_address.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

// In the program's own world, which the page can neither see nor undo, and before any script of
// the page runs: a copy or cut, whether the page's execCommand asked for it in a click of the
// user's or the user's own keys did, is cancelled before any handler of the page sees it, with
// nothing put into the event's data, so nothing reaches the desktop's clipboard.
constexpr const char* kNoClipboardWrites = R"JS((function () {
  var refuse = function (e) { e.preventDefault(); e.stopImmediatePropagation(); };
  window.addEventListener('copy', refuse, true);
  window.addEventListener('cut', refuse, true);
})();)JS";

// In the page's own world, before any of its scripts: without the constructors no audio graph
// can be built. The page's sound is muted as well, which covers a context the page still finds.
constexpr const char* kNoWebAudio = R"JS((function () {
  ['AudioContext', 'webkitAudioContext', 'OfflineAudioContext', 'webkitOfflineAudioContext']
      .forEach(function (name) { try { delete window[name]; } catch (e) {} });
})();)JS";

// In the program's own world of every document of the page: the hiding sheet (%1) as the last
// element of the document, put back whenever the page takes it out, and restored whenever it
// changes the element's text or attributes. The page's scripts see the element, but whatever
// they do to it through the document is undone before the next frame is drawn.
constexpr const char* kHidingSheet = R"JS((function () {
  var css = %1;
  var style = document.createElement('style');
  style.textContent = css;
  var put = function () {
    var root = document.documentElement;
    if (root && (style.parentNode !== root || root.lastElementChild !== style)) root.appendChild(style);
  };
  var keep = function () {
    if (style.textContent !== css) style.textContent = css;
    while (style.attributes.length) style.removeAttribute(style.attributes[0].name);
    if (style.sheet && style.sheet.disabled) style.sheet.disabled = false;
  };
  new MutationObserver(put).observe(document, {childList: true, subtree: true});
  new MutationObserver(keep).observe(style, {attributes: true, childList: true, characterData: true, subtree: true});
  put();
})();)JS";

constexpr const char* kHidingScriptName = "kestrel-element-hiding";

QWebEngineScript documentScript(const char* name, const QString& source, quint32 world) {
    QWebEngineScript script;
    script.setName(QString::fromLatin1(name));
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(world);
    script.setRunsOnSubFrames(true);
    return script;
}

}  // namespace

// Every page alive, to tell whether a renderer still shows another one (UI thread).
static std::set<const WebPage*>& livePages() {
    static std::set<const WebPage*> pages;
    return pages;
}

WebPage::WebPage(WebRole role, QObject* parent, QWebEngineProfile* onProfile,
                 ContentFilter* contentFilter, bool withPlayerScript)
    : QWebEnginePage(onProfile != nullptr ? onProfile : QWebEngineProfile::defaultProfile(),
                     parent),
      role_(role),
      contentFilter_(contentFilter) {
    livePages().insert(this);
    applySettings();
    guardProfile(profile());
    scripts().insert(documentScript("kestrel-no-clipboard-writes",
                                    QString::fromLatin1(kNoClipboardWrites),
                                    QWebEngineScript::ApplicationWorld));
    if (role_ == WebRole::Hidden) {
        // The hidden browser is never seen and never heard.
        setAudioMuted(true);
        scripts().insert(documentScript("kestrel-no-web-audio", QString::fromLatin1(kNoWebAudio),
                                        QWebEngineScript::MainWorld));
    } else if (withPlayerScript) {
        // The program reaches the page's video through its own script in every frame, with a
        // token of this page's own.
        scripts().insert(documentScript("kestrel-player", playerScript(newPlayerToken()),
                                        QWebEngineScript::ApplicationWorld));
    }

    // A page learns nothing of the machine: every device, location, notification, screen and
    // mouse-lock request is denied.
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, Feature feature) {
                setFeaturePermission(origin, feature, PermissionDeniedByUser);
            });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::quotaRequested, this,
            [](QWebEngineQuotaRequest request) { request.reject(); });

    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [this](QWebEngineFullScreenRequest request) {
                if (role_ != WebRole::Player) {
                    request.reject();
                    return;
                }
                request.accept();
                setFullScreen(request.toggleOn());
            });
    // A certificate error is never waved through: the one error accepted is an authority the
    // engine does not know, when the chain verifies, end to end, to an authority the user
    // added (the chain's signatures, dates, purpose and host, checked apart from the engine),
    // and the engine lets that error be overridden at all. Anything else is refused and shown
    // as refused.
    connect(this, &QWebEnginePage::certificateError, this,
            [this](QWebEngineCertificateError error) {
                if (error.type() == QWebEngineCertificateError::CertificateAuthorityInvalid &&
                    error.isOverridable() && !addedAuthorities().empty()) {
                    QList<QByteArray> chain;
                    for (const QSslCertificate& c : error.certificateChain()) {
                        chain.append(c.toDer());
                    }
                    if (addedAuthorities().vouchFor(chain, error.url().host())) {
                        error.acceptCertificate();
                        return;
                    }
                }
                error.rejectCertificate();
                emit certificateRefused(error.url());
            });
    // A crashed or killed renderer cannot ask to leave full screen any more.
    connect(this, &QWebEnginePage::renderProcessTerminated, this, [this] { setFullScreen(false); });
}

WebPage::~WebPage() {
    alive_->alive = false;
    livePages().erase(this);
}

void WebPage::prepareFor(const QUrl& url) {
    if (contentFilter_ == nullptr) return;
    for (const QWebEngineScript& old : scripts().find(QString::fromLatin1(kHidingScriptName))) {
        scripts().remove(old);
    }
    const QString sheet = contentFilter_->hidingStyleSheet(url);
    if (sheet.isEmpty()) return;
    // Most pages get the same sheet, of the rules for every site: its script is written once.
    static QString lastSheet;
    static QString lastScript;
    if (sheet != lastSheet) {
        lastScript = QString::fromLatin1(kHidingSheet).arg(jsStringLiteral(sheet));
        lastSheet = sheet;
    }
    scripts().insert(
        documentScript(kHidingScriptName, lastScript, QWebEngineScript::ApplicationWorld));
}

void WebPage::noteBlocked() { emit blockedCountChanged(++blockedCount_); }

void WebPage::endRenderer() {
    const qint64 pid = renderProcessPid();
    if (pid <= 0) return;
    for (const WebPage* other : livePages()) {
        if (other != this && other->renderProcessPid() == pid) return;
    }
    killProcess(pid);
}

void WebPage::applySettings() {
    using S = QWebEngineSettings;
    QWebEngineSettings* s = settings();
    const bool player = role_ == WebRole::Player;
    // The search page and every parsing page run on script, and the program reads documents by
    // script.
    s->setAttribute(S::JavascriptEnabled, true);
    // Parsing pages show pictures around the player; the search result's posters are read by
    // address, and loading them costs little.
    s->setAttribute(S::AutoLoadImages, true);
    // Pop-ups from script are the parsing pages' ad channel; nothing the program shows needs one.
    s->setAttribute(S::JavascriptCanOpenWindows, false);
    // A page neither reads nor writes the user's clipboard: no script access and no paste, and
    // the copy and cut that the engine would still carry out for a click of the user's
    // (execCommand) are cancelled by kNoClipboardWrites. The user's own copy from a page is
    // refused with them: nothing in either browser is worth the desktop's clipboard.
    s->setAttribute(S::JavascriptCanAccessClipboard, false);
    s->setAttribute(S::JavascriptCanPaste, false);
    // Keyboard users can still reach a player's links and buttons.
    s->setAttribute(S::LinksIncludedInFocusChain, true);
    // Players keep their volume and position there; the default profile is off the record, so
    // nothing outlives the run.
    s->setAttribute(S::LocalStorageEnabled, true);
    // Local content (the program's own notice page) reaches neither the network nor files.
    s->setAttribute(S::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(S::LocalContentCanAccessFileUrls, false);
    // Off: parsing pages write the address they were given into their own scripts, which an
    // auditor of reflected script would take for an attack.
    s->setAttribute(S::XSSAuditingEnabled, false);
    // Arrow keys belong to the player (seeking, volume), not to moving between links.
    s->setAttribute(S::SpatialNavigationEnabled, false);
    // No <a ping> requests to trackers.
    s->setAttribute(S::HyperlinkAuditingEnabled, false);
    // Nothing to animate: the player's page has no scroll bars.
    s->setAttribute(S::ScrollAnimatorEnabled, false);
    // A dead parsing page shows the engine's own error text rather than an empty frame, and the
    // browser reports that load as finished.
    s->setAttribute(S::ErrorPageEnabled, true);
    // No plugins, and no built-in PDF viewer that a page could open.
    s->setAttribute(S::PluginsEnabled, false);
    s->setAttribute(S::PdfViewerEnabled, false);
    // Only the player's video may fill the screen; the hidden browser is never seen.
    s->setAttribute(S::FullScreenSupportEnabled, player);
    // No screen sharing from a page.
    s->setAttribute(S::ScreenCaptureEnabled, false);
    // Players may draw with WebGL; the search page has no use for it.
    s->setAttribute(S::WebGLEnabled, player);
    // Canvas-drawn player controls and subtitles stay smooth where a GPU is there.
    s->setAttribute(S::Accelerated2dCanvasEnabled, true);
    // The program shows no page icons: no requests for them.
    s->setAttribute(S::AutoLoadIconsForPage, false);
    s->setAttribute(S::TouchIconsEnabled, false);
    // The player takes the keyboard when its page loads (space pauses); the hidden browser must
    // never take it from the main window's lists.
    s->setAttribute(S::FocusOnNavigationEnabled, player);
    // Nothing is printed from the program; the engine's default.
    s->setAttribute(S::PrintElementBackgrounds, true);
    // An https page does not pull scripts over plain http.
    s->setAttribute(S::AllowRunningInsecureContent, false);
    // Location is denied anyway; plain http origins do not even get to ask.
    s->setAttribute(S::AllowGeolocationOnInsecureOrigins, false);
    // A page cannot raise its window over the user's other windows.
    s->setAttribute(S::AllowWindowActivationFromJavaScript, false);
    // The page lies flush with the window's edges: players size themselves to the view.
    s->setAttribute(S::ShowScrollBars, false);
    // Parsing pages start their video by themselves, as inside any player; the hidden browser
    // stays silent (media elements wait for a gesture that never comes; Web Audio, which this
    // does not hold back, is taken away and the page muted).
    s->setAttribute(S::PlaybackRequiresUserGesture, !player);
    // WebRTC does not reveal the machine's local addresses.
    s->setAttribute(S::WebRTCPublicInterfacesOnly, true);
    // No name lookups for links nobody follows.
    s->setAttribute(S::DnsPrefetchEnabled, false);
    // A file dropped on the browser is not opened (that would be a file: address).
    s->setAttribute(S::NavigateOnDropEnabled, false);
    // A custom scheme (a player's "open in app" link) is never handed to the desktop.
    s->setUnknownUrlSchemePolicy(S::DisallowUnknownUrlSchemes);
}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (isWebAddress(url)) return true;
    // Inline frames of the page's own markup.
    if (!isMainFrame && url.scheme() == QLatin1String("about") &&
        url.path() == QLatin1String("srcdoc")) {
        return true;
    }
    // Content the program made itself (its notice page, setHtml): only the program loads
    // addresses as typed, and Browser::setAddress lets no data: address of a line through.
    if (isMainFrame && type == NavigationTypeTyped && url.scheme() == QLatin1String("data")) {
        return true;
    }
    // file:, data:, javascript:, blob:, qrc: and every custom scheme, whether a link, a
    // redirect, a location write or a meta refresh asked for it: the page stays as it was.
    // (qrc: parts of a page are refused by the engine view's request filter.)
    return false;
}

QWebEnginePage* WebPage::createWindow(WebWindowType) {
    // Pop-ups and target=_blank links are dropped: a parsing page plays in its own view, and
    // the pages it tries to open beside it are ads.
    return nullptr;
}

QStringList WebPage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) {
    // A page never gets to pick the user's files.
    return {};
}

// Dialogs from a page would stop the program's windows behind a modal box that the page can
// raise in a loop; they are silenced: alerts vanish, confirms and prompts are cancelled.
void WebPage::javaScriptAlert(const QUrl&, const QString&) {}

bool WebPage::javaScriptConfirm(const QUrl&, const QString&) { return false; }

bool WebPage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) {
    return false;
}

void WebPage::setFullScreen(bool on) {
    // A request to enter always reaches the view: the engine leaves full screen by itself when
    // the page navigates away, without a request, so what was remembered may be stale.
    if (fullScreen_ == on && !on) return;
    fullScreen_ = on;
    emit fullScreenChanged(on);
}

void WebPage::leaveFullScreen() {
    // The view has given the screen back already; the page is only told.
    fullScreen_ = false;
    triggerAction(QWebEnginePage::ExitFullScreen);
}

void guardProfile(QWebEngineProfile* profile) {
    static const char* const kGuarded = "kestrelGuarded";
    if (!profile || profile->property(kGuarded).toBool()) return;
    profile->setProperty(kGuarded, true);
    // Nothing a page offers is saved to disk.
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                     [](QWebEngineDownloadRequest* download) { download->cancel(); });
}

}  // namespace kestrel
