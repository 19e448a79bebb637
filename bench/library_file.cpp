/*
 * Builds a benchmark library in two stages: the library's own open creates the schema, then a raw
 * SQLite connection fills it with generated rows. The filling runs as one transaction that spans
 * several calls, from the BEGIN ahead of the inserts to the COMMIT after the posters. An SQLite
 * error on the way exits the process with that transaction uncommitted.
 */
#include "bench/library_file.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "library/library.h"

namespace kestrel::bench {

namespace {

[[noreturn]] void fail(sqlite3* db) {
    std::fprintf(stderr, "library file: %s\n", db != nullptr ? sqlite3_errmsg(db) : "no db");
    std::exit(1);
}

void exec(sqlite3* db, const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail(db);
}

}  // namespace

void makeLibraryFile(const std::string& path, int entries, const std::string& poster,
                     int withPoster) {
    // A write-ahead log left from an earlier file must not meet the new one; removing a name that
    // doesn't exist is no error.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    {
        // The schema exactly as the program writes it.
        const Library library = Library::open(path);
        if (library.access() != LibraryAccess::kReadWrite) {
            std::fprintf(stderr, "library file: %s\n", library.problemDetail().c_str());
            std::exit(1);
        }
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) fail(db);
    // Title ids run from 1 to entries, and the recursion yields row 1 whatever the count, so
    // entries must be at least 1. Episode 2 is the one last_episode names and shares the title's
    // time; episode 1 is 100 ms earlier.
    const std::string count = std::to_string(entries);
    // Watched a second apart, title n at second n.
    exec(db, "BEGIN; WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " +
                 count + R"sql()
        INSERT INTO title (id, category, name, search_title, page_address, poster,
                           last_watched_at, last_episode)
        SELECT i, CAST('dianshi' AS BLOB), CAST('title ' || i AS BLOB),
               CAST('title ' || i AS BLOB),
               CAST('http://portal.test/detail/' || i || '.html' AS BLOB), NULL,
               1700000000000 + i * 1000, CAST('http://portal.test/play/' || i || '-2.html' AS BLOB)
        FROM k;
        INSERT INTO watch
        SELECT id, CAST('http://portal.test/play/' || id || '-' || e || '.html' AS BLOB),
               CAST(e AS BLOB), CAST('line 1' AS BLOB), CAST('http://parse.test/?u=' AS BLOB),
               last_watched_at - (2 - e) * 100, NULL, NULL
        FROM title, (SELECT 1 AS e UNION ALL SELECT 2);
        INSERT INTO favourite SELECT id, last_watched_at, 10, 10 FROM title WHERE id % 10 = 0;
    )sql");
    if (!poster.empty() && withPoster > 0) {
        sqlite3_stmt* set = nullptr;
        if (sqlite3_prepare_v2(db, "UPDATE title SET poster = ?1 WHERE id > ?2", -1, &set,
                               nullptr) != SQLITE_OK) {
            fail(db);
        }
        sqlite3_bind_blob(set, 1, poster.data(), static_cast<int>(poster.size()), SQLITE_STATIC);
        // Ids rise with watch time, so the newest are the highest: 1000 entries with 100 posters
        // gives id > 900, titles 901 to 1000.
        sqlite3_bind_int(set, 2, entries - withPoster);
        if (sqlite3_step(set) != SQLITE_DONE) fail(db);
        sqlite3_finalize(set);
    }
    // The checkpoint has to follow the COMMIT, as it can't run inside a transaction.
    exec(db, "COMMIT; ANALYZE; PRAGMA wal_checkpoint(TRUNCATE);");
    sqlite3_close(db);
}

}  // namespace kestrel::bench
