#include "app/play_window.h"

#include <QShowEvent>

#include "ui/convert.h"
#include "ui/fonts.h"

namespace kestrel {

PlayWindow::PlayWindow(const Settings& settings, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setGeometry(50, 50, 1090, 653);
    const std::string caption = settings.displayName + versionText(settings.edition);
    ownCaption_ = toQString(caption);
    setWindowTitle(ownCaption_);

    播放窗口ex = new WindowSkin(this, {.minimiseButton = false, .closeButton = true});
    播放窗口ex->setCaption(caption);
    播放链接框 = new Browser(this);
    播放链接框->setGeometry(-1, 30, 1110, 624);
    // After the browser, so the combo stacks above the skin's bar.
    播放接口组合框 = new ComboBox(this);
    播放接口组合框->setGeometry(912, 5, 141, 24);
    播放接口组合框->setFont(uiFont("微软雅黑", 9));

    QObject::connect(播放接口组合框, &ComboBox::selectionChanged, this, [this](int index) {
        if (onPlayLineChanged) onPlayLineChanged(index);
    });
}

PlayWindow::~PlayWindow() = default;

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

}  // namespace kestrel
