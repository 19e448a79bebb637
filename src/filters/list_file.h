// A filter list on disk, read whole and bounded in size.
#pragma once

#include <cstddef>
#include <string>

namespace kestrel::filters {

// The largest list read; EasyList is about 2 MB.
constexpr size_t kMaxListBytes = 64 * 1024 * 1024;

struct ListFile {
    bool read = false;
    std::string text;
    // Why it was not read: "no such file", "a folder, not a file", "not a regular file",
    // "larger than 64 MiB", or the system's words.
    std::string problem;
};

// Never waits on the path: what is not a regular file is refused unread.
ListFile readListFile(const std::string& path);

}  // namespace kestrel::filters
