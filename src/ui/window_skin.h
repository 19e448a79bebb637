// 窗口EX: the skinned title bar of a frameless top-level window: caption, minimise and close
// buttons; dragging the bar moves the window.
#pragma once

#include <QWidget>
#include <string>

#include "ui/pack_control.h"

class QToolButton;

namespace kestrel {

struct WindowSkinOptions {
    int titleHeight = 30;
    bool minimiseButton = true;
    bool closeButton = true;
};

class WindowSkin : public QWidget, public PackControl {
    Q_OBJECT
  public:
    // Skins window: makes it frameless and lays the bar across its top edge, following its width.
    explicit WindowSkin(QWidget* window, const WindowSkinOptions& options = {});
    void setCaption(const std::string& caption);
    // The last caption written; safe on any thread.
    std::string caption() const;
    QToolButton* minimiseButton() const { return minimise_; }
    QToolButton* closeButton() const { return close_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void placeBar();
    WindowSkinOptions options_;
    std::string caption_;  // guarded by modelMutex_
    QToolButton* minimise_ = nullptr;
    QToolButton* close_ = nullptr;
    bool dragging_ = false;
    QPoint dragOffset_;
};

}  // namespace kestrel
