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
    std::string problem;  // why it was not read: "no such file", "cannot be read", "too large"
};

ListFile readListFile(const std::string& path);

}  // namespace kestrel::filters
