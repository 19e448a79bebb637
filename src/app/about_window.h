// AboutWindow: a modal dialog with the about text in 标签EX1 (pressing it opens the publisher's
// site, through Program's handlers) and the form's picture.
#pragma once

#include <QDialog>
#include <functional>

#include "app/settings.h"
#include "ui/controls.h"
#include "ui/window_skin.h"

class QLabel;

namespace kestrel {

class AboutWindow : public QDialog {
  public:
    explicit AboutWindow(const Settings& settings, QWidget* parent = nullptr);
    ~AboutWindow() override;

    // Raised when the left mouse button goes down on 标签EX1.
    std::function<void()> onLabelPressed;

    Label* 标签EX1 = nullptr;
    // The play window's keys, below the form.
    QLabel* keysLabel = nullptr;
    PictureBox* 图片框EX1 = nullptr;
    // Skin with a close button, which ends the dialog.
    WindowSkin* 窗口EX1 = nullptr;
};

}  // namespace kestrel
