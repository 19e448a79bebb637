// Files of a test's own: a scratch folder that goes with the test, and a file read whole.
#pragma once

#include <string>

namespace kestrel::test {

// A new folder in the system's folder for temporary files (TMPDIR, else /tmp), removed with all
// it holds when the object goes. Its path is empty when none could be made.
class ScratchFolder {
  public:
    explicit ScratchFolder(const std::string& prefix = "kestrel-test");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // The path of `name` in the folder.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// The whole file's bytes; empty when it is missing or no regular file (a FIFO is never opened).
std::string readWholeFile(const std::string& path);

}  // namespace kestrel::test
