// The main window with a filled poster grid and episode list, for a screen reader to read over
// the accessibility bus. It says "ready" once both lists are laid out and names every item a
// reader presses ("pressed 剧集 2"); it ends when its input closes.
#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/program.h"
#include "text/codepage.h"
#include "ui/icon_list_box.h"
#include "ui/ui_thread.h"

namespace {

using kestrel::IconListBox;

void report(IconListBox* list) {
    QObject::connect(list, &IconListBox::itemPressed, list, [list](int index) {
        std::printf("pressed %s %d\n", list->accessibleName().toUtf8().constData(), index);
        std::fflush(stdout);
    });
}

}  // namespace

int main(int argc, char** argv) {
    kestrel::prepareProcess();
    QApplication app(argc, argv);
    kestrel::Settings settings;
    settings.displayName = kestrel::utf8ToGbk("红隼影视");
    kestrel::MainWindow window(settings);

    // The grid as the loader lays it out: the title under the poster.
    IconListBox& grid = *window.图片列表;
    kestrel::addLayoutElement(grid, kestrel::kElementText, 0, 185, 130, 20, false, 3, 0);
    kestrel::addLayoutElement(grid, kestrel::kElementImage, 0, 0, 130, 182, false, 1);
    for (const char* title : {"长河落日", "山海之间", "Night Train"}) {
        const int item = kestrel::addItem(grid, true);
        kestrel::setCellText(grid, item, 1, kestrel::utf8ToGbk(title), true);
    }
    kestrel::refreshList(grid);
    // The episode list as the builders lay it out: the number as the label, the address in a
    // column that no element draws.
    IconListBox& episodes = *window.剧集列表;
    kestrel::addLayoutElement(episodes, kestrel::kElementText, 0, 0, 60, 35, false, 4, 0);
    kestrel::setAddressColumn(episodes, 2);
    for (int i = 1; i <= 4; ++i) {
        const int item = kestrel::addItem(episodes, true);
        kestrel::setCellText(episodes, item, 1, std::to_string(i), true);
        kestrel::setCellText(episodes, item, 2, "http://127.0.0.1:9/v/" + std::to_string(i), true);
    }
    kestrel::refreshList(episodes);
    report(&grid);
    report(&episodes);

    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (std::fread(buffer, 1, 1, stdin) == 0) app.quit();
    });
    window.show();
    kestrel::postToUi(&window, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
