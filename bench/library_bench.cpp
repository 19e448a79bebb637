// The history view's read of its first page (30 titles, as a category page holds) on libraries
// of 1,000 and 100,000 entries, beside the same page read by a full scan (the index defeated)
// and beside a bare sqlite3 step loop over the same SQL; the first page of the favourites; a
// deep page; a reader connection opened as the view does on first use; one watch recorded.
// Files are made once per size in the temporary folder and removed at exit.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "bench/library_file.h"
#include "library/library.h"

namespace {

using namespace kestrel;

constexpr int kPageSize = 30;

std::string folder() {
    static const std::string dir = (std::filesystem::temp_directory_path() /
                                    ("kestrel-library-bench-" + std::to_string(getpid())))
                                       .string();
    return dir;
}

// A library of n watched titles (two episodes each, the newest 1,000 with a 1.5 KB poster) and
// n / 10 favourites.
const std::string& libraryOf(int n) {
    static std::map<int, std::string> made;
    auto found = made.find(n);
    if (found != made.end()) return found->second;
    std::filesystem::create_directories(folder());
    const std::string path = folder() + "/library-" + std::to_string(n) + ".sqlite3";
    bench::makeLibraryFile(path, n, std::string(1536, 'p'), 1000);
    return made.emplace(n, path).first->second;
}

LibraryOptions reader() {
    LibraryOptions options;
    options.readOnly = true;
    return options;
}

void BM_HistoryFirstPage(benchmark::State& state) {
    Library library = Library::open(libraryOf(static_cast<int>(state.range(0))), reader());
    for (auto _ : state) {
        auto page = library.historyPage(1, kPageSize);
        if (page.size() != kPageSize) state.SkipWithError("short page");
        benchmark::DoNotOptimize(page);
    }
}

constexpr const char* kHistorySql = R"sql(
    SELECT t.id, t.category, t.name, t.search_title, t.page_address, t.poster,
           w.episode_label, w.episode_address, w.line_label, w.line_prefix, w.watched_at,
           w.position_ms, w.duration_ms
    FROM title t JOIN watch w ON w.title_id = t.id AND w.episode_address = t.last_episode
    WHERE t.last_watched_at IS NOT NULL
    ORDER BY %s DESC, t.id DESC LIMIT 30)sql";

// The same rows through sqlite3 alone: every column read, nothing copied out.
void bareRead(benchmark::State& state, const char* orderBy) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(libraryOf(static_cast<int>(state.range(0))).c_str(), &db, SQLITE_OPEN_READONLY,
                    nullptr);
    char sql[1024];
    std::snprintf(sql, sizeof sql, kHistorySql, orderBy);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    for (auto _ : state) {
        int rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int c = 0; c < 13; ++c)
                benchmark::DoNotOptimize(sqlite3_column_blob(statement, c));
            ++rows;
        }
        sqlite3_reset(statement);
        if (rows != kPageSize) state.SkipWithError("short page");
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

void BM_HistoryFirstPageBareSqlite(benchmark::State& state) {
    bareRead(state, "t.last_watched_at");
}
// "+" keeps SQLite from using the index: what the page would cost without it.
void BM_HistoryFirstPageFullScan(benchmark::State& state) { bareRead(state, "+t.last_watched_at"); }

void BM_HistoryPage30(benchmark::State& state) {
    Library library = Library::open(libraryOf(static_cast<int>(state.range(0))), reader());
    for (auto _ : state) benchmark::DoNotOptimize(library.historyPage(30, kPageSize));
}

void BM_FavouritesFirstPage(benchmark::State& state) {
    Library library = Library::open(libraryOf(static_cast<int>(state.range(0))), reader());
    for (auto _ : state) benchmark::DoNotOptimize(library.favouritesPage(1, kPageSize));
}

void BM_OpenReader(benchmark::State& state) {
    const std::string& path = libraryOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Library library = Library::open(path, reader());
        if (library.access() != LibraryAccess::kRead) state.SkipWithError("not opened");
    }
}

void BM_TitleRecord(benchmark::State& state) {
    Library library = Library::open(libraryOf(static_cast<int>(state.range(0))), reader());
    const TitleKey key{"dianshi", "title 500"};
    for (auto _ : state) benchmark::DoNotOptimize(library.title(key));
}

// One change as the writer thread makes it: a transaction with a synchronous commit.
void BM_RecordWatch(benchmark::State& state) {
    Library library = Library::open(libraryOf(static_cast<int>(state.range(0))));
    TitleInfo title;
    title.key = {"dianshi", "title 7"};
    title.searchTitle = title.key.name;
    title.pageAddress = "http://portal.test/detail/7.html";
    title.poster = std::string(1536, 'p');
    EpisodeWatch watch;
    watch.episodeLabel = "episode 3";
    watch.episodeAddress = "http://portal.test/play/7-3.html";
    watch.lineLabel = "line";
    watch.linePrefix = "http://parse.test/?u=";
    std::int64_t at = 1800000000000;
    for (auto _ : state) {
        watch.watchedAt = ++at;
        if (!library.recordWatch(title, watch)) state.SkipWithError("not recorded");
    }
}

const struct Cleanup {
    ~Cleanup() { std::filesystem::remove_all(folder()); }
} cleanup;

}  // namespace

BENCHMARK(BM_HistoryFirstPage)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryFirstPageBareSqlite)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryFirstPageFullScan)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryPage30)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FavouritesFirstPage)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TitleRecord)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenReader)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordWatch)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
