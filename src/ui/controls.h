// The simple controls of the pack: label, button, edit box, picture box, group box and page
// control, and the keyboard-focus operation. Every write may come from any thread (see
// ui/ui_thread.h); reads serve the UI thread unless stated.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <memory>
#include <string>
#include <string_view>

#include "ui/pack_control.h"

class QMovie;
class QBuffer;

namespace kestrel {

// 标签EX.
class Label : public QLabel, public PackControl {
    Q_OBJECT
  public:
    explicit Label(const std::string& caption = {}, QWidget* parent = nullptr);
    void setCaption(const std::string& caption);
    // The last caption written; safe on any thread.
    std::string caption() const;

  signals:
    void leftButtonPressed();

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    std::string caption_;
};

// 按钮EX: shows a text or a picture; QPushButton::clicked is its click event.
class Button : public QPushButton, public PackControl {
    Q_OBJECT
  public:
    explicit Button(const std::string& text = {}, QWidget* parent = nullptr);
    void setCaption(const std::string& text);
    std::string caption() const;
    // Shows encoded image bytes instead of the text; empty bytes remove the picture.
    void setPicture(std::string_view bytes);
    // The same for a picture the program draws itself (UI thread); a null one removes it.
    void setPicture(const QPixmap& picture);

  private:
    std::string caption_;
};

// 编辑框EX: a single-line edit box.
class EditBox : public QLineEdit, public PackControl {
    Q_OBJECT
  public:
    explicit EditBox(const std::string& content = {}, QWidget* parent = nullptr);
    void setContent(const std::string& content);
    // What the box shows now, including the user's typing (UI thread).
    std::string content() const;
};

// 图片框EX: shows encoded image bytes scaled to fit, centred; an animated GIF loops.
class PictureBox : public QLabel, public PackControl {
    Q_OBJECT
  public:
    explicit PictureBox(QWidget* parent = nullptr);
    ~PictureBox() override;
    // Empty bytes clear the picture; bytes that do not decode clear it too.
    void setPicture(std::string_view bytes);
    // A picture the program draws itself, scaled to fit (UI thread); a null one clears the box.
    void setPicture(const QPixmap& picture);
    // Loops the animation in an image file, such as a resource (UI thread); a file that is no
    // animation clears the box.
    void setAnimation(const QString& fileName);
    // Whether a picture is shown (UI thread).
    bool hasPicture() const;
    // Whether an animation is running (UI thread): only while the box is on screen.
    bool isAnimating() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void applyPicture(const QByteArray& bytes);
    // Shows movie_ from its first frame, scaled to the box; false (and no movie) when it does
    // not decode.
    bool startMovie();
    void stopMovie();
    void showStill();
    QPixmap still_;
    std::unique_ptr<QBuffer> movieData_;  // before the movie, which reads it
    std::unique_ptr<QMovie> movie_;
};

// 分组框EX.
class GroupBox : public QGroupBox, public PackControl {
    Q_OBJECT
  public:
    explicit GroupBox(const std::string& title = {}, QWidget* parent = nullptr);
    void setTitleText(const std::string& title);
    // The last title written; safe on any thread.
    std::string titleText() const;

  private:
    std::string title_;
};

// 选择夹EX: pages with captions; only the current page's controls are shown.
class PageControl : public QTabWidget, public PackControl {
    Q_OBJECT
  public:
    explicit PageControl(QWidget* parent = nullptr);
    // Appends a page (UI thread) and returns its widget, the parent for the page's controls,
    // whose places are relative to the page's area.
    QWidget* addPage(const std::string& caption);
    // 1-based; values outside 1..count are ignored.
    void setCurrentPage(int page);
    // 1-based, 0 when there is no page (UI thread).
    int currentPage() const;
};

// Makes control the keyboard-focus element of its top window and activates that window when it
// is not active. The second argument is the pack's flag and must be true; false does nothing.
void setElementFocus(QWidget* control, bool focus = true);

}  // namespace kestrel
