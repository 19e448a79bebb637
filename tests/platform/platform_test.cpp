// The operating system's calls that hold what they promise: a private file that nothing
// outlives.
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/environment_variable.h"
#include "tests/support/test_files.h"

namespace kestrel::test {
namespace {

TEST(PrivateMemoryFileTest, HoldsTheBytesForThisUserAloneUnderAPathOfItsOwnWhileItLives) {
    const ScratchFolder folder("kestrel-platform");
    ASSERT_TRUE(folder.ok());
    // The temporary folder is now an empty one of the test's own, so a file left there shows up in
    // the last check.
    const EnvironmentVariable temporary("TMPDIR", folder.path());
    // The length is given because a plain C string would end at the zero byte: 11 + 1 + 17 = 29.
    const std::string bytes("first line\n\0after a zero byte", 29);
    std::string gonePath;
    {
        const PrivateMemoryFile one = writePrivateMemoryFile("kestrel-test", bytes);
        const PrivateMemoryFile two = writePrivateMemoryFile("kestrel-test", bytes);
        ASSERT_FALSE(one.path().empty());
        ASSERT_FALSE(two.path().empty());
        // The same name asked for twice must still give two separate files.
        EXPECT_NE(one.path(), two.path());
        for (const std::string& path : {one.path(), two.path()}) {
            // Read twice: each reader starts at the beginning.
            EXPECT_EQ(readWholeFile(path), bytes) << path;
            EXPECT_EQ(readWholeFile(path), bytes) << path;
            struct stat status {};
            ASSERT_EQ(stat(path.c_str(), &status), 0) << path;
            // The mask keeps only the permission bits; 0600 is read and write for the owner and
            // nothing for others.
            EXPECT_EQ(status.st_mode & 0777, 0600u) << path;
            // What libcurl parsed once is what every later reader gets.
            std::ofstream writer(path, std::ios::binary | std::ios::app);
            // Without the flush the text could wait in the stream's buffer and a refused write
            // would go unnoticed.
            EXPECT_FALSE(writer << "more" << std::flush) << path;
            EXPECT_EQ(readWholeFile(path), bytes) << path;
        }
        gonePath = one.path();
    }
    // Contents are compared, not existence, since a path through a process's descriptors can come
    // to name another file once the first is closed.
    EXPECT_NE(readWholeFile(gonePath), bytes) << "the file outlived its owner";
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// The process that made the file is killed, with no chance to remove anything.
TEST(PrivateMemoryFileTest, AKilledProcessLeavesNothingInTheTemporaryFolder) {
    const ScratchFolder folder("kestrel-platform");
    ASSERT_TRUE(folder.ok());
    const EnvironmentVariable temporary("TMPDIR", folder.path());
    const std::string bytes = "-----BEGIN CERTIFICATE-----\n";
    int toParent[2];
    ASSERT_EQ(pipe(toParent), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(toParent[0]);
        // The endless pause below keeps this object in scope, so its destructor does not run
        // before the kill.
        const PrivateMemoryFile file = writePrivateMemoryFile("kestrel-test", bytes);
        const std::string line = file.path() + "\n";
        if (write(toParent[1], line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            _exit(1);
        while (true) pause();
    }
    // While the parent held its own write end, the read loop would never see the end of the pipe
    // if the child died early.
    close(toParent[1]);
    std::string line;
    char c = 0;
    while (read(toParent[0], &c, 1) == 1 && c != '\n') line += c;
    close(toParent[0]);
    // The child's own path, seen from here.
    const std::string prefix = "/proc/self/";
    // "self" means whichever process is reading, so the parent must put the child's number in:
    // /proc/self/x from child 4321 becomes /proc/4321/x.
    const bool made = line.rfind(prefix, 0) == 0;
    const std::string seen =
        made ? "/proc/" + std::to_string(child) + "/" + line.substr(prefix.size()) : line;
    // This check must not end the test, because the child still has to be killed and reaped; the
    // assertion on the path waits until then too.
    EXPECT_EQ(readWholeFile(seen), bytes) << line;
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    // Waiting makes sure the child is gone before the folder is looked at.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(made) << line;
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
}  // namespace kestrel::test
