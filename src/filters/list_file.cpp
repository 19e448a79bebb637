#include "filters/list_file.h"

#include <utility>

#include "platform/platform.h"

namespace kestrel::filters {

ListFile readListFile(const std::string& path) {
    ListFile out;
    RegularFile file = readRegularFile(path, kMaxListBytes);
    using Status = RegularFile::Status;
    switch (file.status) {
        case Status::Read:
            out.read = true;
            out.text = std::move(file.bytes);
            break;
        case Status::Missing:
            out.problem = "no such file";
            break;
        case Status::Folder:
            out.problem = "a folder, not a file";
            break;
        // A FIFO or a device as a list would hold the reader, and with it the first request
        // of every page, until someone writes to it: such a path is named and passed over.
        case Status::NotRegular:
            out.problem = "not a regular file";
            break;
        case Status::TooLarge:
            out.problem = "larger than 64 MiB";
            break;
        case Status::Failed:
            out.problem = file.error.empty() ? "cannot be read" : file.error;
            break;
    }
    return out;
}

}  // namespace kestrel::filters
