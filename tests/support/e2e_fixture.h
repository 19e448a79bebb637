// End-to-end fixture: the sample portal on a free loopback port, settings that point every
// address at it, and a Program built on those settings. Tests install the feature libraries
// they exercise and drive the real windows.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "tests/support/dialog_recorder.h"
#include "tests/support/tls_front.h"
#include "tests/support/wait_until.h"
#include "tools/sample-portal/portal.h"
#include "ui/icon_list_box.h"

namespace kestrel::test {

// Settings of the given edition with every address on the portal at base ("http://127.0.0.1:N"),
// and no library.
Settings portalSettings(const std::string& base, Edition edition = Edition::V14);

// GBK text from a UTF-8 literal, for comparing with what the program holds.
std::string gbk(const std::string& utf8);

// Presses and releases the left button over item index (from 1) of a laid-out list, as a user
// would; a failed assertion when the item is not on screen.
void pressItem(IconListBox& list, int index);

// The scheme the end-to-end table runs on, its one parameter: plain HTTP, or HTTPS with HTTP/2
// through a TLS front before the portal, whose authority the program is given (caBundle). Set by
// KESTREL_E2E_SCHEME ("http", the default, or "https"), so the same tests run on both.
enum class E2eScheme { Http, Https };
E2eScheme e2eScheme();

class E2eTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the Program (not yet shown) on portal settings of the edition. Install the features
    // on program() and then call showMainWindow().
    Program& makeProgram(Edition edition = Edition::V14);
    // The same on settings of the test's own.
    Program& makeProgram(Settings settings);
    Program& program() { return *program_; }
    // Shuts the program down (also done by TearDown).
    void closeProgram();

    // Waits until no worker of the program runs and what the workers handed to the UI thread
    // has been applied: whatever a chain left behind would still do is done by then.
    bool waitForIdleWorkers();

    // "127.0.0.1:PORT" of the portal's public address, as the failure words name it.
    std::string server() const;

    // Requests whose target starts with prefix, in the order the portal received them.
    std::vector<LoggedRequest> requestsTo(const std::string& prefix) const;

    // The settings makeProgram builds the Program on: every address on the portal (through the
    // front, on https), and the front's authority trusted.
    Settings programSettings(Edition edition = Edition::V14) const;

    PortalOptions portalOptions;  // set before SetUp runs, e.g. in a derived constructor
    // The library of the programs makeProgram builds: a file in a folder of the test's own, so
    // that a program made again (a restart) finds what the one before kept.
    std::string libraryPath;
    std::unique_ptr<SamplePortal> portal;
    // On https: the authority and the front before the portal, whose log shows the client's
    // connections (the portal's own log then shows the front's).
    std::unique_ptr<TestAuthority> authority;
    std::unique_ptr<TlsFront> front;
    std::unique_ptr<DialogRecorder> dialogs;

  private:
    QTemporaryDir libraryDir_;
    std::unique_ptr<Program> program_;
};

}  // namespace kestrel::test
