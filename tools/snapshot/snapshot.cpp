// Renders the three windows of both editions to PNG files for review, with the main window's
// lists holding a few sample items so their places can be judged.
// Usage: kestrel-snapshot <output dir>   (runs offscreen unless QT_QPA_PLATFORM says otherwise)
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/program.h"
#include "catalogue/library_views.h"
#include "library/library.h"
#include "playback/about.h"
#include "text/codepage.h"
#include "ui/image_list.h"
#include "ui/render.h"

namespace kestrel {
namespace {

// Runs the event loop for at least 200 ms (20 rounds of 10 ms), so that queued paints, layout
// changes and short timers take effect. It is a fixed time, not a condition: slower work needs its
// own wait beforehand, as the library views do with rowsIn.
void settle() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(10);
    }
}

// Settles first, so changes the caller has just made reach the picture. A failure is reported on
// stderr and returned, leaving the caller free to go on; stdout carries only the paths written.
bool save(QWidget* widget, const QString& dir, const char* name) {
    settle();
    const std::string path = (dir + "/" + name).toStdString();
    if (!renderToPng(widget, path)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

// The cell number given to setCellText follows the order of the addLayoutElement calls, from 1:
// the picture list's text element is added second and filled as 2, the episode list's only element
// as 1. Reordering the elements means changing these numbers too.
void fillSamples(MainWindow& w) {
    addLayoutElement(*w.图片列表, kElementImage, 0, 0, 100, 140);
    addLayoutElement(*w.图片列表, kElementText, 0, 142, 100, 20, false, 4, rgb(40, 40, 40));
    addLayoutElement(*w.剧集列表, kElementText, 0, 0, 50, 24, false, 4, rgb(40, 40, 40));
    for (int i = 1; i <= 8; ++i) {
        int item = addItem(*w.图片列表, true);
        // The literal is converted from UTF-8 to GBK; the digits need no conversion, being the
        // same bytes in both.
        setCellText(*w.图片列表, item, 2, utf8ToGbk("示例剧集 ") + std::to_string(i), true);
        int episode = addItem(*w.剧集列表, true);
        setCellText(*w.剧集列表, episode, 1, std::to_string(i), true);
    }
    refreshList(*w.图片列表);
    refreshList(*w.剧集列表);
}

// A picture standing in for a poster kept in the library.
std::string samplePoster(int n) {
    QImage image(130, 182, QImage::Format_RGB32);
    // Steps of 47 degrees keep neighbouring hues apart: n = 1 gives 47, n = 7 gives 329, and n = 8
    // would wrap to 16.
    image.fill(QColor::fromHsv((n * 47) % 360, 120, 200));
    QPainter painter(&image);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(n));
    // The painter must let go of the image before it is encoded.
    painter.end();
    return encodeJpeg(image);
}

// The history and favourites views over a library of samples in a folder of its own.
bool snapshotLibraryViews(const QString& dir) {
    // Declared before the program, so it is destroyed after it: the folder is removed only once
    // nothing here uses the library file.
    QTemporaryDir folder;
    Settings settings = defaultSettings(Edition::V14);
    settings.libraryPath =
        QFile::encodeName(folder.filePath(QStringLiteral("library.sqlite3"))).toStdString();
    {
        // The enclosing block closes this library before a Program is built on the same path.
        Library library = Library::open(settings.libraryPath);
        for (int n = 1; n <= 7; ++n) {
            TitleInfo title;
            title.key = {"dianshi", utf8ToGbk("示例剧集 ") + std::to_string(n)};
            title.searchTitle = title.key.name;
            title.poster = samplePoster(n);
            EpisodeWatch watch;
            watch.episodeLabel = std::to_string(n + 2);
            watch.episodeAddress = "http://portal.example/video/" + std::to_string(n) + ".html";
            watch.watchedAt = n;
            // Odd titles get a position, n sevenths of 600000 ms: 85714 for n = 1, the full length
            // for n = 7. Even ones keep the defaults of EpisodeWatch.
            if (n % 2 == 1) {
                watch.positionMs = 600000 * n / 7;
                watch.durationMs = 600000;
            }
            library.recordWatch(title, watch);
            if (n <= 3) library.addFavourite(title, 10, n);
        }
        // front() relies on the favourites added above. The 12 differs from the 10 given to
        // addFavourite, setting this title apart from the other two.
        library.noteEpisodesFound(library.favouritesPage(1, 10).front().titleId, 12);
    }
    Program program(settings);
    LibraryViews& views = installLibraryViews(program);
    MainWindow& w = program.mainWindow();
    program.showMainWindow();
    program.state().listReady = true;
    program.state().detailsReady = true;
    bool ok = true;
    // A view's rows come from the library's thread: the grid is filled once they are in.
    auto rowsIn = [&program] {
        // Drain comes first: events processed before the thread has finished would not include its
        // rows.
        program.state().library->drain();
        QCoreApplication::processEvents();
    };
    showLibraryView(program, views, GridView::History, 1);
    rowsIn();
    // Unlike &&, &= still makes the call after an earlier failure, so one bad picture does not
    // stop the rest.
    ok &= save(&w, dir, "main-history.png");
    // The favourites as their marks were last kept, without checking their (sample) pages.
    views.view = GridView::Favourites;
    views.page = 1;
    refreshLibraryView(program, views);
    rowsIn();
    ok &= save(&w, dir, "main-favourites.png");
    program.shutdown();
    return ok;
}

// V14 gets pictures of the main, play and about windows, V13 only of the about window. The main
// window's stages build on each other, so their order decides what each picture holds.
bool snapshotEdition(Edition edition, const QString& dir) {
    const bool v13 = edition == Edition::V13;
    Program program(defaultSettings(edition));
    MainWindow& w = program.mainWindow();
    program.showMainWindow();
    bool ok = true;
    if (!v13) {
        ok &= save(&w, dir, "main-loading.png");
        fillSamples(w);
        w.图片框EX1->setShown(false);
        w.标签EX1->setShown(false);
        ok &= save(&w, dir, "main-grid.png");
        w.剧情标签->setCaption(utf8ToGbk("一段示例简介，用来查看简介框里的文字如何换行和排布。"));
        w.选择夹EX1->setCurrentPage(MainWindow::kDetailsPage);
        w.继续播放按钮->setShown(true);
        w.收藏切换按钮->setShown(true);
        ok &= save(&w, dir, "main-details.png");
        PlayWindow& play = program.openPlayWindow();
        addComboItem(*play.播放接口组合框, utf8ToGbk("播放线路1"), 1);
        ok &= save(&play, dir, "play.png");
    }
    AboutWindow about(program.settings());
    const std::string text = aboutText(program.settings());
    about.标签EX1->setCaption(text);
    about.show();
    // Both editions write to the same folder, hence the separate names.
    ok &= save(&about, dir, v13 ? "about-1.3.png" : "about.png");
    about.hide();
    return ok;
}

}  // namespace
}  // namespace kestrel

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output dir>\n", argv[0]);
        return 2;
    }
    // The final 0 keeps a value already set. This must come before QApplication is constructed,
    // which is when the platform is chosen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    kestrel::prepareProcess();
    QApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // Succeeds also when the folder already exists, and creates missing parents.
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    bool ok = kestrel::snapshotEdition(kestrel::Edition::V14, dir);
    ok &= kestrel::snapshotLibraryViews(dir);
    ok &= kestrel::snapshotEdition(kestrel::Edition::V13, dir);
    // Exit status 1 means a failed picture or folder, 2 a wrong call.
    return ok ? 0 : 1;
}
