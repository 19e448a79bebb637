// The pack's own visible flag, shared by every control of the pack.
#pragma once

#include <QWidget>
#include <mutex>

namespace kestrel {

class PackControl {
  public:
    // The pack's visible flag: a write may come from any thread; the widget follows it in call
    // order. Reading gives the last value written (or true), not Qt's effective visibility.
    void setShown(bool shown);
    bool shown() const;

  protected:
    explicit PackControl(QWidget* self) : self_(self) {}
    ~PackControl() = default;
    // Guards each control's model; the control's own members share it.
    mutable std::mutex modelMutex_;

  private:
    QWidget* self_;
    bool shown_ = true;
};

}  // namespace kestrel
