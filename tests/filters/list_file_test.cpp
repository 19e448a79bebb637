// Filter list files as the engine's reader meets them on disk: a list is read whole, and a path
// that is no list (missing, a folder, a FIFO, a device, a file past the bound) is named with
// why, at once and unread.
#include "filters/list_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "tests/support/test_files.h"

namespace kestrel::filters {
namespace {

namespace fs = std::filesystem;

using test::ScratchFolder;

// Reads the list on a thread of its own, so that a reader that blocks fails the case instead of
// holding the suite. A blocked reader waits in the open of a FIFO: opening the FIFO's other end
// lets it go.
ListFile readWithoutHanging(const std::string& path, bool& returned) {
    auto reading = std::async(std::launch::async, [path] { return readListFile(path); });
    returned = reading.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!returned) {
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    return reading.get();
}

TEST(ListFileTest, ReadsAListWholeAndNamesEveryPathThatIsNoList) {
    ScratchFolder dir("kestrel-lists");
    ASSERT_TRUE(dir.ok());
    const std::string list = "[Adblock Plus 2.0]\n||ads.example^\n##.banner\n";
    std::ofstream(dir.file("list.txt"), std::ios::binary) << list;
    std::ofstream(dir.file("empty.txt"), std::ios::binary).flush();
    ASSERT_TRUE(fs::create_directory(dir.file("folder")));
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    // Past the bound by one byte, without writing 64 MiB: a sparse file.
    std::ofstream(dir.file("huge.txt"), std::ios::binary).flush();
    fs::resize_file(dir.file("huge.txt"), kMaxListBytes + 1);

    const struct {
        const char* name;
        std::string path;
        bool read;
        std::string text;
        std::string problem;
    } cases[] = {
        {"a list", dir.file("list.txt"), true, list, ""},
        {"an empty list", dir.file("empty.txt"), true, "", ""},
        {"missing", "/nonexistent/kestrel/filters.txt", false, "", "no such file"},
        {"a folder", dir.file("folder"), false, "", "a folder, not a file"},
        // Without a writer, opening it for reading would wait until one came.
        {"a FIFO", dir.file("fifo"), false, "", "not a regular file"},
        // Endless: read as a file, it would be read to the bound.
        {"a device", "/dev/zero", false, "", "not a regular file"},
        {"past the bound", dir.file("huge.txt"), false, "", "larger than 64 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool returned = false;
        const ListFile f = readWithoutHanging(c.path, returned);
        EXPECT_TRUE(returned) << "the reader waited on " << c.path;
        EXPECT_EQ(f.read, c.read);
        EXPECT_EQ(f.text, c.text);
        EXPECT_EQ(f.problem, c.problem);
    }
}

}  // namespace
}  // namespace kestrel::filters
