#include "app/play_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QShowEvent>

#include "ui/convert.h"
#include "ui/fonts.h"

namespace kestrel {

namespace {

// The skin's bar; the browser takes the rest of the window.
constexpr int kBarHeight = 30;

}  // namespace

PlayWindow::PlayWindow(const Settings& settings, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setGeometry(50, 50, 1090, 653);
    const std::string caption = settings.displayName + versionText(settings.edition);
    ownCaption_ = toQString(caption);
    setWindowTitle(ownCaption_);

    播放窗口ex = new WindowSkin(this, {.minimiseButton = false, .closeButton = true});
    播放窗口ex->setCaption(caption);
    // The browser fills the window below the bar and no more: players put their full-screen
    // button at the page's right edge, and the page hides its own scroll bars.
    播放链接框 = new Browser(this, BrowserOptions{.role = WebRole::Player});
    播放链接框->setAccessibleName(QStringLiteral("播放页面"));
    fitBrowser();
    // After the browser, so the combo stacks above the skin's bar.
    播放接口组合框 = new ComboBox(this);
    播放接口组合框->setGeometry(912, 5, 141, 24);
    播放接口组合框->setFont(uiFont("微软雅黑", 9));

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
    QObject::connect(播放链接框, &Browser::addressRefused, this, [this](const std::string&) {
        showNotice(
            QStringLiteral("refused-line"), QStringLiteral("无法播放该线路"),
            QStringLiteral("该线路的地址不是 http 或 https 网址，已拒绝载入。请换一条线路。"));
    });
}

PlayWindow::~PlayWindow() {
    if (playerFullScreen_) qApp->removeEventFilter(this);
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
    leaveFullScreen();
    QWidget::closeEvent(event);
}

bool PlayWindow::eventFilter(QObject* watched, QEvent* event) {
    // Esc leaves full screen whatever the page does with keys: the key reaches the page's render
    // widget first, so it is caught on its way there.
    if (playerFullScreen_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this) {
            leaveFullScreen();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PlayWindow::enterFullScreen() {
    if (playerFullScreen_) return;
    playerFullScreen_ = true;
    savedState_ = windowState();
    savedGeometry_ = geometry();
    qApp->installEventFilter(this);
    播放窗口ex->hide();
    播放接口组合框->hide();
    showFullScreen();
    fitBrowser();
}

void PlayWindow::leaveFullScreen() {
    if (!playerFullScreen_) return;
    playerFullScreen_ = false;
    qApp->removeEventFilter(this);
    setWindowState(savedState_ & ~Qt::WindowFullScreen);
    if (!(savedState_ & (Qt::WindowMaximized | Qt::WindowMinimized))) {
        setGeometry(savedGeometry_);
    }
    播放窗口ex->show();
    播放接口组合框->show();
    fitBrowser();
    播放链接框->exitFullScreen();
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
