// The library opened on a file of arbitrary bytes, as a damaged or foreign file at its path would
// be: it never crashes, reads what it can, and never writes a file it did not find sound.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_input.h"
#include "library/library.h"

using namespace kestrel;

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("kestrel-library-fuzz-" + std::to_string(getpid())))
                                        .string();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(path, std::ios::binary) << bytes;

    {
        Library library = Library::open(path);
        for (const HistoryItem& item : library.historyPage(1, 50)) {
            library.title(item.title.key);
        }
        for (const FavouriteItem& item : library.favouritesPage(1, 50)) {
            FUZZ_CHECK(item.newEpisodes() >= 0);
        }
        TitleInfo title;
        title.key = {"dianshi", "fuzz"};
        EpisodeWatch watch;
        watch.episodeAddress = "http://h/e";
        const bool wrote = library.recordWatch(title, watch);
        FUZZ_CHECK(!wrote || library.access() == LibraryAccess::kReadWrite);
        if (library.access() == LibraryAccess::kNone) {
            FUZZ_CHECK(!wrote);
            if (library.problem() == LibraryProblem::kNotADatabase ||
                library.problem() == LibraryProblem::kForeign) {
                FUZZ_CHECK(readAll(path) == bytes);
            }
        }
    }
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    return 0;
}
