// The browser engine started on the user's intent rather than on the first lookup: its start
// (the module, the engine's own processes) would otherwise add itself to the first poster
// click's wait. Intent is the pointer resting on a poster, the focus entering 搜索框, the
// keyboard moving in the grid, and the manual entry or the play-line chooser opening. Browsing
// that shows none of it never starts the engine.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <string>

namespace kestrel {

class Browser;
class IconListBox;

class EngineIntent : public QObject {
  public:
    // How long the pointer rests on a poster before that counts as intent: about the time a
    // pointer takes to slow down over the poster the user is going to press.
    static constexpr int kRestMs = 100;

    // Watches grid (its viewport and its keys) and searchBox, whose intent is to look a title
    // up: it starts browser's engine and readies it for a first page on site (the search
    // server's address). All three belong to the window that owns this. warmExchange, given,
    // runs once per run on the first intent to look a title up, beside the browser's readying:
    // it opens the program's own connection to the title pages' server, and must return at once
    // (the UI thread runs it).
    EngineIntent(Browser* browser, IconListBox* grid, QWidget* searchBox, std::string site,
                 QObject* parent, std::function<void()> warmExchange = {});

    // Intent to play, shown elsewhere (the manual entry, the chooser): starts the engine unless
    // it runs. Playing looks nothing up, so the search site is readied only by a lookup's intent,
    // before the engine or after it.
    void shown();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void pointerRested();
    // Intent to look a title up: the hidden browser is readied for the search site too.
    void lookupShown();
    // The search site has been readied, or a lookup has gone ahead without it.
    bool lookupReady() const;

    QPointer<Browser> browser_;
    QPointer<IconListBox> grid_;
    // Held as a plain widget: its events still arrive while the grid is torn down, when the grid
    // is no longer an IconListBox and grid_ must not be read.
    QPointer<QWidget> viewport_;
    QPointer<QWidget> searchBox_;
    QTimer rest_;
    QPoint pointer_;  // in the grid's viewport
    const std::string site_;
    std::function<void()> warmExchange_;  // emptied once it has run
    bool readied_ = false;
};

}  // namespace kestrel
