/*
 * Checks the window controls one by one: label, picture box, button, edit box, group box and
 * pages, along with focus changes and rendering to a file. Several tests call a control from a
 * worker thread, join it, then run settle() on the UI thread so the queued widget updates take
 * effect. This separates the value a control reports at once from what its Qt widget shows later.
 * The rest drive controls directly with mouse events, picture bytes or calls from the UI thread.
 */
#include "ui/controls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImageReader>
#include <QMovie>
#include <QSignalSpy>
#include <QTest>
#include <thread>

#include "ui/icon_list_box.h"
#include "ui/render.h"
#include "ui_test_support.h"

namespace kestrel::test {
namespace {

const std::string kLoadingTitle = "\xD5\xFD\xD4\xDA";  // 正在

TEST(Label, CaptionsFromAWorkerArriveInOrderAndTheLastOneStays) {
    QWidget window;
    auto* label = new Label({}, &window);
    window.show();
    // The worker only queues the probes that write here; they run on the UI thread during
    // settle(), after the join, so the vector needs no lock.
    std::vector<QString> seen;
    std::thread worker([&] {
        for (int i = 1; i <= 3; ++i) {
            label->setCaption("total 3\r\nloaded " + std::to_string(i));
            // A probe queued after each caption sees the text the label has at that moment.
            postToUi(label, [&] { seen.push_back(label->text()); });
        }
    });
    worker.join();
    // Read before settle(), so this is the stored caption with its CR LF intact. The widget text
    // checked below has a bare LF instead.
    EXPECT_EQ(label->caption(), "total 3\r\nloaded 3") << "the model is current at once";
    settle();
    EXPECT_EQ(seen, (std::vector<QString>{"total 3\nloaded 1", "total 3\nloaded 2",
                                          "total 3\nloaded 3"}));
}

TEST(Label, CaptionIsPlainTextNotMarkup) {
    Label label("<b>bold</b>");
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), QStringLiteral("<b>bold</b>"));
}

TEST(Label, LeftButtonPressIsReported) {
    Label label("about");
    label.resize(100, 30);
    label.show();
    QSignalSpy spy(&label, &Label::leftButtonPressed);
    QTest::mousePress(&label, Qt::RightButton);
    EXPECT_EQ(spy.count(), 0);
    QTest::mousePress(&label, Qt::LeftButton);
    EXPECT_EQ(spy.count(), 1);
}

TEST(PackControl, VisibleFlagsFromAWorkerApplyInCallOrder) {
    QWidget window;
    auto* picture = new PictureBox(&window);
    auto* label = new Label({}, &window);
    auto* list = new IconListBox(&window);
    // Hidden before the window is shown, so that the later setShown(true) is a real change which
    // the probes can observe.
    list->setShown(false);
    window.show();
    ASSERT_FALSE(list->isVisible());
    std::vector<std::string> seen;
    std::thread worker([&] {
        picture->setShown(false);
        label->setShown(false);
        postToUi(list, [&] {
            seen.push_back(std::string(picture->isVisible() ? "picture " : "") +
                           (list->isVisible() ? "list" : ""));
        });
        list->setShown(true);
        postToUi(list, [&] { seen.push_back(list->isVisible() ? "list" : ""); });
    });
    worker.join();
    settle();
    // The first probe runs after the picture is hidden but before the list is shown, so both of
    // its parts are empty. The second comes after setShown(true) and finds the list. Updates
    // applied out of call order would give other strings.
    EXPECT_EQ(seen, (std::vector<std::string>{"", "list"}));
    EXPECT_FALSE(picture->shown());
    EXPECT_FALSE(label->isVisible());
    EXPECT_TRUE(list->shown());
}

TEST(PictureBox, ShowsClearsAndAnimates) {
    PictureBox box;
    box.resize(128, 128);
    box.show();
    const struct {
        const char* name;
        std::string bytes;
        bool picture;
        bool animating;
    } cases[] = {
        {"png", encodedImage(Qt::red, 64, 64), true, false},
        {"empty clears", "", false, false},
        {"animated gif", twoFrameGif(), true, true},
        {"not an image clears", "<html>error</html>", false, false},
        {"single-frame gif is still", tinyGif(), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box.setPicture(c.bytes);
        settle();
        EXPECT_EQ(box.hasPicture(), c.picture);
        EXPECT_EQ(box.isAnimating(), c.animating);
    }
}

TEST(PictureBox, AnimationRunsOnlyWhileTheBoxIsOnScreen) {
    // As the main window's busy ring: set before its window is shown, hidden with its page.
    QWidget window;
    window.resize(200, 200);
    QWidget* page = new QWidget(&window);
    auto* box = new PictureBox(page);
    box->resize(128, 128);
    // Set while nothing is visible: the picture is accepted, but playback has to wait for the show
    // event.
    box->setPicture(twoFrameGif());
    settle();
    ASSERT_TRUE(box->hasPicture());
    EXPECT_FALSE(box->isAnimating()) << "not on screen yet";

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(box->isAnimating());
    // The spy shows that frames really advance, which the isAnimating() flag alone would not
    // prove.
    QSignalSpy frames(box->movie(), &QMovie::frameChanged);
    EXPECT_TRUE(waitUntil("a frame", [&] { return !frames.isEmpty(); }));

    // Qt sends hide and show events to the children of a page as part of the call, so the state
    // can be checked without settle().
    page->hide();
    EXPECT_FALSE(box->isAnimating()) << "its page is hidden";
    page->show();
    EXPECT_TRUE(box->isAnimating());
    box->hide();
    EXPECT_FALSE(box->isAnimating()) << "the box itself is hidden";
}

TEST(PictureBox, StillPictureIsScaledIntoTheBox) {
    PictureBox box;
    box.resize(180, 246);
    box.show();
    // The picture is 90 by 123 and the box exactly twice that, so scaling fills it without
    // margins. The points tested lie near opposite corners, 169 pixels apart in x, farther than an
    // unscaled picture could reach.
    box.setPicture(encodedImage(Qt::red, 90, 123));
    settle();
    const QImage shot = box.grab().toImage();
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(174, 240), QColor(Qt::red));
}

TEST(Button, ShowsTextOrPicture) {
    Button button("\xB5\xE7\xD3\xB0");  // 电影
    button.resize(64, 24);
    EXPECT_EQ(button.text(), QString::fromUtf8("\xE7\x94\xB5\xE5\xBD\xB1"));
    QSignalSpy clicked(&button, &QPushButton::clicked);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    button.setPicture(encodedImage(Qt::red, 16, 16));
    settle();
    EXPECT_FALSE(button.icon().isNull());
    // Empty bytes take the icon away again, as they clear a PictureBox.
    button.setPicture("");
    settle();
    EXPECT_TRUE(button.icon().isNull());
}

TEST(EditBox, ContentRoundTripsGbk) {
    EditBox edit("1");
    EXPECT_EQ(edit.content(), "1");
    std::thread worker([&] { edit.setContent("\xCE\xF7\xD3\xCE\xBC\xC7"); });  // 西游记
    worker.join();
    settle();
    EXPECT_EQ(edit.text(), QString::fromUtf8("\xE8\xA5\xBF\xE6\xB8\xB8\xE8\xAE\xB0"));
    edit.setText(QString::fromUtf8("\xE4\xB8\x89\xE5\x9B\xBD"));  // typed: 三国
    // content() follows the widget text immediately and converts it to GBK, so no settle() is
    // needed here.
    EXPECT_EQ(edit.content(), "\xC8\xFD\xB9\xFA");
}

TEST(GroupBox, TitleFromAWorker) {
    GroupBox group(kLoadingTitle);
    std::thread worker([&] { group.setTitleText("done"); });
    worker.join();
    // The title is readable straight after the join, while the QGroupBox title is compared only
    // once settle() has run.
    EXPECT_EQ(group.titleText(), "done");
    settle();
    EXPECT_EQ(group.title(), QStringLiteral("done"));
}

TEST(PageControl, SwitchingPagesHidesTheOtherPagesControls) {
    QWidget window;
    window.resize(615, 500);
    auto* pages = new PageControl(&window);
    pages->setGeometry(0, 67, 615, 433);
    auto* grid = new Button("grid", pages->addPage("one"));
    auto* details = new Button("details", pages->addPage("two"));
    window.show();
    // Pages are numbered from 1 in the order they were added, and the first is current without
    // being chosen. tabText() below counts from 0, so its index 1 is page two.
    ASSERT_EQ(pages->currentPage(), 1);
    EXPECT_TRUE(grid->isVisible());
    EXPECT_FALSE(details->isVisible());

    std::thread worker([&] { pages->setCurrentPage(2); });
    worker.join();
    settle();
    EXPECT_EQ(pages->currentPage(), 2);
    EXPECT_FALSE(grid->isVisible());
    EXPECT_TRUE(details->isVisible());

    // With two pages, 0, 3 and -1 are all out of range and must leave page 2 current instead of
    // being moved to the nearest valid page.
    for (int outside : {0, 3, -1}) pages->setCurrentPage(outside);
    settle();
    EXPECT_EQ(pages->currentPage(), 2);
    EXPECT_EQ(pages->tabText(1), QStringLiteral("two"));
}

TEST(SetElementFocus, MovesTheFocusElementOfTheTopWindow) {
    QWidget window;
    auto* edit = new EditBox({}, &window);
    auto* list = new IconListBox(&window);
    list->setGeometry(0, 40, 200, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    edit->setFocus();
    // focusWidget() gives the child that holds focus within this window, so starting from the edit
    // box proves that the worker's call moved it.
    ASSERT_EQ(window.focusWidget(), edit);

    std::thread worker([&] { setElementFocus(list, true); });
    worker.join();
    settle();
    EXPECT_EQ(window.focusWidget(), list);
    EXPECT_TRUE(window.isActiveWindow());

    setElementFocus(edit, false);  // the pack's flag must be true to act
    settle();
    // Had the false flag been ignored, focus would now be on the edit box.
    EXPECT_EQ(window.focusWidget(), list);
}

TEST(RenderToPng, WritesTheWidgetAsPng) {
    QWidget widget;
    widget.resize(120, 80);
    widget.setStyleSheet("background: red");
    const std::string path = ::testing::TempDir() + "render_to_png_test.png";
    // The image is read back from disk, so its size proves that a decodable file was written at
    // the widget's dimensions.
    ASSERT_TRUE(renderToPng(&widget, path));
    QImage image(QString::fromStdString(path));
    EXPECT_EQ(image.size(), QSize(120, 80));
    // A null widget is reported as a failure through the return value.
    EXPECT_FALSE(renderToPng(nullptr, path));
}

}  // namespace
}  // namespace kestrel::test
