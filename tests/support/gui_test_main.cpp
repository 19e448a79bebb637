// One QApplication for every test binary of the application; the browser engine needs its GL
// contexts shared and, as root, its sandbox off, both before QApplication exists.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "app/program.h"
#include "tests/support/wait_until.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    kestrel::prepareProcess();
    QApplication app(argc, argv);
    kestrel::test::setWaitPump([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
    return RUN_ALL_TESTS();
}
