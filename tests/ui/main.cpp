// Widgets need a QApplication before any test runs; every browser view a test makes is deleted
// inside that test, before the application ends.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/platform.h"
#include "tests/support/wait_until.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (kestrel::runsAsAdministrator()) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    kestrel::test::setWaitPump([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
