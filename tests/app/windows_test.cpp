// The three forms: every control's parent, place and size, initial text and font, and what a
// screen reader reads of it.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QImageReader>
#include <QTest>
#include <QToolButton>
#include <string>
#include <vector>

#include "app/about_window.h"
#include "app/form_pictures.h"
#include "app/main_window.h"
#include "app/play_window.h"
#include "text/codepage.h"
#include "ui/combo_box.h"
#include "ui/convert.h"
#include "ui/fonts.h"
#include "ui/ui_thread.h"

namespace kestrel::test {
namespace {

// Sets only the name and the edition; the other fields of Settings keep their defaults. The name
// goes in as GBK bytes, the encoding that caption() and titleText() are compared in below.
Settings settingsFor(Edition edition) {
    Settings s;
    s.displayName = utf8ToGbk("红隼影视");
    s.edition = edition;
    return s;
}

// One row of a form table. The rectangle is x, y, width, height relative to the parent, so a
// control moved to another parent needs new numbers even if it looks unmoved.
struct Placed {
    const char* name;
    QWidget* control;
    QWidget* parent;
    QRect place;
};

// A wrong parent or place is reported and the loop goes on, but a null control ends this helper at
// once, leaving the later rows unchecked. The assertion returns from the helper only, so the
// calling test still continues.
void expectPlaces(const std::vector<Placed>& table) {
    for (const Placed& p : table) {
        SCOPED_TRACE(p.name);
        ASSERT_NE(p.control, nullptr);
        EXPECT_EQ(p.control->parentWidget(), p.parent);
        EXPECT_EQ(p.control->geometry(), p.place);
    }
}

TEST(MainWindowTest, ControlsSitWhereTheFormPutsThem) {
    MainWindow w(settingsFor(Edition::V14));
    EXPECT_EQ(w.geometry(), QRect(50, 50, 599, 500));
    QWidget* grid = w.gridPage;
    QWidget* details = w.detailsPage;
    // Positions add up through the parents: 剧情标签 at (10, 25) inside 简介分组框 at (192, 35) lies at
    // (202, 60) on the details page. The page control ends exactly at the window's bottom, 67 +
    // 433 = 500, but is 615 wide in a window of 599, so its right edge runs 16 pixels past the
    // window.
    expectPlaces({
        {"电视剧按钮", w.电视剧按钮, &w, {3, 40, 64, 24}},
        {"电影按钮", w.电影按钮, &w, {71, 40, 64, 24}},
        {"综艺按钮", w.综艺按钮, &w, {140, 40, 64, 24}},
        {"动漫按钮", w.动漫按钮, &w, {208, 40, 64, 24}},
        {"手动输入按钮", w.手动输入按钮, &w, {327, 33, 64, 32}},
        {"搜索框", w.搜索框, &w, {399, 33, 136, 32}},
        {"搜索按钮", w.搜索按钮, &w, {540, 33, 56, 32}},
        {"选择夹EX1", w.选择夹EX1, &w, {0, 67, 615, 433}},
        {"图片列表", w.图片列表, grid, {0, 0, 600, 402}},
        {"图片框EX1", w.图片框EX1, grid, {243, 120, 128, 128}},
        {"标签EX1", w.标签EX1, grid, {243, 249, 128, 32}},
        {"上一页", w.上一页, grid, {392, 405, 60, 25}},
        {"下一页", w.下一页, grid, {456, 405, 60, 25}},
        {"跳页编辑框", w.跳页编辑框, grid, {524, 405, 30, 25}},
        {"跳页", w.跳页, grid, {555, 405, 40, 25}},
        {"关于", w.关于, grid, {320, 405, 64, 24}},
        {"返回按钮", w.返回按钮, details, {8, 10, 60, 25}},
        {"剧情海报", w.剧情海报, details, {7, 40, 180, 246}},
        {"简介分组框", w.简介分组框, details, {192, 35, 392, 250}},
        {"剧情标签", w.剧情标签, w.简介分组框, {10, 25, 361, 217}},
        {"剧集分组框", w.剧集分组框, details, {8, 306, 584, 112}},
        {"剧集列表", w.剧集列表, w.剧集分组框, {3, 21, 568, 88}},
        {"超文本浏览框1", w.超文本浏览框1, &w, {-100, 16, 32, 24}},
    });
}

TEST(MainWindowTest, PagesFillThePageControlSoTheBottomRowFits) {
    MainWindow w(settingsFor(Edition::V14));
    w.show();
    // Showing a window finishes asynchronously, so the positions are read only after the window
    // system has exposed it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The paging row ends 3 pixels above the control's bottom edge: the page must start at the
    // control's top, or the row is cut off by the window.
    const QPoint bottomOfJump = w.跳页->mapTo(&w, QPoint(0, w.跳页->height()));
    // With the page starting at 67 the row ends at 67 + 405 + 25 = 497, inside the height of 500.
    // Anything taller than 3 pixels above the page, such as a visible tab bar, would push it out.
    EXPECT_LE(bottomOfJump.y(), w.height());
    // 67 is the page control's own top, so equality means that nothing takes up room above the
    // page.
    EXPECT_EQ(w.gridPage->mapTo(&w, QPoint(0, 0)).y(), 67);
    // The hidden browser is entirely left of the visible area.
    EXPECT_LT(w.超文本浏览框1->geometry().right(), 0);
    EXPECT_TRUE(w.超文本浏览框1->address().empty());
}

TEST(MainWindowTest, InitialTextsAndPages) {
    MainWindow w(settingsFor(Edition::V14));
    struct Text {
        Button* button;
        const char* text;
    };
    for (Text t : {Text{w.电视剧按钮, "电视剧"}, Text{w.电影按钮, "电影"}, Text{w.综艺按钮, "综艺"},
                   Text{w.动漫按钮, "动漫"}, Text{w.手动输入按钮, "手动输入"},
                   Text{w.上一页, "上一页"}, Text{w.下一页, "下一页"}, Text{w.跳页, "跳页"},
                   Text{w.关于, "关于"}, Text{w.返回按钮, "←返回"}}) {
        SCOPED_TRACE(t.text);
        // The same text is checked twice, as GBK bytes from caption() and as Unicode from Qt's
        // text(), so a conversion missing on either side shows up.
        EXPECT_EQ(t.button->caption(), utf8ToGbk(t.text));
        EXPECT_EQ(t.button->text(), QString::fromUtf8(t.text));
    }
    EXPECT_TRUE(w.搜索按钮->text().isEmpty());
    EXPECT_FALSE(w.搜索按钮->icon().isNull()) << "the search button shows the form's picture";
    EXPECT_TRUE(w.搜索框->content().empty());
    EXPECT_EQ(w.跳页编辑框->content(), "1");
    EXPECT_TRUE(w.标签EX1->caption().empty());
    EXPECT_TRUE(w.剧情标签->caption().empty());
    EXPECT_FALSE(w.剧情海报->hasPicture());
    EXPECT_EQ(w.简介分组框->titleText(), utf8ToGbk("简介"));
    // The waiting text is the title from the start, before any episodes are asked for.
    EXPECT_EQ(w.剧集分组框->titleText(), utf8ToGbk("正在获取剧集,请稍候...."));
    EXPECT_EQ(w.图片列表->itemCount(), 0);
    EXPECT_EQ(w.剧集列表->itemCount(), 0);
    // Stops the test on a wrong count, because the tab indexes 0 and 1 below rely on it.
    ASSERT_EQ(w.选择夹EX1->count(), 2);
    EXPECT_EQ(w.选择夹EX1->tabText(0), QString::fromUtf8("宏观"));
    EXPECT_EQ(w.选择夹EX1->tabText(1), QString::fromUtf8("微观"));
    EXPECT_EQ(w.选择夹EX1->currentPage(), MainWindow::kGridPage);
}

TEST(MainWindowTest, BusyPictureLoopsOnceShown) {
    MainWindow w(settingsFor(Edition::V14));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(w.图片框EX1->hasPicture());
    EXPECT_TRUE(w.图片框EX1->isAnimating());

    // A ring of eight dots whose dark dot moves on each frame, on the palette's white.
    QImageReader reader(busyAnimationFile());
    // Must come before the loop count: QImageReader also answers -1 on an error, so -1 means an
    // endless loop only for a file known to be an animation.
    ASSERT_TRUE(reader.supportsAnimation());
    EXPECT_EQ(reader.loopCount(), -1) << "loops forever";
    std::vector<QImage> frames;
    // Each read moves on to the next frame and the loop ends at the first one that fails. A file
    // that breaks off part way therefore gives fewer than eight frames and is caught by the size
    // check.
    for (QImage frame; reader.read(&frame);) frames.push_back(frame);
    ASSERT_EQ(frames.size(), 8u);
    EXPECT_EQ(frames[0].size(), QSize(128, 128));
    // Starts at 1 so that i - 1 stays in range; eight frames give seven neighbouring pairs. The
    // last frame is not compared with the first.
    for (size_t i = 1; i < frames.size(); ++i) EXPECT_NE(frames[i - 1], frames[i]) << i;
    EXPECT_EQ(frames[0].pixelColor(0, 0), QColor(Qt::white));
}

TEST(MainWindowTest, FontsFollowTheForm) {
    MainWindow w(settingsFor(Edition::V14));
    // Takes the family that uiFont really ends up with, not the name asked for, so the test also
    // works where these fonts are not installed. Only families are compared, so the size of 9
    // plays no part.
    const QString yahei = uiFont("微软雅黑", 9).family();
    const QString song = uiFont("宋体", 9).family();
    // If both names fell back to one family, the two loops below would pass whichever font a
    // control used.
    ASSERT_NE(yahei, song) << "the two form fonts must stay apart even after fallback";
    for (QWidget* c : std::vector<QWidget*>{w.电视剧按钮, w.电影按钮, w.综艺按钮, w.动漫按钮,
                                            w.手动输入按钮, w.搜索按钮, w.上一页, w.下一页, w.跳页,
                                            w.关于, w.标签EX1, w.剧情标签, w.搜索框}) {
        // The message gives the widget's class, not its member name, so a failing button has to be
        // found by its place in the list.
        EXPECT_EQ(c->font().family(), yahei) << c->metaObject()->className();
    }
    for (QWidget* c : std::vector<QWidget*>{w.选择夹EX1, w.返回按钮, w.跳页编辑框}) {
        EXPECT_EQ(c->font().family(), song) << c->metaObject()->className();
    }
}

// What a screen reader reads of a widget: its accessible name, description and role.
struct Spoken {
    const char* control;
    QWidget* widget;
    const char* name;  // UTF-8
    QAccessible::Role role;
    // A row that leaves this out still checks something: the widget must then have an empty
    // description.
    const char* description = "";
};

void expectSpoken(const std::vector<Spoken>& table) {
    for (const Spoken& s : table) {
        SCOPED_TRACE(s.control);
        ASSERT_NE(s.widget, nullptr);
        // Qt creates the interface on demand and keeps ownership of it, so it must not be deleted
        // here.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(s.widget);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(s.name));
        EXPECT_EQ(a->role(), s.role);
        EXPECT_EQ(a->text(QAccessible::Description), QString::fromUtf8(s.description));
    }
}

TEST(AccessibilityTest, MainWindowNamesEveryControl) {
    MainWindow w(settingsFor(Edition::V14));
    // These controls start out empty, so they are filled first; the labels can then show that
    // their name is the current text while the description tells what the text is for.
    w.标签EX1->setCaption(utf8ToGbk("已经载入 3 个"));
    w.剧情标签->setCaption(utf8ToGbk("一部剧的简介"));
    w.剧情海报->setPicture(aboutPicture());
    // Widget changes are queued, so they have to be applied before the names are read.
    flushUiUpdates();
    // A spoken name may differ from the visible text: 返回按钮 shows "←返回" but is read as "返回",
    // without the arrow.
    expectSpoken({
        {"MainWindow", &w, "红隼影视", QAccessible::Window},
        {"窗口EX1", w.窗口EX1, "红隼影视", QAccessible::Client},
        {"最小化", w.窗口EX1->minimiseButton(), "最小化", QAccessible::Button, "Minimise"},
        {"关闭", w.窗口EX1->closeButton(), "关闭", QAccessible::Button, "Close"},
        {"电视剧按钮", w.电视剧按钮, "电视剧", QAccessible::Button},
        {"电影按钮", w.电影按钮, "电影", QAccessible::Button},
        {"综艺按钮", w.综艺按钮, "综艺", QAccessible::Button},
        {"动漫按钮", w.动漫按钮, "动漫", QAccessible::Button},
        {"手动输入按钮", w.手动输入按钮, "手动输入", QAccessible::Button},
        {"搜索框", w.搜索框, "搜索内容", QAccessible::EditableText},
        // Shows a picture only: the name is what the button does.
        {"搜索按钮", w.搜索按钮, "搜索", QAccessible::Button},
        {"选择夹EX1", w.选择夹EX1, "海报与详情", QAccessible::Client},
        {"gridPage", w.gridPage, "宏观", QAccessible::Client},
        {"detailsPage", w.detailsPage, "微观", QAccessible::Client},
        {"图片列表", w.图片列表, "海报", QAccessible::List},
        {"图片框EX1", w.图片框EX1, "正在载入", QAccessible::Animation},
        {"标签EX1", w.标签EX1, "已经载入 3 个", QAccessible::StaticText, "载入进度"},
        {"关于", w.关于, "关于", QAccessible::Button},
        {"上一页", w.上一页, "上一页", QAccessible::Button},
        {"下一页", w.下一页, "下一页", QAccessible::Button},
        {"跳页编辑框", w.跳页编辑框, "页码", QAccessible::EditableText},
        {"跳页", w.跳页, "跳页", QAccessible::Button},
        {"返回按钮", w.返回按钮, "返回", QAccessible::Button},
        {"剧情海报", w.剧情海报, "剧情海报", QAccessible::Graphic},
        {"简介分组框", w.简介分组框, "简介", QAccessible::Grouping},
        {"剧情标签", w.剧情标签, "一部剧的简介", QAccessible::StaticText, "简介"},
        {"剧集分组框", w.剧集分组框, "正在获取剧集,请稍候....", QAccessible::Grouping},
        {"剧集列表", w.剧集列表, "剧集", QAccessible::List},
        {"超文本浏览框1", w.超文本浏览框1, "搜索页面", QAccessible::Client},
    });
}

// What differs between the editions: the play window's title, in UTF-8, and the rectangle of the
// label in the about window.
struct EditionCase {
    Edition edition;
    const char* caption;
    QRect aboutLabel;
};

// Every TEST_P below runs once for each EditionCase in the list at the end.
class EditionTest : public testing::TestWithParam<EditionCase> {};

TEST_P(EditionTest, PlayWindowFormAndCaption) {
    const EditionCase& c = GetParam();
    // Made with new because WA_DeleteOnClose lets Qt delete the window when it closes, which an
    // object on the stack would not survive. The test never closes it, so it deletes the window
    // itself.
    auto* w = new PlayWindow(settingsFor(c.edition));
    EXPECT_EQ(w->geometry(), QRect(50, 50, 1090, 653));
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.caption));
    EXPECT_TRUE(w->testAttribute(Qt::WA_DeleteOnClose));
    // The page starts at 30 and is 623 high, which reaches the window's bottom at 653. The combo
    // box ends at 5 + 24 = 29, just above it.
    expectPlaces({
        {"播放接口组合框", w->播放接口组合框, w, {912, 5, 141, 24}},
        // The whole client area below the bar: nothing of a parsing page is cut off.
        {"播放链接框", w->播放链接框, w, {0, 30, 1090, 623}},
    });
    EXPECT_EQ(w->播放接口组合框->itemCount(), 0);
    // What is playing goes into the skin's bar; the window keeps its own caption.
    w->播放窗口ex->setCaption(utf8ToGbk("正在播放: 剧 第1集"));
    flushUiUpdates();
    EXPECT_EQ(w->播放窗口ex->caption(), utf8ToGbk("正在播放: 剧 第1集"));
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.caption));
    delete w;
}

TEST_P(EditionTest, AboutWindowForm) {
    const EditionCase& c = GetParam();
    AboutWindow w(settingsFor(c.edition));
    // The form's size, and the play window's keys below it.
    EXPECT_EQ(w.geometry(), QRect(50, 50, 380, 380));
    EXPECT_TRUE(w.keysLabel->text().contains(QStringLiteral("播放 / 暂停")));
    // Without a parent it is a window of its own, so its geometry is a place on the screen.
    EXPECT_EQ(w.parentWidget(), nullptr);
    expectPlaces({
        {"标签EX1", w.标签EX1, &w, c.aboutLabel},
        {"图片框EX1", w.图片框EX1, &w, {24, 64, 129, 129}},
    });
    EXPECT_TRUE(w.图片框EX1->hasPicture());
    EXPECT_EQ(w.标签EX1->font().family(), uiFont("微软雅黑", 9).family());
}

TEST_P(EditionTest, PlayWindowNamesWhatIsPlayingAndOnWhichLine) {
    const EditionCase& c = GetParam();
    auto* w = new PlayWindow(settingsFor(c.edition));
    w->播放窗口ex->setCaption(utf8ToGbk("正在播放: 剧 第3集"));
    for (int n = 1; n <= 2; ++n) {
        // The digit can be appended directly, since ASCII characters have the same bytes in GBK.
        addComboItem(*w->播放接口组合框, utf8ToGbk("播放线路") + std::to_string(n), n);
    }
    flushUiUpdates();
    // The test has chosen no line yet, but the first one is already read as the combo box's name;
    // the description lists all lines.
    expectSpoken({
        {"PlayWindow", w, c.caption, QAccessible::Window},
        {"播放窗口ex", w->播放窗口ex, "正在播放: 剧 第3集", QAccessible::Client},
        {"关闭", w->播放窗口ex->closeButton(), "关闭", QAccessible::Button, "Close"},
        {"播放接口组合框", w->播放接口组合框, "播放线路1", QAccessible::ComboBox,
         "播放线路1；播放线路2"},
        {"播放链接框", w->播放链接框, "播放页面", QAccessible::Client},
    });
    // Choosing the second line must change the name only; the description keeps both lines in
    // their order.
    w->播放接口组合框->userSelect(2);
    flushUiUpdates();
    expectSpoken({{"播放接口组合框", w->播放接口组合框, "播放线路2", QAccessible::ComboBox,
                   "播放线路1；播放线路2"}});
    delete w;
}

TEST_P(EditionTest, AboutWindowNamesItselfApartFromTheMainWindow) {
    const EditionCase& c = GetParam();
    AboutWindow w(settingsFor(c.edition));
    w.标签EX1->setCaption(utf8ToGbk("红隼影视  v1.4"));
    flushUiUpdates();
    // The skin 窗口EX1 has the same name here as in the main window, so the window's own name, with
    // "关于" in front, and its Dialog role tell the two apart.
    expectSpoken({
        {"AboutWindow", &w, "关于 红隼影视", QAccessible::Dialog},
        {"窗口EX1", w.窗口EX1, "红隼影视", QAccessible::Client},
        {"关闭", w.窗口EX1->closeButton(), "关闭", QAccessible::Button, "Close"},
        {"标签EX1", w.标签EX1, "红隼影视  v1.4", QAccessible::StaticText,
         "关于文字，按下打开官方网站"},
        {"图片框EX1", w.图片框EX1, "程序图标", QAccessible::Graphic},
    });
}

INSTANTIATE_TEST_SUITE_P(
    Editions, EditionTest,
    testing::Values(EditionCase{Edition::V14, "红隼影视 v1.4", QRect(167, 51, 184, 159)},
                    EditionCase{Edition::V13, "红隼影视 v1.3", QRect(167, 41, 184, 192)}),
    [](const testing::TestParamInfo<EditionCase>& info) {
        // GoogleTest allows only ASCII letters, digits and underscores in these names and rejects
        // duplicates, so the caption cannot serve. Anything but V13 becomes "v14", so a further
        // edition needs a branch of its own.
        return std::string(info.param.edition == Edition::V13 ? "v13" : "v14");
    });

}  // namespace
}  // namespace kestrel::test
