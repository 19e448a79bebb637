// The operating system's calls that hold what they promise: a private temporary file.
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace kestrel {
namespace {

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Points TMPDIR at a folder of the test's own while it lives.
class TemporaryFolder {
  public:
    TemporaryFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kestrel-platform-XXXXXX").string();
        folder_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
    }
    ~TemporaryFolder() {
        if (old_) {
            setenv("TMPDIR", old_->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    const std::string& path() const { return folder_; }
    void use(const std::string& folder) const { setenv("TMPDIR", folder.c_str(), 1); }

  private:
    std::string folder_;
    std::optional<std::string> old_;
};

TEST(PrivateTemporaryFileTest, HoldsTheBytesForThisUserAloneUnderANewNameEachTime) {
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path().empty());
    folder.use(folder.path());
    const std::string bytes("first line\n\0after a zero byte", 29);
    const std::string one = writePrivateTemporaryFile("kestrel-test-", bytes);
    const std::string two = writePrivateTemporaryFile("kestrel-test-", bytes);
    ASSERT_FALSE(one.empty());
    ASSERT_FALSE(two.empty());
    EXPECT_NE(one, two);
    for (const std::string& path : {one, two}) {
        EXPECT_EQ(std::filesystem::path(path).parent_path(), folder.path()) << path;
        EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("kestrel-test-", 0), 0u)
            << path;
        EXPECT_EQ(readWhole(path), bytes) << path;
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0) << path;
        EXPECT_EQ(status.st_mode & 0777, 0600u) << path;
    }
}

TEST(PrivateTemporaryFileTest, AFolderThatCannotTakeTheFileGivesNone) {
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path().empty());
    folder.use(folder.path() + "/missing");
    EXPECT_EQ(writePrivateTemporaryFile("kestrel-test-", "bytes"), "");
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
}  // namespace kestrel
