#include "app/play_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QShowEvent>
#include <QTimer>

#include "ui/convert.h"
#include "ui/fonts.h"

namespace kestrel {

namespace {

// The skin's bar; the browser takes the rest of the window.
constexpr int kBarHeight = 30;
constexpr int kOverlayMargin = 16;

int keyCode(QKeyCombination key) {
    return key.toCombined() & ~static_cast<int>(Qt::KeypadModifier);
}

// The widget an event goes to, or null. An application's filter also sees the page's own items
// inside the engine, which is built without run-time type information: UBSan's type check
// cannot read what those are and would report reading their widget flag.
[[gnu::no_sanitize("vptr")]] QWidget* widgetReceiver(QObject* receiver) {
    return receiver->isWidgetType() ? static_cast<QWidget*>(receiver) : nullptr;
}

}  // namespace

PlayWindow::PlayWindow(const Settings& settings, QWidget* parent, ContentFilter* contentFilter)
    : QWidget(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setGeometry(50, 50, 1090, 653);
    const std::string caption = settings.displayName + versionText(settings.edition);
    ownCaption_ = toQString(caption);
    setWindowTitle(ownCaption_);

    播放窗口ex = new WindowSkin(this, {.minimiseButton = false, .closeButton = true});
    播放窗口ex->setCaption(caption);
    // The browser fills the window below the bar and no more: players put their full-screen
    // button at the page's right edge, and the page hides its own scroll bars.
    播放链接框 = new Browser(this, BrowserOptions{.role = WebRole::Player,
                                                  .contentFilter = contentFilter,
                                                  .playerScript = settings.playerControl});
    播放链接框->setAccessibleName(QStringLiteral("播放页面"));
    fitBrowser();
    // After the browser, so the combo stacks above the skin's bar.
    播放接口组合框 = new ComboBox(this);
    播放接口组合框->setGeometry(912, 5, 141, 24);
    播放接口组合框->setFont(uiFont("微软雅黑", 9));
    // Small, in the bar left of the chooser.
    blockedLabel = new QLabel(this);
    blockedLabel->setGeometry(800, 5, 106, 24);
    blockedLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    blockedLabel->setFont(uiFont("微软雅黑", 8));
    blockedLabel->setStyleSheet(QStringLiteral("color:#888"));
    blockedLabel->hide();
    QObject::connect(播放链接框, &Browser::blockedCountChanged, this,
                     [this](int count) { showBlocked(count); });
    // B: blocking off, or on again, for the line's site.
    bindKey(Qt::Key_B, [this] {
        if (!onAdBlockToggled) return false;
        onAdBlockToggled();
        return true;
    });

    QObject::connect(播放接口组合框, &ComboBox::selectionChanged, this, [this](int index) {
        // The next line plays in the window, not over the whole screen.
        leaveFullScreen();
        if (onPlayLineChanged) onPlayLineChanged(index);
    });
    QObject::connect(播放链接框, &Browser::fullScreenChanged, this, [this](bool on) {
        if (on) {
            enterFullScreen();
        } else {
            leaveFullScreen();
        }
    });
    // Over the browser, never inside the page: nothing of it is in the page's document.
    overlay_ = new QLabel(this);
    overlay_->setObjectName(QStringLiteral("playerOverlay"));
    overlay_->setStyleSheet(QStringLiteral(
        "QLabel{background:rgba(0,0,0,170);color:#fff;padding:8px 14px;border-radius:4px}"));
    overlay_->setFont(uiFont("微软雅黑", 12));
    overlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlay_->hide();
    overlayTimer_ = new QTimer(this);
    overlayTimer_->setSingleShot(true);
    QObject::connect(overlayTimer_, &QTimer::timeout, overlay_, &QLabel::hide);
    // Every key of the window passes here first, on its way to whichever widget has the focus.
    qApp->installEventFilter(this);

    QObject::connect(播放链接框, &Browser::addressRefused, this, [this](const std::string&) {
        showNotice(
            QStringLiteral("refused-line"), QStringLiteral("无法播放该线路"),
            QStringLiteral("该线路的地址不是 http 或 https 网址，已拒绝载入。请换一条线路。"));
    });
    // After the engine's own handling of the refused load, so the notice is what stays.
    QObject::connect(
        播放链接框, &Browser::certificateRefused, this,
        [this](const std::string& server) {
            showNotice(QStringLiteral("bad-certificate"),
                       QStringLiteral("证书无效 ") + QString::fromStdString(server),
                       QStringLiteral("该网站的证书已过期、不属于该网站或来自不受信任的机构，"
                                      "已拒绝载入。请换一条线路。"));
        },
        Qt::QueuedConnection);
}

PlayWindow::~PlayWindow() { qApp->removeEventFilter(this); }

void PlayWindow::bindKey(QKeyCombination key, KeyHandler action, bool repeats) {
    keys_[keyCode(key)] = KeyAction{std::move(action), repeats};
}

void PlayWindow::toggleFullScreen() {
    if (playerFullScreen_) {
        leaveFullScreen();
    } else {
        enterFullScreen();
    }
}

void PlayWindow::showOverlay(const QString& text, std::chrono::milliseconds shown) {
    overlay_->setText(text);
    overlay_->adjustSize();
    const int top = (playerFullScreen_ ? 0 : kBarHeight) + kOverlayMargin;
    overlay_->move(kOverlayMargin, top);
    overlay_->show();
    overlay_->raise();
    overlayTimer_->start(shown);
    if (onOverlayShown) onOverlayShown(text);
}

QString PlayWindow::overlayText() const {
    return overlay_->isVisible() ? overlay_->text() : QString();
}

void PlayWindow::showNotice(const QString& id, const QString& heading, const QString& detail) {
    const QString html =
        QStringLiteral(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%2</title>"
            "<style>body{margin:0;padding:48px;background:#111;color:#eee;font-family:sans-serif}"
            "h1{font-size:20px}p{font-size:14px;color:#bbb}</style></head><body>"
            "<h1 id=\"%1\">%2</h1><p>%3</p></body></html>")
            .arg(id.toHtmlEscaped(), heading.toHtmlEscaped(), detail.toHtmlEscaped());
    播放链接框->showLocalPage(html);
}

void PlayWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    created_.onShown(this, onCreated);
}

void PlayWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The skin copies its caption (what is playing) into the window title; the window's own
    // caption stays the program's name and version.
    if (event->type() == QEvent::WindowTitleChange && windowTitle() != ownCaption_) {
        setWindowTitle(ownCaption_);
    }
}

void PlayWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitBrowser();
}

void PlayWindow::closeEvent(QCloseEvent* event) {
    if (onClosing) onClosing();
    leaveFullScreen();
    QWidget::closeEvent(event);
}

bool PlayWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease &&
        type != QEvent::ShortcutOverride) {
        return QWidget::eventFilter(watched, event);
    }
    // Keys reach the focused widget (the page's render widget among them) through the
    // application first: caught here, a bound key never gets there.
    QWidget* widget = widgetReceiver(watched);
    if (widget == nullptr || widget->window() != this) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const int code = keyCode(key->keyCombination());
    const auto bound = keys_.find(code);
    const bool leaves = playerFullScreen_ && key->key() == Qt::Key_Escape;
    if (bound == keys_.end() && !leaves) return QWidget::eventFilter(watched, event);
    if (type == QEvent::KeyRelease) {
        if (passed_.erase(code) > 0) return QWidget::eventFilter(watched, event);
        return true;
    }
    if (type == QEvent::KeyPress) {
        bool taken = leaves;
        if (leaves && !key->isAutoRepeat()) leaveFullScreen();
        if (bound != keys_.end()) {
            if (!key->isAutoRepeat() || bound->second.repeats) {
                // The action may rebind keys: it runs on a copy.
                const KeyHandler action = bound->second.action;
                if (action && action()) taken = true;
            } else {
                // A held key's repeats go where its first press went.
                taken = passed_.count(code) == 0;
            }
        }
        if (!taken) {
            passed_.insert(code);
            return QWidget::eventFilter(watched, event);
        }
        passed_.erase(code);
    }
    return true;
}

void PlayWindow::enterFullScreen() {
    if (playerFullScreen_) return;
    playerFullScreen_ = true;
    savedState_ = windowState();
    savedGeometry_ = geometry();
    播放窗口ex->hide();
    播放接口组合框->hide();
    blockedLabel->hide();
    showFullScreen();
    fitBrowser();
}

void PlayWindow::leaveFullScreen() {
    if (!playerFullScreen_) return;
    playerFullScreen_ = false;
    setWindowState(savedState_ & ~Qt::WindowFullScreen);
    if (!(savedState_ & (Qt::WindowMaximized | Qt::WindowMinimized))) {
        setGeometry(savedGeometry_);
    }
    播放窗口ex->show();
    播放接口组合框->show();
    blockedLabel->setVisible(blockedLabel->text() != QStringLiteral("已拦截 0") &&
                             !blockedLabel->text().isEmpty());
    fitBrowser();
    播放链接框->exitFullScreen();
}

void PlayWindow::showBlocked(int count) {
    blockedLabel->setText(QStringLiteral("已拦截 %1").arg(count));
    blockedLabel->setVisible(count > 0 && !playerFullScreen_);
}

void PlayWindow::fitBrowser() {
    if (!播放链接框) return;
    if (playerFullScreen_) {
        播放链接框->setGeometry(rect());
    } else {
        播放链接框->setGeometry(0, kBarHeight, width(), std::max(height() - kBarHeight, 0));
    }
}

}  // namespace kestrel
