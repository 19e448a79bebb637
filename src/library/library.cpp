/*
 * Stores titles, watched episodes, positions, marks and favourites in one SQLite file and
 * remembers what went wrong with it. Opening judges the file by its first bytes, connects, then
 * checks and upgrades the schema; a file held by another process keeps its connection, and a later
 * call tries the upgrade again. Writes ask canWrite, work inside one transaction and report
 * success only after the commit, while reads ask schemaReady and turn rows into records by column
 * position. SQLite result codes pass through note, which keeps the current problem and lowers the
 * access when the file itself is at fault. A title row lives as long as the history or a favourite
 * needs it, so removals end by dropping the unused ones.
 */
#include "library/library.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

#include "library/schema.h"

namespace kestrel {

using library_detail::execute;
using library_detail::Statement;
using library_detail::WriteTransaction;

// With 10 seen and 12 found this is 2. A count never looked up, or one that shrank to 8, gives 0
// and not a negative number.
int FavouriteItem::newEpisodes() const {
    return episodesFound && *episodesFound > episodesSeen ? *episodesFound - episodesSeen : 0;
}

// Relies on watches being sorted newest first, as Library::title reads them. The pointer leads
// into the vector, so it holds only while the record lives and its watches stay unchanged.
const EpisodeWatch* TitleRecord::lastWatch() const {
    return watches.empty() ? nullptr : &watches.front();
}

namespace {

// The length is given because the header ends in a NUL that counts: built from the literal alone,
// the view would stop at 15 characters and never equal the 16 bytes read.
constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};

// openFile refuses kOther and kUnreadable before connecting. kEmpty goes on like kSqlite, since
// SQLite takes a file of no bytes for a new database; kMissing may first need its folder made.
enum class FileKind { kMissing, kEmpty, kSqlite, kOther, kUnreadable };

// What the file is, from its first bytes, before SQLite is let near it.
FileKind fileKind(const std::string& path) {
    std::error_code error;
    // Follows symbolic links, so a link to a regular file counts as that file. The error_code form
    // reports a failure without throwing.
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) return FileKind::kMissing;
    if (!std::filesystem::is_regular_file(status)) return FileKind::kOther;
    std::ifstream in(path, std::ios::binary);
    if (!in) return FileKind::kUnreadable;
    char head[16] = {};
    in.read(head, sizeof head);
    // A file shorter than the header gives a shorter view, which cannot match: 5 bytes of text end
    // as kOther.
    const std::streamsize got = in.gcount();
    if (got == 0) return FileKind::kEmpty;
    return std::string_view(head, static_cast<std::size_t>(got)) == kSqliteHeader
               ? FileKind::kSqlite
               : FileKind::kOther;
}

LibraryProblem problemOf(int rc) {
    // An extended code keeps its primary code in the low byte, so SQLITE_BUSY_SNAPSHOT, 517,
    // becomes 5, SQLITE_BUSY, and is reported as kBusy.
    switch (rc & 0xff) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE:
            return LibraryProblem::kNone;
        case SQLITE_CORRUPT:
            return LibraryProblem::kCorrupt;
        case SQLITE_NOTADB:
            return LibraryProblem::kNotADatabase;
        case SQLITE_FULL:
            return LibraryProblem::kFull;
        case SQLITE_READONLY:
            return LibraryProblem::kReadOnly;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return LibraryProblem::kBusy;
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return LibraryProblem::kCannotOpen;
        default:
            return LibraryProblem::kFailed;
    }
}

// A problem of the file itself: nothing more is written to it this run.
bool isFileProblem(LibraryProblem problem) {
    // Busy, full and general failures are left out because they may pass: a later write is still
    // tried. kForeign and kNewer come from prepareSchema, not from a result code.
    return problem == LibraryProblem::kCorrupt || problem == LibraryProblem::kNotADatabase ||
           problem == LibraryProblem::kForeign || problem == LibraryProblem::kNewer ||
           problem == LibraryProblem::kReadOnly || problem == LibraryProblem::kCannotOpen;
}

// Reads the first column of the first row. 0 is also what a failure returns, so callers look at rc
// before they use the value; a row turns rc into SQLITE_OK.
std::int64_t pragmaInteger(sqlite3* db, std::string_view sql, int& rc) {
    Statement statement(db, sql);
    rc = statement.step();
    if (rc != SQLITE_ROW) return 0;
    rc = SQLITE_OK;
    return statement.integer(0);
}

std::optional<std::string> absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    // Unset, empty and relative values all count as absent, so the caller goes on to its next
    // choice and no library lands relative to the working directory.
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return std::string(value);
}

// The file as an SQLite URI that reads it as it stands. Every byte but the unreserved ones and
// the slashes is percent-encoded, so that no character of the path is read as a URI parameter.
std::string immutableUri(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    // "/a b?.db" becomes "file:/a%20b%3F.db?immutable=1": the question mark of the name is
    // encoded, and the only bare one starts the parameters.
    for (const char c : path) {
        // char may be signed. Byte 0xC3 has to be 195 here, giving the digits C and 3; as a
        // negative number it would index outside kHex.
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            b == '/' || b == '-' || b == '_' || b == '.' || b == '~') {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[b >> 4];
            uri += kHex[b & 15];
        }
    }
    // Tells SQLite that the file does not change, so it reads without locks and without shared
    // memory.
    return uri + "?immutable=1";
}

}  // namespace

std::string defaultLibraryPath() {
    if (const auto data = absoluteVariable("XDG_DATA_HOME"))
        return *data + "/kestrel/library.sqlite3";
    if (const auto home = absoluteVariable("HOME")) {
        return *home + "/.local/share/kestrel/library.sqlite3";
    }
    // An empty path is the answer for "nowhere to put it"; openFile turns it into kCannotOpen.
    return {};
}

// A Library comes back even when opening failed. The failure is in its problem and access, not in
// the return.
Library Library::open(const std::string& path, const LibraryOptions& options) {
    Library library;
    library.openFile(path, options);
    return library;
}

// Turns a result code into the library's state and returns whether the work may go on. The flag
// change marks codes that belong to a write: a read that succeeds proves nothing about a full
// disk, so it leaves an earlier problem standing.
bool Library::note(int rc, bool change) {
    const LibraryProblem problem = problemOf(rc);
    if (problem == LibraryProblem::kNone) {
        // A change that went through shows that a full disk or a busy peer has passed.
        if (change && !fileProblem_) {
            problem_ = LibraryProblem::kNone;
            detail_.clear();
        }
        return true;
    }
    // The first file problem wins. Errors that follow from it are still answered with false but do
    // not replace its explanation.
    if (fileProblem_) return false;
    problem_ = problem;
    detail_ = sqlite3_errstr(rc);
    // The connection's message says more than the general text, but it describes the latest call
    // on the connection, so it is taken only when its code is the one being noted.
    if (db_ != nullptr && sqlite3_errcode(db_.get()) == rc) detail_ = sqlite3_errmsg(db_.get());
    if (isFileProblem(problem)) {
        fileProblem_ = true;
        // Nothing more is read from a damaged file, nor written to one that cannot be written.
        if (problem == LibraryProblem::kReadOnly) {
            // Access is only ever lowered here: a library already at kNone must not come back as
            // readable.
            if (access_ == LibraryAccess::kReadWrite) access_ = LibraryAccess::kRead;
        } else {
            access_ = LibraryAccess::kNone;
        }
    }
    return false;
}

// Gate of the reads and, through canWrite, of the writes. After the first success it costs one
// test; until then each call may try the upgrade again.
bool Library::schemaReady() {
    if (schemaReady_) return true;
    // An upgrade another process kept out is tried again: the file is neither read by the
    // current schema nor written before it is in it.
    if (access_ != LibraryAccess::kReadWrite || fileProblem_) return false;
    // The other process has held the file for the whole busy timeout already: a retry that
    // waited that long again would hold every job queued behind it as long, one after another,
    // while the file stays held. The retry waits out one ordinary write of another kestrel (a
    // position saved), which a job that did not look at all would be refused for; a job that
    // finds the file still held refuses as the opening did.
    constexpr int kRetryWaitMs = 250;
    // The smaller of the two waits: a configured 5000 ms becomes 250 for the retry, while a
    // configured 100 stays 100.
    sqlite3_busy_timeout(db_.get(), std::min(busyTimeoutMs_, kRetryWaitMs));
    schemaReady_ = prepareSchema();
    // Put back whether or not the retry worked, so that ordinary statements get the full wait
    // again. prepareSchema does not close the connection, even when it fails.
    sqlite3_busy_timeout(db_.get(), busyTimeoutMs_);
    return schemaReady_;
}

bool Library::canWrite() {
    if (access_ == LibraryAccess::kReadWrite) return schemaReady();
    // A library opened for reading on request has no problem until someone tries to write. A
    // problem already known, such as kNewer, explains the refusal better and is kept. fileProblem_
    // is not set, as nothing is wrong with the file.
    if (problem_ == LibraryProblem::kNone) {
        problem_ = LibraryProblem::kReadOnly;
        detail_ = "opened for reading only";
    }
    return false;
}

// Leaves its outcome in the fields: either a connection with its access, or a problem. The order
// matters: the file is judged before SQLite may create or alter anything, and the schema is looked
// at only once the final connection has its settings.
void Library::openFile(const std::string& path, const LibraryOptions& options) {
    auto fail = [this](LibraryProblem problem, std::string detail) {
        db_.reset();
        access_ = LibraryAccess::kNone;
        problem_ = problem;
        fileProblem_ = true;
        detail_ = std::move(detail);
    };
    if (path.empty()) return fail(LibraryProblem::kCannotOpen, "no path for the library");

    const FileKind kind = fileKind(path);
    if (kind == FileKind::kOther) {
        return fail(LibraryProblem::kNotADatabase, "the file is not an SQLite database");
    }
    if (kind == FileKind::kUnreadable) {
        return fail(LibraryProblem::kCannotOpen, std::string(std::strerror(errno)));
    }
    // SQLite creates a missing file but not the folders above it. Opening for reading creates
    // neither. A bare file name has an empty parent, for which there is nothing to make.
    if (kind == FileKind::kMissing) {
        if (options.readOnly) return fail(LibraryProblem::kCannotOpen, "the file does not exist");
        std::error_code error;
        const auto folder = std::filesystem::path(path).parent_path();
        if (!folder.empty()) std::filesystem::create_directories(folder, error);
        if (error) return fail(LibraryProblem::kCannotOpen, error.message());
    }

    // The handle is taken over even when the open failed: SQLite usually hands one out then too,
    // which must be closed and carries the error message. A second call replaces the connection of
    // the first.
    auto connect = [this](const std::string& name, int flags) {
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
        db_.reset(raw);
        return rc;
    };
    int rc = connect(
        path, options.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // A file this process may read but not write is still read.
    if (rc != SQLITE_OK && !options.readOnly && kind != FileKind::kMissing) {
        rc = connect(path, SQLITE_OPEN_READONLY);
    }
    // The flags do not settle this: asked for writing, SQLite may still succeed with a read-only
    // connection when the file is write-protected. So the connection itself is asked, here and
    // again for access_.
    if (rc == SQLITE_OK && sqlite3_db_readonly(db_.get(), "main") == 1) {
        // A WAL file in a folder this process may not write has no shared memory to read
        // through: it is read as it stands, without what others write to it meanwhile.
        int probe = SQLITE_OK;
        // Opening alone does not read the file; this query does and so brings the WAL trouble to
        // light. Only the code in probe matters, the count is dropped.
        pragmaInteger(db_.get(), "SELECT count(*) FROM sqlite_schema", probe);
        if ((probe & 0xff) == SQLITE_READONLY || (probe & 0xff) == SQLITE_CANTOPEN) {
            rc = connect(immutableUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
        }
    }
    if (rc != SQLITE_OK) {
        // Copied into a string before fail runs, because fail closes the connection that owns the
        // message.
        const std::string why = db_ != nullptr ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(rc);
        return fail(LibraryProblem::kCannotOpen, why);
    }
    // These settings belong to a connection and not to the file, so they come after the last
    // connect that may replace it.
    sqlite3_extended_result_codes(db_.get(), 1);
    busyTimeoutMs_ = options.busyTimeoutMs;
    sqlite3_busy_timeout(db_.get(), busyTimeoutMs_);
    access_ = sqlite3_db_readonly(db_.get(), "main") == 1 ? LibraryAccess::kRead
                                                          : LibraryAccess::kReadWrite;
    // Set before the schema is prepared, so the limit covers the upgrade as well. A write that
    // needs more pages fails with SQLITE_FULL, which note records as kFull.
    if (options.maxPageCount > 0) {
        execute(db_.get(), "PRAGMA max_page_count = " + std::to_string(options.maxPageCount));
    }
    schemaReady_ = prepareSchema();
    if (!schemaReady_) {
        // A lasting refusal closes the file. After a busy or full failure the access is still
        // kReadWrite and the connection stays, which is what schemaReady needs for its retry.
        if (access_ == LibraryAccess::kNone) db_.reset();
        return;
    }
    // The caller wanted to write but got a file that can only be read: this is told at once and
    // not at the first write. A problem found by prepareSchema, such as kNewer, is kept.
    if (access_ == LibraryAccess::kRead && !options.readOnly && problem_ == LibraryProblem::kNone) {
        problem_ = LibraryProblem::kReadOnly;
        fileProblem_ = true;
        detail_ = "the file cannot be written";
    }
}

// Returns true when the file can be read with the statements used here, which includes a newer
// file. The checks run from damage over ownership to version, and nothing is written before all of
// them have passed. A retry runs the whole of it again, so each part must bear repeating.
bool Library::prepareSchema() {
    sqlite3* db = db_.get();
    int rc = SQLITE_OK;
    // The first read of the file: a damaged header or schema shows here.
    const std::int64_t tables = pragmaInteger(db, "SELECT count(*) FROM sqlite_schema", rc);
    if (!note(rc, false)) return false;
    const std::int64_t applicationId = pragmaInteger(db, "PRAGMA application_id", rc);
    if (!note(rc, false)) return false;
    foundVersion_ = static_cast<int>(pragmaInteger(db, "PRAGMA user_version", rc));
    if (!note(rc, false)) return false;

    // A new or empty file has no tables and no id yet, and passes. Once there are tables, the id
    // must be ours, or the upgrade would write into someone else's database.
    if (tables > 0 && applicationId != library_detail::kApplicationId) {
        access_ = LibraryAccess::kNone;
        problem_ = LibraryProblem::kForeign;
        fileProblem_ = true;
        detail_ = "the file is a database of another program";
        return false;
    }
    // The version counts the upgrade steps done, starting at 0, so the code below cannot produce a
    // negative one.
    if (foundVersion_ < 0) {
        access_ = LibraryAccess::kNone;
        problem_ = LibraryProblem::kCorrupt;
        fileProblem_ = true;
        detail_ = "schema version " + std::to_string(foundVersion_) + " was never written";
        return false;
    }
    // Step n takes the file from version n to n + 1. With 3 steps, a file at 1 still needs
    // steps[1] and steps[2], one at 3 is current and one at 4 is newer.
    const auto steps = library_detail::upgradeSteps();
    if (foundVersion_ > static_cast<int>(steps.size())) {
        access_ = LibraryAccess::kRead;
        problem_ = LibraryProblem::kNewer;
        fileProblem_ = true;
        detail_ = "schema version " + std::to_string(foundVersion_) + " is newer than " +
                  std::to_string(steps.size());
        // Ready for reading only: access_ makes canWrite refuse. Returning here also keeps the
        // journal mode and the upgrade away from a file whose schema is unknown to this program.
        return true;
    }
    if (access_ == LibraryAccess::kRead) {
        if (foundVersion_ < static_cast<int>(steps.size())) {
            // Reading an older file by the current schema would fail statement by statement.
            access_ = LibraryAccess::kNone;
            problem_ = LibraryProblem::kReadOnly;
            fileProblem_ = true;
            detail_ = "an older library that cannot be written cannot be upgraded";
            return false;
        }
        return true;
    }

    // WAL lets other connections read beside this connection's writes and other processes'. The
    // mode is kept in the file, so a reader connection finds it set.
    {
        Statement wal(db, "PRAGMA journal_mode = WAL");
        if (!note(wal.step(), false)) return false;
    }
    // Both hold for this connection only, so they are set before the early return for a current
    // file. They also have to precede the transaction: SQLite ignores a change of foreign_keys
    // inside one.
    if (!note(execute(db, "PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON"), false)) {
        return false;
    }

    if (foundVersion_ == static_cast<int>(steps.size())) return true;
    // The version is read again inside the write lock: another process may have upgraded the
    // file meanwhile, and each step runs exactly once.
    WriteTransaction transaction(db);
    if (!note(transaction.begun(), false)) return false;
    // If another process finished the upgrade first, the loop below has nothing to do and the same
    // number is written back. foundVersion_ keeps what was read before the lock.
    int version = static_cast<int>(pragmaInteger(db, "PRAGMA user_version", rc));
    if (!note(rc, false)) return false;
    // Committed together with the first tables: tables without the id would make the next opening
    // take the file for another program's.
    if (version == 0 && !note(execute(db, "PRAGMA application_id = " +
                                              std::to_string(library_detail::kApplicationId)),
                              false)) {
        return false;
    }
    for (; version < static_cast<int>(steps.size()); ++version) {
        if (!note(execute(db, steps[static_cast<std::size_t>(version)]), false)) return false;
    }
    if (!note(execute(db, "PRAGMA user_version = " + std::to_string(version)), false)) {
        return false;
    }
    // Noted as a change, so a retry that succeeds clears the kBusy left by the opening.
    return note(transaction.commit(), true);
}

// No value means either that the title is unknown or that the look-up failed; only a failure
// leaves a problem behind.
std::optional<std::int64_t> Library::titleId(const TitleKey& key) {
    Statement find(db_.get(), "SELECT id FROM title WHERE category = ?1 AND name = ?2");
    find.bind(1, key.category).bind(2, key.name);
    const int rc = find.step();
    if (rc == SQLITE_ROW) return find.integer(0);
    note(rc, false);
    return std::nullopt;
}

// 0 when it failed.
std::int64_t Library::upsertTitle(const TitleInfo& title, std::optional<std::int64_t> watchedAt) {
    // A poster too big or missing leaves the one kept before.
    Statement upsert(db_.get(), R"sql(
        INSERT INTO title (category, name, search_title, page_address, poster, last_watched_at,
                           last_episode)
        VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL)
        ON CONFLICT (category, name) DO UPDATE SET
            search_title = excluded.search_title,
            page_address = excluded.page_address,
            poster = coalesce(excluded.poster, poster),
            last_watched_at = coalesce(excluded.last_watched_at, last_watched_at)
        RETURNING id)sql");
    // Opens no transaction of its own: the callers hold one, so the title and the row that refers
    // to it are committed together.
    upsert.bind(1, title.key.category).bind(2, title.key.name).bind(3, title.searchTitle);
    upsert.bind(4, title.pageAddress);
    if (title.poster.empty() || title.poster.size() > kMaxPosterBytes) {
        upsert.bindNull(5);
    } else {
        upsert.bind(5, title.poster);
    }
    // Without a time, as for a favourite, a new title gets NULL and stays out of the history,
    // while a known one keeps the time it had.
    upsert.bind(6, watchedAt);
    const int rc = upsert.step();
    if (rc != SQLITE_ROW) {
        note(rc, true);
        return 0;
    }
    const std::int64_t id = upsert.integer(0);
    // RETURNING hands over the id before the statement has ended. The second step runs it to its
    // end, and its result decides whether the id may be used.
    return note(upsert.step(), true) ? id : 0;
}

// Works in three writes: the title row for its id, the watch row, then the title's history entry
// worked out from its watches. A failure in between returns before the commit, so the history
// cannot name an episode without a watch row.
bool Library::recordWatch(const TitleInfo& title, const EpisodeWatch& watch) {
    if (!canWrite()) return false;
    WriteTransaction transaction(db_.get());
    if (!note(transaction.begun(), true)) return false;
    const std::int64_t id = upsertTitle(title, watch.watchedAt);
    if (id == 0) return false;
    // The position of an episode watched before stays: watching it again resumes there.
    Statement episode(db_.get(), R"sql(
        INSERT INTO watch (title_id, episode_address, episode_label, line_label, line_prefix,
                           watched_at, position_ms, duration_ms)
        VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)
        ON CONFLICT (title_id, episode_address) DO UPDATE SET
            episode_label = excluded.episode_label,
            line_label = excluded.line_label,
            line_prefix = excluded.line_prefix,
            watched_at = excluded.watched_at,
            position_ms = coalesce(excluded.position_ms, position_ms),
            duration_ms = coalesce(excluded.duration_ms, duration_ms))sql");
    episode.bind(1, id).bind(2, watch.episodeAddress).bind(3, watch.episodeLabel);
    episode.bind(4, watch.lineLabel).bind(5, watch.linePrefix).bind(6, watch.watchedAt);
    episode.bind(7, watch.positionMs).bind(8, watch.durationMs);
    if (!note(episode.run(), true)) return false;
    // The newest watch of the title is its history entry, also when an older one is recorded
    // after it (two kestrels at once).
    Statement last(db_.get(), R"sql(
        UPDATE title SET (last_watched_at, last_episode) =
            (SELECT watched_at, episode_address FROM watch WHERE title_id = ?1
             ORDER BY watched_at DESC LIMIT 1)
        WHERE id = ?1)sql");
    // Suppose episode B was watched at 200 and a watch of A at 100 arrives late. upsertTitle has
    // just set the title's time to 100; this puts back 200 and B.
    last.bind(1, id);
    if (!note(last.run(), true)) return false;
    return note(transaction.commit(), true);
}

// Runs one UPDATE whose placeholders ?1, ?2 and so on take the values in the order given. True
// needs both a matching row and a commit, so false may simply mean that there is no such title or
// episode; a failure also leaves a problem.
template <class... Values>
bool Library::updateRows(std::string_view sql, const Values&... values) {
    if (!canWrite()) return false;
    WriteTransaction transaction(db_.get());
    if (!note(transaction.begun(), true)) return false;
    Statement update(db_.get(), sql);
    int index = 0;
    (update.bind(++index, values), ...);
    if (!note(update.run(), true)) return false;
    // Counts the rows matched, even if they already held the same values: saving an unchanged
    // position still returns true.
    const bool changed = sqlite3_changes(db_.get()) > 0;
    return note(transaction.commit(), true) && changed;
}

// Only updates: an episode without a recorded watch is not added and gives false. The position is
// replaced each time, while a missing duration keeps the one stored. The address is passed last
// because its placeholder is ?5.
bool Library::savePosition(const TitleKey& title, const std::string& episodeAddress,
                           std::int64_t positionMs, std::optional<std::int64_t> durationMs) {
    return updateRows(R"sql(
        UPDATE watch SET position_ms = ?3, duration_ms = coalesce(?4, duration_ms)
        WHERE title_id = (SELECT id FROM title WHERE category = ?1 AND name = ?2)
          AND episode_address = ?5)sql",
                      title.category, title.name, positionMs, durationMs, episodeAddress);
}

// Writes both marks at once, so an empty value clears that mark. To change one and keep the other,
// use saveMark.
bool Library::saveMarks(const TitleKey& title, std::optional<std::int64_t> introEndMs,
                        std::optional<std::int64_t> outroStartMs) {
    return updateRows(
        "UPDATE title SET intro_end_ms = ?3, outro_start_ms = ?4 WHERE category = ?1 AND name = ?2",
        title.category, title.name, introEndMs, outroStartMs);
}

bool Library::saveMark(const TitleKey& title, bool introEnd, std::optional<std::int64_t> atMs) {
    return updateRows(
        introEnd ? "UPDATE title SET intro_end_ms = ?3 WHERE category = ?1 AND name = ?2"
                 : "UPDATE title SET outro_start_ms = ?3 WHERE category = ?1 AND name = ?2",
        title.category, title.name, atMs);
}

// An empty value removes the title's own speed.
bool Library::saveSpeed(const TitleKey& title, std::optional<double> speed) {
    return updateRows("UPDATE title SET speed = ?3 WHERE category = ?1 AND name = ?2",
                      title.category, title.name, speed);
}

// Adding a title again succeeds and refreshes its title data, but keeps the first date and counts.
// A new favourite starts with the same number as seen and found, say 10 and 10, so newEpisodes is
// 0.
bool Library::addFavourite(const TitleInfo& title, int episodeCount, std::int64_t addedAt) {
    if (!canWrite()) return false;
    WriteTransaction transaction(db_.get());
    if (!note(transaction.begun(), true)) return false;
    const std::int64_t id = upsertTitle(title, std::nullopt);
    if (id == 0) return false;
    Statement add(db_.get(), R"sql(
        INSERT INTO favourite (title_id, added_at, episodes_seen, episodes_found)
        VALUES (?1, ?2, ?3, ?3)
        ON CONFLICT (title_id) DO NOTHING)sql");
    add.bind(1, id).bind(2, addedAt).bind(3, std::int64_t{episodeCount});
    if (!note(add.run(), true)) return false;
    return note(transaction.commit(), true);
}

namespace {

// A title that is neither in the history nor a favourite is kept no longer.
constexpr std::string_view kDropUnused = R"sql(
    DELETE FROM title WHERE last_watched_at IS NULL
      AND id NOT IN (SELECT title_id FROM favourite))sql";

}  // namespace

// The title row goes too unless the history still holds it, and its marks and speed go with it, as
// they are columns of that row.
bool Library::removeFavourite(const TitleKey& title) {
    if (!canWrite()) return false;
    WriteTransaction transaction(db_.get());
    if (!note(transaction.begun(), true)) return false;
    Statement remove(db_.get(), R"sql(
        DELETE FROM favourite
        WHERE title_id = (SELECT id FROM title WHERE category = ?1 AND name = ?2))sql");
    remove.bind(1, title.category).bind(2, title.name);
    if (!note(remove.run(), true)) return false;
    // Taken before kDropUnused runs: that is another DELETE, whose count would replace this one
    // and hide whether there was a favourite.
    const bool changed = sqlite3_changes(db_.get()) > 0;
    if (!note(execute(db_.get(), kDropUnused), true)) return false;
    return note(transaction.commit(), true) && changed;
}

// Sets seen and found alike, which brings newEpisodes back to 0.
bool Library::noteEpisodesSeen(const TitleKey& title, int episodeCount) {
    return updateRows(R"sql(
        UPDATE favourite SET episodes_seen = ?3, episodes_found = ?3
        WHERE title_id = (SELECT id FROM title WHERE category = ?1 AND name = ?2))sql",
                      title.category, title.name, std::int64_t{episodeCount});
}

// Moves only the found count: with 10 seen, finding 12 gives 2 new episodes until noteEpisodesSeen
// catches up.
bool Library::noteEpisodesFound(std::int64_t titleId, int episodeCount) {
    return updateRows("UPDATE favourite SET episodes_found = ?2 WHERE title_id = ?1", titleId,
                      std::int64_t{episodeCount});
}

// Forgets the watches with their positions, then the history entry. A favourite stays a favourite
// with its marks and speed; any other title is dropped, since nothing refers to it now.
bool Library::removeFromHistory(std::int64_t titleId) {
    if (!canWrite()) return false;
    WriteTransaction transaction(db_.get());
    if (!note(transaction.begun(), true)) return false;
    Statement watches(db_.get(), "DELETE FROM watch WHERE title_id = ?1");
    watches.bind(1, titleId);
    if (!note(watches.run(), true)) return false;
    Statement entry(db_.get(),
                    "UPDATE title SET last_watched_at = NULL, last_episode = NULL WHERE id = ?1");
    entry.bind(1, titleId);
    if (!note(entry.run(), true)) return false;
    // Counts the title row updated above, so a favourite that was never watched also gives true.
    // It has to be read before kDropUnused replaces the count.
    const bool changed = sqlite3_changes(db_.get()) > 0;
    if (!note(execute(db_.get(), kDropUnused), true)) return false;
    return note(transaction.commit(), true) && changed;
}

// Unlike the removal of one title, this returns true even when there was nothing to remove.
// kDropUnused must come after the times are cleared, as it picks the titles by them.
bool Library::clearHistory() {
    if (!canWrite()) return false;
    WriteTransaction transaction(db_.get());
    if (!note(transaction.begun(), true)) return false;
    if (!note(execute(db_.get(),
                      "DELETE FROM watch; UPDATE title SET last_watched_at = NULL, "
                      "last_episode = NULL WHERE last_watched_at IS NOT NULL"),
              true)) {
        return false;
    }
    if (!note(execute(db_.get(), kDropUnused), true)) return false;
    return note(transaction.commit(), true);
}

namespace {

// The title columns every read starts with, in this order.
constexpr std::string_view kTitleColumns =
    "t.id, t.category, t.name, t.search_title, t.page_address, t.poster";
// The same without the poster, which reads as none.
constexpr std::string_view kTitleColumnsWithoutPoster =
    "t.id, t.category, t.name, t.search_title, t.page_address, NULL";

// Completes the query that readPage begins, up to the LIMIT. The id as second sort key settles
// equal times, so paging neither repeats nor skips a favourite because of them.
constexpr std::string_view kFavouriteColumns = R"sql(f.added_at, f.episodes_seen, f.episodes_found
    FROM favourite f JOIN title t ON t.id = f.title_id
    ORDER BY f.added_at DESC, f.title_id DESC)sql";

// The numbers follow the order of kTitleColumns and its version without the poster. A column added
// there moves everything behind it, including the 6 at which readPage lets the rest begin.
void readTitle(const Statement& row, std::int64_t& id, TitleInfo& title) {
    id = row.integer(0);
    title.key.category = row.bytes(1);
    title.key.name = row.bytes(2);
    title.searchTitle = row.bytes(3);
    title.pageAddress = row.bytes(4);
    title.poster = row.bytes(5);
}

// Columns from `first` on: label, address, line label, line prefix, time, position, duration.
void readWatch(const Statement& row, int first, EpisodeWatch& watch) {
    watch.episodeLabel = row.bytes(first);
    watch.episodeAddress = row.bytes(first + 1);
    watch.lineLabel = row.bytes(first + 2);
    watch.linePrefix = row.bytes(first + 3);
    watch.watchedAt = row.integer(first + 4);
    // NULL stays apart from 0: no value means that no position was ever stored, 0 means the very
    // beginning.
    watch.positionMs = row.optionalInteger(first + 5);
    watch.durationMs = row.optionalInteger(first + 6);
}

// Fills the favourite's own three columns; the title and its id are left to the caller. A NULL
// found count leaves episodesFound empty, which newEpisodes takes as nothing new.
void readFavourite(const Statement& row, int first, FavouriteItem& item) {
    item.addedAt = row.integer(first);
    item.episodesSeen = static_cast<int>(row.integer(first + 1));
    if (const auto found = row.optionalInteger(first + 2)) {
        item.episodesFound = static_cast<int>(*found);
    }
}

// OFFSET of a 1-based page; none for a page that cannot exist.
std::optional<std::int64_t> pageOffset(int page, int pageSize) {
    if (page < 1 || pageSize < 1) return std::nullopt;
    // Page 3 of 20 items starts at offset 40. The page is widened before the multiplication, so
    // that large int values cannot overflow.
    return (std::int64_t{page} - 1) * pageSize;
}

}  // namespace

// Joins the title columns, the rest of the query and the limit into one statement; titles and rest
// are put in as SQL text, so they must be constants and not data. An empty list may mean a page
// past the end, an impossible page or a failure. If reading breaks off, the items read so far are
// returned and the problem is noted.
template <class Item>
std::vector<Item> Library::readPage(std::string_view titles, std::string_view rest, int page,
                                    int pageSize, void (*readRest)(const Statement&, int, Item&)) {
    std::vector<Item> items;
    const auto offset = pageOffset(page, pageSize);
    if (!offset || !schemaReady()) return items;
    Statement read(db_.get(), std::string("SELECT ") + std::string(titles) + ", " +
                                  std::string(rest) + " LIMIT ?1 OFFSET ?2");
    read.bind(1, std::int64_t{pageSize}).bind(2, *offset);
    int rc = read.step();
    for (; rc == SQLITE_ROW; rc = read.step()) {
        Item& item = items.emplace_back();
        readTitle(read, item.titleId, item.title);
        readRest(read, 6, item);
    }
    note(rc, false);
    return items;
}

// One entry per title, showing its newest episode. The join counts on recordWatch keeping
// last_episode on an existing watch row.
std::vector<HistoryItem> Library::historyPage(int page, int pageSize) {
    // Newest first along the partial index; one primary-key look-up per item for its episode.
    return readPage<HistoryItem>(
        kTitleColumns,
        R"sql(w.episode_label, w.episode_address, w.line_label, w.line_prefix, w.watched_at,
               w.position_ms, w.duration_ms
        FROM title t JOIN watch w ON w.title_id = t.id AND w.episode_address = t.last_episode
        WHERE t.last_watched_at IS NOT NULL
        ORDER BY t.last_watched_at DESC, t.id DESC)sql",
        page, pageSize, [](const Statement& row, int first, HistoryItem& item) {
            readWatch(row, first, item.last);
        });
}

std::vector<FavouriteItem> Library::favouritesPage(int page, int pageSize) {
    return readPage<FavouriteItem>(kTitleColumns, kFavouriteColumns, page, pageSize, readFavourite);
}

// One page as large as int allows, starting at offset 0. The posters are left out, so the images
// of the whole list are not loaded.
std::vector<FavouriteItem> Library::allFavourites() {
    return readPage<FavouriteItem>(kTitleColumnsWithoutPoster, kFavouriteColumns, 1,
                                   std::numeric_limits<int>::max(), readFavourite);
}

// No value means an unknown title or a failed read. If only the watches fail to read, the record
// still comes back with those obtained, and the problem is noted.
std::optional<TitleRecord> Library::title(const TitleKey& key) {
    if (!schemaReady()) return std::nullopt;
    // The LEFT JOIN keeps a title that is no favourite: its columns 9 to 11 are then NULL, and
    // column 12 says which case it is.
    Statement read(db_.get(), std::string("SELECT ") + std::string(kTitleColumns) + R"sql(,
               t.intro_end_ms, t.outro_start_ms, t.speed,
               f.added_at, f.episodes_seen, f.episodes_found, f.title_id IS NOT NULL
        FROM title t LEFT JOIN favourite f ON f.title_id = t.id
        WHERE t.category = ?1 AND t.name = ?2)sql");
    read.bind(1, key.category).bind(2, key.name);
    int rc = read.step();
    if (rc != SQLITE_ROW) {
        note(rc, false);
        return std::nullopt;
    }
    TitleRecord record;
    readTitle(read, record.titleId, record.title);
    record.introEndMs = read.optionalInteger(6);
    record.outroStartMs = read.optionalInteger(7);
    record.speed = read.optionalReal(8);
    if (read.integer(12) != 0) {
        FavouriteItem& favourite = record.favourite.emplace();
        favourite.titleId = record.titleId;
        favourite.title = record.title;
        readFavourite(read, 9, favourite);
    }
    // Newest first is required here, as lastWatch returns the front.
    Statement watches(db_.get(), R"sql(
        SELECT episode_label, episode_address, line_label, line_prefix, watched_at, position_ms,
               duration_ms
        FROM watch WHERE title_id = ?1 ORDER BY watched_at DESC)sql");
    watches.bind(1, record.titleId);
    for (rc = watches.step(); rc == SQLITE_ROW; rc = watches.step()) {
        readWatch(watches, 0, record.watches.emplace_back());
    }
    note(rc, false);
    return record;
}

// Renames the database and its companions and returns the new name, or an empty string if the
// database was not moved. now is in seconds since 1970, read as UTC: 0 gives the ending
// ".corrupt-19700101-000000".
std::string Library::moveAside(const std::string& path, std::int64_t now) {
    const std::time_t seconds = static_cast<std::time_t>(now);
    std::tm utc{};
    if (gmtime_r(&seconds, &utc) == nullptr) return {};
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    const std::string target = path + ".corrupt-" + stamp;
    std::error_code error;
    // rename would silently replace an existing file, so one taken name of the three stops the
    // move. A second call within the same second therefore cannot overwrite the first copy.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        if (std::filesystem::exists(target + suffix, error)) return {};
    }
    // The database first: once it is gone the companions belong to nothing.
    std::filesystem::rename(path, target, error);
    if (error) return {};
    // SQLite finds a WAL by adding "-wal" to the database's name, so the companions take the new
    // name with their own endings. A database closed in good order often has none, hence the test.
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string companion = path + suffix;
        if (std::filesystem::exists(companion, error)) {
            std::filesystem::rename(companion, target + suffix, error);
        }
    }
    return target;
}

}  // namespace kestrel
