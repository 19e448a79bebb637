#include "filters/list_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kestrel::filters {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

ListFile readListFile(const std::string& path) {
    ListFile out;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        out.problem = errno == ENOENT ? "no such file" : std::strerror(errno);
        return out;
    }
    char buffer[64 * 1024];
    while (true) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
        if (n > 0) {
            if (out.text.size() + n > kMaxListBytes) {
                out.text.clear();
                out.problem = "larger than 64 MiB";
                return out;
            }
            out.text.append(buffer, n);
        }
        if (n < sizeof buffer) break;
    }
    if (std::ferror(file.get())) {
        out.text.clear();
        out.problem = "cannot be read";
        return out;
    }
    out.read = true;
    return out;
}

}  // namespace kestrel::filters
