// Input as the window system hands it to the program: queued behind the events already waiting,
// so that a wait of the program that holds input back holds these too, and a wait that lets
// typing through shows it. The typing probe types into a text box from a timer, which runs inside
// whatever wait the program is in, and keeps how long each character took to show.
#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <vector>

class QLineEdit;
class QWidget;

namespace kestrel::test {

// Presses and releases the key of each character (letters and digits) with the target focused in
// its window.
void typeFromWindowSystem(QWidget& target, const QString& text);
// A left click at a point of the target (its centre when none is given).
void clickFromWindowSystem(QWidget& target, QPoint at = QPoint(-1, -1));

// How soon the tests' probes want typing to show: far beyond a blink, so that a loaded machine
// passes, and short of the waits that held the user's input back.
inline constexpr std::chrono::milliseconds kTypingShows{1000};

class TypingProbe {
  public:
    // Types one letter into box at once and then every `every`, until stopped or destroyed.
    explicit TypingProbe(QLineEdit& box,
                         std::chrono::milliseconds every = std::chrono::milliseconds(50));
    ~TypingProbe();
    TypingProbe(const TypingProbe&) = delete;
    TypingProbe& operator=(const TypingProbe&) = delete;

    void stop();
    // Letters typed so far.
    int typed() const { return static_cast<int>(typedAt_.size()); }
    // The longest a letter took to show in the box; a letter not shown yet counts with its age
    // (at the stop, once stopped).
    std::chrono::milliseconds worstDelay() const;
    // Stops, and tells whether letters were typed and each showed within bound.
    bool showedWithin(std::chrono::milliseconds bound);

  private:
    void tick();
    void noteShown();

    QPointer<QLineEdit> box_;
    QTimer timer_;
    QElapsedTimer clock_;
    QString before_;               // the box's text when the probe started
    std::vector<qint64> typedAt_;  // when each letter was typed
    std::vector<qint64> shownAt_;  // when each letter was first seen in the box
    qint64 stoppedAt_ = 0;
};

}  // namespace kestrel::test
