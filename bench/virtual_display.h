// An X server of the benchmark's own (Xvfb, with Mesa's OpenGL in software), on a display it
// chose free, for as long as the object lives; and the environment that points the programs a
// benchmark spawns at it.
#pragma once

#include <sys/types.h>

#include <string>

namespace kestrel::bench {

class VirtualDisplay {
  public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    // ":N", empty when no server runs (no /usr/bin/Xvfb).
    const std::string& name() const { return name_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
};

// The platform of the programs spawned from now on (they take this process's environment):
// offscreen for an empty display, else the X server on it.
void usePlatform(const std::string& display);

}  // namespace kestrel::bench
