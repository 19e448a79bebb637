#include "app/main_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QShowEvent>
#include <QTabBar>

#include "app/form_pictures.h"
#include "text/codepage.h"
#include "ui/convert.h"
#include "ui/fonts.h"

namespace kestrel {
namespace {

constexpr int kFontSize = 9;

template <class Control>
Control* place(Control* control, int left, int top, int width, int height) {
    control->setGeometry(left, top, width, height);
    return control;
}

}  // namespace

MainWindow::MainWindow(const Settings& settings, QWidget* parent, ContentFilter* contentFilter)
    : QWidget(parent) {
    setGeometry(50, 50, 599, 500);
    setWindowTitle(toQString(settings.displayName));
    const QFont yahei = uiFont("微软雅黑", kFontSize);
    const QFont song = uiFont("宋体", kFontSize);

    // The skin first, so every control placed later stacks above its bar.
    窗口EX1 = new WindowSkin(this);
    窗口EX1->setCaption(settings.displayName);

    auto button = [&](QWidget* parent, const char* text, int l, int t, int w, int h) {
        Button* b = place(new Button(utf8ToGbk(text), parent), l, t, w, h);
        b->setFont(yahei);
        return b;
    };
    电视剧按钮 = button(this, "电视剧", 3, 40, 64, 24);
    电影按钮 = button(this, "电影", 71, 40, 64, 24);
    综艺按钮 = button(this, "综艺", 140, 40, 64, 24);
    动漫按钮 = button(this, "动漫", 208, 40, 64, 24);
    历史按钮 = button(this, "历史", 275, 40, 25, 24);
    收藏按钮 = button(this, "收藏", 301, 40, 25, 24);
    for (Button* narrow : {历史按钮, 收藏按钮}) {
        // Two characters fill the room between 动漫按钮 and 手动输入按钮 only without the
        // style's inner margins.
        narrow->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
    }
    手动输入按钮 = button(this, "手动输入", 327, 33, 64, 32);
    搜索框 = place(new EditBox({}, this), 399, 33, 136, 32);
    搜索框->setFont(yahei);
    搜索按钮 = button(this, "", 540, 33, 56, 32);
    搜索按钮->setPicture(searchButtonPicture());

    // The pages fill the whole control: the places of their controls reach its bottom edge
    // (跳页 ends at 430 of 433), and the program switches pages itself, so no tab row shows.
    选择夹EX1 = place(new PageControl(this), 0, 67, 615, 433);
    选择夹EX1->setFont(song);
    选择夹EX1->setDocumentMode(true);
    选择夹EX1->tabBar()->hide();
    gridPage = 选择夹EX1->addPage(utf8ToGbk("宏观"));
    detailsPage = 选择夹EX1->addPage(utf8ToGbk("微观"));

    图片列表 = place(new IconListBox(gridPage), 0, 0, 600, 402);
    图片框EX1 = place(new PictureBox(gridPage), 243, 120, 128, 128);
    图片框EX1->setAnimation(busyAnimationFile());
    标签EX1 = place(new Label({}, gridPage), 243, 249, 128, 32);
    标签EX1->setFont(yahei);
    标签EX1->setAlignment(Qt::AlignCenter);
    上一页 = button(gridPage, "上一页", 392, 405, 60, 25);
    下一页 = button(gridPage, "下一页", 456, 405, 60, 25);
    跳页编辑框 = place(new EditBox("1", gridPage), 524, 405, 30, 25);
    跳页编辑框->setFont(song);
    跳页 = button(gridPage, "跳页", 555, 405, 40, 25);
    关于 = button(gridPage, "关于", 320, 405, 64, 24);

    返回按钮 = button(detailsPage, "←返回", 8, 10, 60, 25);
    返回按钮->setFont(song);
    继续播放按钮 = button(detailsPage, "继续播放", 448, 8, 66, 25);
    收藏切换按钮 = button(detailsPage, "☆ 收藏", 518, 8, 66, 25);
    继续播放按钮->setShown(false);
    收藏切换按钮->setShown(false);
    剧情海报 = place(new PictureBox(detailsPage), 7, 40, 180, 246);
    简介分组框 = place(new GroupBox(utf8ToGbk("简介"), detailsPage), 192, 35, 392, 250);
    剧情标签 = place(new Label({}, 简介分组框), 10, 25, 361, 217);
    剧情标签->setFont(yahei);
    剧情标签->setWordWrap(true);
    剧情标签->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    剧集分组框 =
        place(new GroupBox(utf8ToGbk("正在获取剧集,请稍候...."), detailsPage), 8, 306, 584, 112);
    剧集列表 = place(new IconListBox(剧集分组框, IconListBox::ListMode), 3, 21, 568, 88);

    // Only the search page's markup is read: its pictures and looks are never fetched, and the
    // page is never drawn.
    超文本浏览框1 = place(new Browser(this, BrowserOptions{.blockSubresources = true,
                                                           .drawn = false,
                                                           .contentFilter = contentFilter}),
                          -100, 16, 32, 24);

    选择夹EX1->setCurrentPage(kGridPage);

    tabRing_ = {电视剧按钮, 电影按钮, 综艺按钮,     动漫按钮,     历史按钮, 收藏按钮, 手动输入按钮,
                搜索框,     搜索按钮, 图片列表,     关于,         上一页,   下一页,   跳页编辑框,
                跳页,       返回按钮, 继续播放按钮, 收藏切换按钮, 剧集列表};
    nameForScreenReaders();

    QObject::connect(返回按钮, &QPushButton::clicked, this, [this] { goBack(); });
    图片列表->installEventFilter(this);
    图片列表->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(图片列表, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
        if (onGridMenu) {
            onGridMenu(图片列表->itemAt(图片列表->viewport()->mapFrom(图片列表, at)),
                       图片列表->mapToGlobal(at));
        }
    });
    // Where the grid gives way to the words that say why the library cannot be read, the menu
    // of the view is on those words: starting afresh stays in reach.
    标签EX1->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(标签EX1, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
        if (onGridMenu) onGridMenu(0, 标签EX1->mapToGlobal(at));
    });
    QObject::connect(图片列表, &IconListBox::pointerEntered, this, [this] { focusList(图片列表); });
    QObject::connect(剧集列表, &IconListBox::pointerEntered, this, [this] { focusList(剧集列表); });
}

MainWindow::~MainWindow() = default;

void MainWindow::nameForScreenReaders() {
    // Buttons and group boxes with a text are read by it; these have none, or one that reads
    // badly (the arrow of "←返回"), or hold content whose kind the reader should say.
    const struct {
        QWidget* control;
        const char* name;
    } names[] = {
        {搜索框, "搜索内容"},    {搜索按钮, "搜索"},    {选择夹EX1, "海报与详情"},
        {gridPage, "宏观"},      {detailsPage, "微观"}, {图片列表, "海报"},
        {图片框EX1, "正在载入"}, {跳页编辑框, "页码"},  {返回按钮, "返回"},
        {剧情海报, "剧情海报"},  {剧集列表, "剧集"},    {超文本浏览框1, "搜索页面"},
        {历史按钮, "历史记录"},  {收藏按钮, "收藏夹"},
    };
    for (const auto& n : names) n.control->setAccessibleName(QString::fromUtf8(n.name));
    // Labels are read by their text, which changes; the description says what they show.
    标签EX1->setAccessibleDescription(QStringLiteral("载入进度"));
    剧情标签->setAccessibleDescription(QStringLiteral("简介"));
}

bool MainWindow::focusNextPrevChild(bool next) {
    // Qt's own focus chain would also stop in the hidden browser's inner widgets, which the
    // user never sees: Tab goes round the shown controls of the ring only.
    QList<QWidget*> shown;
    for (QWidget* control : tabRing_) {
        if (control->isVisibleTo(this) && control->isEnabled()) shown.append(control);
    }
    if (shown.isEmpty()) return false;
    const qsizetype at = shown.indexOf(focusWidget());
    qsizetype to = 0;
    if (at < 0) {
        to = next ? 0 : shown.size() - 1;
    } else {
        to = (at + (next ? 1 : shown.size() - 1)) % shown.size();
    }
    shown[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == 图片列表 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int item = 图片列表->currentItem();
        if (key == Qt::Key_Delete && item > 0 && onGridDelete) {
            onGridDelete(item);
            return true;
        }
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && enterPlaysItem && item > 0 &&
            onGridEnter) {
            onGridEnter(item);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::goBack() {
    选择夹EX1->setCurrentPage(kGridPage);
    setElementFocus(图片列表, true);
}

void MainWindow::focusList(IconListBox* list) { setElementFocus(list, true); }

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    created_.onShown(this, onCreated);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted() && onClosed) onClosed();
}

}  // namespace kestrel
