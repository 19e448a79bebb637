/*
 * Runs an Xvfb for as long as an object lives, learning its display number through a pipe, and
 * sets the environment that programs spawned later inherit.
 */
#include "virtual_display.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "child_process.h"

namespace kestrel::bench {

namespace {
constexpr const char* kXvfb = "/usr/bin/Xvfb";
}

VirtualDisplay::VirtualDisplay() {
    if (access(kXvfb, X_OK) != 0) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    // Xvfb writes the display it took, which it chose free, to the descriptor it is given.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    pid_ = spawnProcess({kXvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0",
                         "1280x1024x24", "-nolisten", "tcp"});
    // While this copy of the write end stayed open, the read below would never see end of file if
    // Xvfb exited without writing.
    close(fds[1]);
    std::string number;
    char c = 0;
    while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    // Reading "7" and a newline gives ":7"; reading nothing leaves the name empty.
    if (!number.empty()) name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
    if (pid_ > 0) endProcessTree(pid_);
}

void usePlatform(const std::string& display) {
    if (display.empty()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        unsetenv("DISPLAY");
    } else {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("DISPLAY", display.c_str(), 1);
    }
}

}  // namespace kestrel::bench
