// MainWindow: the catalogue browser. A frameless window skinned by 窗口EX1, with the category
// buttons and search box on top and the page control 选择夹EX1 below: gridPage (the poster grid
// and paging) and detailsPage (poster, synopsis, episodes). Controls carry the names the
// features use; places are left, top, width × height relative to their parent.
#pragma once

#include <QList>
#include <QPoint>
#include <QWidget>
#include <functional>
#include <string>

#include "app/created_event.h"
#include "app/settings.h"
#include "ui/browser.h"
#include "ui/controls.h"
#include "ui/icon_list_box.h"
#include "ui/window_skin.h"

namespace kestrel {

class MainWindow : public QWidget {
  public:
    // contentFilter, when given, filters what the hidden browser's pages ask for.
    explicit MainWindow(const Settings& settings, QWidget* parent = nullptr,
                        ContentFilter* contentFilter = nullptr);
    ~MainWindow() override;

    // Raised once, after the window has first been shown (queued, so it is painted first).
    std::function<void()> onCreated;
    // Raised when the window is closed; the program ends its message loop then.
    std::function<void()> onClosed;

    // The back command: show gridPage and give the grid the keyboard focus. No busy test.
    void goBack();
    // The list-focus command: the list under the pointer takes the keyboard focus.
    void focusList(IconListBox* list);

    // 图片列表 while the history shows: Enter on an item plays it rather than pressing it.
    bool enterPlaysItem = false;
    // Enter on item index while enterPlaysItem holds; Delete on the keyboard's item; the context
    // menu asked for over item index (0 beside the items, or over the words that stand in for
    // the grid), at a point of the screen.
    std::function<void(int)> onGridEnter;
    std::function<void(int)> onGridDelete;
    std::function<void(int, QPoint)> onGridMenu;

    // Window skin; its bar spans the window's top edge.
    WindowSkin* 窗口EX1 = nullptr;
    Button* 电视剧按钮 = nullptr;
    Button* 电影按钮 = nullptr;
    Button* 综艺按钮 = nullptr;
    Button* 动漫按钮 = nullptr;
    // The two views of the library, in the room between the categories and 手动输入按钮.
    Button* 历史按钮 = nullptr;
    Button* 收藏按钮 = nullptr;
    Button* 手动输入按钮 = nullptr;
    EditBox* 搜索框 = nullptr;
    Button* 搜索按钮 = nullptr;
    PageControl* 选择夹EX1 = nullptr;
    QWidget* gridPage = nullptr;     // page 1, "宏观"
    QWidget* detailsPage = nullptr;  // page 2, "微观"

    // gridPage
    IconListBox* 图片列表 = nullptr;
    PictureBox* 图片框EX1 = nullptr;
    Label* 标签EX1 = nullptr;
    Button* 上一页 = nullptr;
    Button* 下一页 = nullptr;
    EditBox* 跳页编辑框 = nullptr;
    Button* 跳页 = nullptr;
    Button* 关于 = nullptr;

    // detailsPage
    Button* 返回按钮 = nullptr;
    // Above the synopsis, at its right: play the last episode watched; add or remove the title
    // from the favourites.
    Button* 继续播放按钮 = nullptr;
    Button* 收藏切换按钮 = nullptr;
    PictureBox* 剧情海报 = nullptr;
    GroupBox* 简介分组框 = nullptr;
    Label* 剧情标签 = nullptr;  // inside 简介分组框
    GroupBox* 剧集分组框 = nullptr;
    IconListBox* 剧集列表 = nullptr;  // inside 剧集分组框

    // Never seen: it sits left of the window's visible area and renders the search page.
    Browser* 超文本浏览框1 = nullptr;

    static constexpr int kGridPage = 1;
    static constexpr int kDetailsPage = 2;

  protected:
    // Tab and Shift+Tab go round the top bar, then the shown page's controls, in reading order.
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // Accessible names for the controls whose text does not say what they are.
    void nameForScreenReaders();
    // Every control the Tab key stops at, in reading order; hidden ones are passed over.
    QList<QWidget*> tabRing_;
    CreatedEvent created_;
};

}  // namespace kestrel
