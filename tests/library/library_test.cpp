/*
 * Drives the library through its public calls on real SQLite files in a scratch folder: history
 * and favourites, upgrades, files that are damaged, locked or full, and processes that write at
 * once. Titles and watches are made from numbers, and what comes back is compared with the same
 * ones made afresh. Whether data lasted is judged by opening the file again, by SQLite's integrity
 * check or by the raw bytes. Code that gives up rights, changes the environment or is to be killed
 * runs in a child process and answers through a pipe. Jobs for LibraryWriter run apart from the
 * test, which waits for them before it reads their results.
 */
#include "library/library.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "library/library_writer.h"
#include "library_fixture.h"

namespace kestrel::test {
namespace {

using History = LibraryTest;

// Keeps the order of the items, so comparing the result checks the sorting as well as the content.
std::vector<std::string> names(const std::vector<HistoryItem>& items) {
    std::vector<std::string> out;
    for (const HistoryItem& item : items) out.push_back(item.title.key.name);
    return out;
}

// Times 1 to 5 and then 10 for title 2 give the order 2, 5, 4, 3, 1, which pages of two cut into 2
// and 5, 4 and 3, and 1 alone. Pages count from 1; page 0, a negative page and one past the end
// are empty rather than errors.
TEST_F(History, NewestTitleFirstWithItsLastEpisodePagedLikeACategory) {
    Library library = Library::open(path_);
    ASSERT_EQ(library.access(), LibraryAccess::kReadWrite) << library.problemDetail();
    for (int n = 1; n <= 5; ++n) ASSERT_TRUE(library.recordWatch(titleNumber(n), watchOf(1, n)));
    // Title 2 watched again later, episode 3: it moves to the front with that episode.
    ASSERT_TRUE(library.recordWatch(titleNumber(2), watchOf(3, 10)));

    const std::vector<std::string> first = names(library.historyPage(1, 2));
    const std::vector<std::string> second = names(library.historyPage(2, 2));
    const std::vector<std::string> third = names(library.historyPage(3, 2));
    EXPECT_EQ(first, (std::vector{titleNumber(2).key.name, titleNumber(5).key.name}));
    EXPECT_EQ(second, (std::vector{titleNumber(4).key.name, titleNumber(3).key.name}));
    EXPECT_EQ(third, (std::vector{titleNumber(1).key.name}));
    EXPECT_TRUE(library.historyPage(4, 2).empty());
    EXPECT_TRUE(library.historyPage(0, 2).empty());
    EXPECT_TRUE(library.historyPage(-1, 2).empty());

    // The entry must carry the episode of the later watch, while address and poster are still the
    // title's own. The time 0 given to watchOf here plays no part, as only episode and line fields
    // are compared.
    const HistoryItem top = library.historyPage(1, 1).at(0);
    EXPECT_EQ(top.last.episodeLabel, watchOf(3, 0).episodeLabel);
    EXPECT_EQ(top.last.episodeAddress, watchOf(3, 0).episodeAddress);
    EXPECT_EQ(top.last.linePrefix, watchOf(3, 0).linePrefix);
    EXPECT_EQ(top.title.pageAddress, titleNumber(2).pageAddress);
    EXPECT_EQ(top.title.poster, titleNumber(2).poster);
}

TEST_F(History, AnOlderWatchRecordedLateDoesNotTakeTheEntry) {
    // Two kestrels at once: the one that recorded later may carry the earlier time.
    Library library = Library::open(path_);
    ASSERT_TRUE(library.recordWatch(titleNumber(1), watchOf(5, 200)));
    // The late call succeeds and its watch is kept, which makes two watches. Only the title's last
    // episode stays with episode 5, because 100 is earlier than 200.
    ASSERT_TRUE(library.recordWatch(titleNumber(1), watchOf(4, 100)));
    const auto record = library.title(titleNumber(1).key);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->lastWatch()->episodeAddress, watchOf(5, 0).episodeAddress);
    EXPECT_EQ(library.historyPage(1, 5).at(0).last.episodeAddress, watchOf(5, 0).episodeAddress);
    EXPECT_EQ(record->watches.size(), 2u);
}

TEST_F(History, PositionMarksAndSpeedSurviveWatchingAgain) {
    Library library = Library::open(path_);
    const TitleKey key = titleNumber(1).key;
    // A position belongs to a watch already recorded; saving one for an unknown episode is refused
    // and does not create the watch.
    EXPECT_FALSE(library.savePosition(key, watchOf(2, 0).episodeAddress, 1000, 2000))
        << "no such watch yet";
    ASSERT_TRUE(library.recordWatch(titleNumber(1), watchOf(2, 1)));
    ASSERT_TRUE(library.savePosition(key, watchOf(2, 0).episodeAddress, 61000, 1400000));
    ASSERT_TRUE(library.saveMarks(key, 90000, std::nullopt));
    ASSERT_TRUE(library.saveSpeed(key, 1.5));
    // The same episode address again updates the one watch instead of adding a second: its time
    // goes from 1 to 5, while the position stays with it and the marks and speed stay with the
    // title.
    ASSERT_TRUE(library.recordWatch(titleNumber(1), watchOf(2, 5)));

    const auto record = library.title(key);
    ASSERT_TRUE(record);
    ASSERT_EQ(record->watches.size(), 1u);
    EXPECT_EQ(record->watches[0].positionMs, 61000);
    EXPECT_EQ(record->watches[0].durationMs, 1400000);
    EXPECT_EQ(record->watches[0].watchedAt, 5);
    EXPECT_EQ(record->introEndMs, 90000);
    EXPECT_EQ(record->outroStartMs, std::nullopt);
    EXPECT_EQ(record->speed, 1.5);
}

// A mark the user sets before the player knows the stored ones leaves the other as stored.
TEST_F(History, OneMarkSavedKeepsTheOther) {
    Library library = Library::open(path_);
    const TitleKey key = titleNumber(1).key;
    ASSERT_TRUE(library.recordWatch(titleNumber(1), watchOf(2, 1)));
    ASSERT_TRUE(library.saveMarks(key, 90000, 1300000));
    // The flag picks the mark: false sets the start of the outro, true the end of the intro. An
    // empty value clears the picked mark and leaves the other, as the second call below shows.
    ASSERT_TRUE(library.saveMark(key, false, 1250000));
    auto record = library.title(key);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->introEndMs, 90000);
    EXPECT_EQ(record->outroStartMs, 1250000);
    ASSERT_TRUE(library.saveMark(key, true, std::nullopt));
    record = library.title(key);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->introEndMs, std::nullopt);
    EXPECT_EQ(record->outroStartMs, 1250000);
}

TEST_F(History, RemovalAndClearForgetWatchesAndKeepFavourites) {
    Library library = Library::open(path_);
    for (int n = 1; n <= 3; ++n) ASSERT_TRUE(library.recordWatch(titleNumber(n), watchOf(1, n)));
    ASSERT_TRUE(library.addFavourite(titleNumber(3), 10, 50));

    // A page of one holds the newest title, number 3, which is also the favourite. Its watches go,
    // but the title itself must stay for the favourite to refer to.
    ASSERT_TRUE(library.removeFromHistory(library.historyPage(1, 1).at(0).titleId));
    EXPECT_EQ(names(library.historyPage(1, 10)),
              (std::vector{titleNumber(2).key.name, titleNumber(1).key.name}));
    const auto kept = library.title(titleNumber(3).key);
    ASSERT_TRUE(kept) << "a favourite stays when its history goes";
    EXPECT_TRUE(kept->watches.empty());

    // Titles 1 and 2 have nothing left to keep them and vanish whole, while title 3 stays in the
    // favourites.
    ASSERT_TRUE(library.clearHistory());
    EXPECT_TRUE(library.historyPage(1, 10).empty());
    EXPECT_FALSE(library.title(titleNumber(1).key)) << "neither watched nor a favourite";
    EXPECT_EQ(library.favouritesPage(1, 10).size(), 1u);
}

TEST_F(History, APosterTooBigIsNotKeptAndAMissingOneKeepsTheOld) {
    Library library = Library::open(path_);
    TitleInfo title = titleNumber(1);
    ASSERT_TRUE(library.recordWatch(title, watchOf(1, 1)));
    // One byte over the limit. The watch is still recorded and only the picture is left out, so
    // both this call and the one with an empty poster leave the first poster in place.
    title.poster = std::string(Library::kMaxPosterBytes + 1, 'x');
    ASSERT_TRUE(library.recordWatch(title, watchOf(2, 2)));
    title.poster.clear();
    ASSERT_TRUE(library.recordWatch(title, watchOf(3, 3)));
    EXPECT_EQ(library.title(title.key)->title.poster, titleNumber(1).poster);
}

TEST_F(History, TextsComeBackByteForByte) {
    // GBK bytes, quotes, a NUL-free run of every other byte value and SQL meta characters: values
    // are bound, never written into the SQL.
    std::string odd = "'; DROP TABLE title; --\"\\%_";
    // Starts at 1, so the text holds no zero byte.
    for (int b = 1; b < 256; ++b) odd += static_cast<char>(b);
    Library library = Library::open(path_);
    TitleInfo title = titleNumber(1);
    title.key.name = odd;
    // The added "s" here and "l" below make the stored texts differ from one another, so that
    // columns mixed up would show.
    title.searchTitle = odd + "s";
    EpisodeWatch watch = watchOf(1, 1);
    watch.lineLabel = odd + "l";
    ASSERT_TRUE(library.recordWatch(title, watch));
    ASSERT_TRUE(library.recordWatch(titleNumber(2), watchOf(1, 2)));
    const auto record = library.title(title.key);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->title.searchTitle, odd + "s");
    EXPECT_EQ(record->lastWatch()->lineLabel, odd + "l");
    // The title table is still there and took a second row after the odd text was stored.
    EXPECT_EQ(library.historyPage(1, 10).size(), 2u);
}

using Favourites = LibraryTest;

TEST_F(Favourites, NewEpisodesCountUntilTheTitleIsOpened) {
    Library library = Library::open(path_);
    // The two numbers are the episodes seen so far and the time of adding.
    ASSERT_TRUE(library.addFavourite(titleNumber(1), 10, 100));
    ASSERT_TRUE(library.addFavourite(titleNumber(2), 4, 200));
    // Neither the 99 nor the 300 is taken over: a new time would put title 1 first in the list,
    // and a new count would show in the checks below.
    EXPECT_TRUE(library.addFavourite(titleNumber(1), 99, 300)) << "adding again changes nothing";

    std::vector<FavouriteItem> items = library.favouritesPage(1, 10);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title.key, titleNumber(2).key) << "latest added first";
    EXPECT_EQ(items[1].episodesSeen, 10);
    EXPECT_EQ(items[1].newEpisodes(), 0);

    // items[1] is title 1, with 12 found against 10 seen, so 2 are new. items[0] is title 2, with
    // 3 found against 4 seen; the difference would be negative, and the count of new episodes
    // stays at 0.
    ASSERT_TRUE(library.noteEpisodesFound(items[1].titleId, 12));
    ASSERT_TRUE(library.noteEpisodesFound(items[0].titleId, 3));  // a page that shrank
    items = library.favouritesPage(1, 10);
    EXPECT_EQ(items[1].episodesFound, 12);
    EXPECT_EQ(items[1].newEpisodes(), 2);
    EXPECT_EQ(items[0].newEpisodes(), 0);
    // Every favourite at once, in the same order, without the posters a check has no use for.
    const std::vector<FavouriteItem> all = library.allFavourites();
    ASSERT_EQ(all.size(), items.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].titleId, items[i].titleId);
        EXPECT_EQ(all[i].title.pageAddress, items[i].title.pageAddress);
        EXPECT_EQ(all[i].episodesFound, items[i].episodesFound);
        EXPECT_FALSE(items[i].title.poster.empty());
        EXPECT_TRUE(all[i].title.poster.empty());
    }

    // Raising the seen count to the 12 found leaves nothing new. It works by key and only on a
    // favourite, so title 7, which was never added, is refused.
    ASSERT_TRUE(library.noteEpisodesSeen(titleNumber(1).key, 12));
    EXPECT_EQ(library.favouritesPage(1, 10)[1].newEpisodes(), 0);
    EXPECT_FALSE(library.noteEpisodesSeen(titleNumber(7).key, 3)) << "not a favourite";

    ASSERT_TRUE(library.removeFavourite(titleNumber(1).key));
    // The second removal finds nothing to remove and says so with false.
    EXPECT_FALSE(library.removeFavourite(titleNumber(1).key));
    EXPECT_EQ(library.favouritesPage(1, 10).size(), 1u);
    EXPECT_FALSE(library.title(titleNumber(1).key)) << "never watched: nothing of it remains";
}

TEST_F(Favourites, AWatchedFavouriteKeepsItsHistoryWhenRemoved) {
    Library library = Library::open(path_);
    ASSERT_TRUE(library.recordWatch(titleNumber(1), watchOf(1, 1)));
    ASSERT_TRUE(library.addFavourite(titleNumber(1), 5, 2));
    EXPECT_TRUE(library.title(titleNumber(1).key)->favourite);
    // Here the title has a watch that keeps it, so only its favourite part goes; a title never
    // watched disappears altogether when it is removed.
    ASSERT_TRUE(library.removeFavourite(titleNumber(1).key));
    const auto record = library.title(titleNumber(1).key);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->favourite);
    EXPECT_EQ(library.historyPage(1, 5).size(), 1u);
}

using Schema = LibraryTest;

// The schema of each earlier version as that version wrote it, with one entry in it.
struct EarlierVersion {
    int version;
    std::string sql;
};

// The position in the array equals the version, and makeVersionOneLibrary relies on that when it
// takes entry 1. Version 0 has no SQL and stands for a file that does not exist yet. The entry in
// version 1 was watched at time 7 up to 5000 of 9000 ms, and is a favourite with 3 episodes seen
// and 4 found.
const EarlierVersion kEarlierVersions[] = {
    {0, ""},
    {1, R"sql(
        PRAGMA application_id = 1802728556;
        CREATE TABLE title (id INTEGER PRIMARY KEY, category BLOB NOT NULL, name BLOB NOT NULL,
            search_title BLOB NOT NULL, page_address BLOB NOT NULL, poster BLOB,
            last_watched_at INTEGER, last_episode BLOB, UNIQUE (category, name));
        CREATE INDEX title_history ON title (last_watched_at) WHERE last_watched_at IS NOT NULL;
        CREATE TABLE watch (title_id INTEGER NOT NULL REFERENCES title (id) ON DELETE CASCADE,
            episode_address BLOB NOT NULL, episode_label BLOB NOT NULL, line_label BLOB NOT NULL,
            line_prefix BLOB NOT NULL, watched_at INTEGER NOT NULL, position_ms INTEGER,
            duration_ms INTEGER, PRIMARY KEY (title_id, episode_address)) WITHOUT ROWID;
        CREATE TABLE favourite (title_id INTEGER PRIMARY KEY REFERENCES title (id)
            ON DELETE CASCADE, added_at INTEGER NOT NULL, episodes_seen INTEGER NOT NULL,
            episodes_found INTEGER);
        CREATE INDEX favourite_added ON favourite (added_at);
        INSERT INTO title VALUES (1, CAST('dianshi' AS BLOB), CAST('old' AS BLOB),
            CAST('old' AS BLOB), CAST('http://h/old.html' AS BLOB), NULL, 7,
            CAST('http://h/e1' AS BLOB));
        INSERT INTO watch VALUES (1, CAST('http://h/e1' AS BLOB), CAST('e1' AS BLOB),
            CAST('l' AS BLOB), CAST('http://p/?u=' AS BLOB), 7, 5000, 9000);
        INSERT INTO favourite VALUES (1, 6, 3, 4);
        PRAGMA user_version = 1;)sql"},
};

TEST_F(Schema, EachEarlierVersionUpgradesKeepingWhatItHeld) {
    for (const EarlierVersion& earlier : kEarlierVersions) {
        SCOPED_TRACE(earlier.version);
        // Each round needs a file of its own version, so what the round before left is removed
        // first.
        std::filesystem::remove(path_);
        if (!earlier.sql.empty()) rawSql(path_, earlier.sql);
        {
            // The block closes this library before the second opening below, which then has to
            // find the upgrade in the file itself.
            Library library = Library::open(path_);
            ASSERT_EQ(library.access(), LibraryAccess::kReadWrite) << library.problemDetail();
            EXPECT_EQ(library.problem(), LibraryProblem::kNone);
            EXPECT_EQ(library.foundVersion(), earlier.version);
            // What the newest version adds works on the upgraded file.
            ASSERT_TRUE(library.recordWatch(titleNumber(1), watchOf(1, 100)));
            // The version 1 tables have no column for a speed, so this succeeds only on an
            // upgraded file.
            ASSERT_TRUE(library.saveSpeed(titleNumber(1).key, 2.0));
            // Version 0 held nothing to keep. From version 1 come the position of 5000 ms and the
            // favourite's 4 - 3 = 1 new episode, and the old title together with title 1 makes two
            // entries.
            if (earlier.version >= 1) {
                const auto old = library.title({"dianshi", "old"});
                ASSERT_TRUE(old);
                EXPECT_EQ(old->lastWatch()->positionMs, 5000);
                ASSERT_TRUE(old->favourite);
                EXPECT_EQ(old->favourite->newEpisodes(), 1);
                EXPECT_EQ(library.historyPage(1, 10).size(), 2u);
            }
        }
        Library again = Library::open(path_);
        EXPECT_EQ(again.foundVersion(), Library::kSchemaVersion) << "upgraded once, kept";
        EXPECT_EQ(again.title(titleNumber(1).key)->speed, 2.0);
        EXPECT_EQ(integrity(path_), "ok");
    }
}

TEST_F(Schema, AReaderConnectionSeesTheWritersChangesAtOnce) {
    Library writer = Library::open(path_);
    LibraryOptions readOnly;
    readOnly.readOnly = true;
    Library reader = Library::open(path_, readOnly);
    // Reading only because the options asked for it is no problem to report, unlike a file that
    // cannot be written, which gives kReadOnly.
    ASSERT_EQ(reader.access(), LibraryAccess::kRead) << reader.problemDetail();
    EXPECT_EQ(reader.problem(), LibraryProblem::kNone);
    // The reader was opened before this write and must see it without being opened again. Its own
    // attempt to write is refused, so the writer still counts one entry.
    ASSERT_TRUE(writer.recordWatch(titleNumber(1), watchOf(1, 1)));
    EXPECT_EQ(reader.historyPage(1, 10).size(), 1u);
    EXPECT_FALSE(reader.recordWatch(titleNumber(2), watchOf(1, 2)));
    EXPECT_EQ(writer.historyPage(1, 10).size(), 1u);
}

// The bad files: the program goes on, the library says why, and the file stays as it was.
using BadFiles = LibraryTest;

// One row of the table below: make builds the file, access and problem are what opening it must
// report, and the last two fields set the conditions under which the child opens it.
struct BadFile {
    const char* what;
    std::function<void(const std::string& path)> make;
    LibraryAccess access;
    LibraryProblem problem;
    bool dropRights = false;  // opened by a user who does not own the file
    // SQL another connection runs, and holds, before the library opens the file.
    const char* hold = nullptr;
};

// A file of version 1, in WAL mode as kestrel leaves it.
void makeVersionOneLibrary(const std::string& path) {
    // SQLite records WAL mode in the file itself, so it holds for the connections that open the
    // file later.
    rawSql(path, std::string(kEarlierVersions[1].sql) + "; PRAGMA journal_mode = WAL");
}

// The library is closed on return, so a caller may then read and rewrite the file's bytes.
void makeLibraryWithOneEntry(const std::string& path) {
    Library library = Library::open(path);
    ASSERT_TRUE(library.recordWatch(titleNumber(1), watchOf(1, 1)));
}

const BadFile kBadFiles[] = {
    {"not a database", [](const std::string& p) { writeFile(p, "[kestrel]\nhistory=true\n"); },
     LibraryAccess::kNone, LibraryProblem::kNotADatabase},
    {"shorter than a header", [](const std::string& p) { writeFile(p, "SQLite"); },
     LibraryAccess::kNone, LibraryProblem::kNotADatabase},
    {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); },
     LibraryAccess::kNone, LibraryProblem::kNotADatabase},
    {"another program's database",
     [](const std::string& p) { rawSql(p, "CREATE TABLE notes (body TEXT)"); },
     LibraryAccess::kNone, LibraryProblem::kForeign},
    {"corrupt schema",
     [](const std::string& p) {
         makeLibraryWithOneEntry(p);
         std::string bytes = readWholeFile(p);
         // SQLite's file header takes the first 100 bytes and is left whole, so the file still
         // passes for a database. The rest of page 1, where the schema begins, is overwritten, and
         // that makes it corrupt rather than no database.
         for (std::size_t i = 100; i < 4096 && i < bytes.size(); ++i) bytes[i] = '\x5A';
         writeFile(p, bytes);
     },
     LibraryAccess::kNone, LibraryProblem::kCorrupt},
    {"a header that promises more pages than there are",
     [](const std::string& p) {
         makeLibraryWithOneEntry(p);
         std::string bytes = readWholeFile(p);
         bytes.resize(4096);  // page 1 alone; the schema names pages past the end
         writeFile(p, bytes);
     },
     LibraryAccess::kNone, LibraryProblem::kCorrupt},
    {"a negative schema version",
     [](const std::string& p) {
         makeLibraryWithOneEntry(p);
         rawSql(p, "PRAGMA user_version = -2");
     },
     LibraryAccess::kNone, LibraryProblem::kCorrupt},
    {"from a newer kestrel",
     [](const std::string& p) {
         makeLibraryWithOneEntry(p);
         // One above the newest known version: the entries may still be read, but writing is
         // refused, since the meaning of the newer tables is unknown here.
         rawSql(p, "PRAGMA user_version = " + std::to_string(Library::kSchemaVersion + 1));
     },
     LibraryAccess::kRead, LibraryProblem::kNewer},
    {"read-only",
     [](const std::string& p) {
         makeLibraryWithOneEntry(p);
         std::filesystem::permissions(p, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read);
     },
     LibraryAccess::kRead, LibraryProblem::kReadOnly, true},
    {"no permission",
     [](const std::string& p) {
         makeLibraryWithOneEntry(p);
         std::filesystem::permissions(p, std::filesystem::perms::none);
     },
     LibraryAccess::kNone, LibraryProblem::kCannotOpen, true},
    // Read by the old schema or written to it, the file would answer wrongly or take rows the
    // upgrade never sees: both wait for the upgrade.
    {"held by another kestrel while it needs upgrading", makeVersionOneLibrary,
     LibraryAccess::kReadWrite, LibraryProblem::kBusy, false, "BEGIN IMMEDIATE"},
};

// "access problem entries write", as the child found them.
std::string openAndTry(const std::string& path) {
    LibraryOptions options;
    // Keeps the case with a held file short, as the library waits this long for the lock.
    options.busyTimeoutMs = 100;
    Library library = Library::open(path, options);
    std::ostringstream out;
    // The shift operands are evaluated from left to right, so the entries are counted before the
    // calls that would change them. A file that can only be read gives 1 entry and then 0 0 0 for
    // the three refused writes.
    out << static_cast<int>(library.access()) << " " << static_cast<int>(library.problem()) << " "
        << library.historyPage(1, 10).size() << " "
        << library.recordWatch(titleNumber(2), watchOf(1, 2)) << " "
        << library.addFavourite(titleNumber(3), 1, 3) << " " << library.clearHistory();
    return out.str();
}

TEST_F(BadFiles, TheProgramGoesOnAndTheFileStaysAsItWas) {
    for (const BadFile& bad : kBadFiles) {
        SCOPED_TRACE(bad.what);
        // One of the cases leaves a folder at this path, and remove_all takes that away as well as
        // a file.
        std::filesystem::remove_all(path_);
        bad.make(path_);
        const std::string before = readWholeFile(path_);

        const ChildResult child = runChild([&](int fd) {
            // A user other than the owner, where the test may become one: root reads and writes
            // every file.
            if (bad.dropRights && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
                _exit(3);
            }
            sqlite3* holder = nullptr;
            if (bad.hold != nullptr) {
                // This connection keeps its transaction open while the library is opened and
                // tried, and ends it only on the close below. Without SQL to hold, the pointer
                // stays null, which sqlite3_close_v2 accepts.
                sqlite3_open_v2(path_.c_str(), &holder, SQLITE_OPEN_READWRITE, nullptr);
                if (sqlite3_exec(holder, bad.hold, nullptr, nullptr, nullptr) != SQLITE_OK)
                    _exit(4);
            }
            sendLine(fd, openAndTry(path_));
            sqlite3_close_v2(holder);
        });
        ASSERT_EQ(child.exitCode, 0);
        std::istringstream found(child.output);
        // A child that printed nothing leaves these at -1, so a missing answer cannot pass for a
        // refusal, which is 0.
        int access = -1, problem = -1, entries = -1, recorded = -1, added = -1, cleared = -1;
        found >> access >> problem >> entries >> recorded >> added >> cleared;
        EXPECT_EQ(access, static_cast<int>(bad.access)) << child.output;
        EXPECT_EQ(problem, static_cast<int>(bad.problem)) << child.output;
        // What can be read still is; nothing is written.
        EXPECT_EQ(entries, bad.access == LibraryAccess::kRead ? 1 : 0);
        EXPECT_EQ(recorded, 0);
        EXPECT_EQ(added, 0);
        EXPECT_EQ(cleared, 0);
        // Compares every byte of the file, so a change that no query would show also fails the
        // case.
        EXPECT_EQ(readWholeFile(path_), before);
    }
}

// An upgrade another kestrel kept out is made on the first use after the file is free, with what
// the old file held; until then nothing is written.
TEST_F(BadFiles, AnUpgradeKeptOutIsMadeOnTheNextUseOnceTheFileIsFree) {
    makeVersionOneLibrary(path_);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &holder, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Takes the write lock without changing anything. The library can open the file but cannot
    // upgrade it.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    LibraryOptions options;
    options.busyTimeoutMs = 100;
    Library library = Library::open(path_, options);
    EXPECT_EQ(library.problem(), LibraryProblem::kBusy);
    EXPECT_TRUE(library.upgradePending());
    EXPECT_FALSE(library.recordWatch(titleNumber(1), watchOf(1, 100)));
    // The row is there in the old file, but reading waits for the upgrade as well, so the title is
    // reported as missing.
    EXPECT_FALSE(library.title({"dianshi", "old"}));
    ASSERT_EQ(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(holder);

    // The same library object makes the upgrade inside this call; it needs no new opening.
    ASSERT_TRUE(library.recordWatch(titleNumber(1), watchOf(1, 100)));
    EXPECT_FALSE(library.upgradePending());
    EXPECT_EQ(library.problem(), LibraryProblem::kNone);
    ASSERT_TRUE(library.saveSpeed(titleNumber(1).key, 2.0));
    const auto old = library.title({"dianshi", "old"});
    ASSERT_TRUE(old);
    EXPECT_EQ(old->lastWatch()->positionMs, 5000);
    EXPECT_EQ(library.historyPage(1, 10).size(), 2u);
    EXPECT_EQ(Library::open(path_).foundVersion(), Library::kSchemaVersion);
    EXPECT_EQ(integrity(path_), "ok");
}

// While another kestrel holds a file that needs upgrading, the writer's queue does not wait the
// busy timeout once per job: the opening waited it, and every job after answers within a
// moment, saying it failed, until the file is free and the upgrade goes through on the next one.
TEST_F(BadFiles, JobsBehindAnUpgradeKeptOutAnswerAtOnceUntilTheFileIsFree) {
    makeVersionOneLibrary(path_);
    // The file must exist by now, because the child opens it without the right to create it.
    HeldFile held(path_);
    ASSERT_TRUE(held.waitHeld());
    LibraryOptions options;
    options.busyTimeoutMs = 1000;
    LibraryWriter writer(path_, options);

    // Far more jobs than fit into the wait below if each waited the busy timeout again.
    constexpr int kJobs = 60;
    struct Answer {
        bool recorded = true;
        LibraryProblem problem = LibraryProblem::kNone;
        std::string detail;
    };
    std::vector<Answer> answers;
    std::mutex mutex;
    std::condition_variable answered;
    for (int n = 1; n <= kJobs; ++n) {
        // Jobs run on another thread, hence the lock around answers. The number is captured by
        // copy, as the loop changes it before the job may run.
        writer.post([&, n](Library& library) {
            // Braces evaluate their parts in order, so problem and detail are asked for after
            // recordWatch and tell about that call.
            Answer answer{library.recordWatch(titleNumber(n), watchOf(1, n)), library.problem(),
                          library.problemDetail()};
            std::lock_guard lock(mutex);
            answers.push_back(std::move(answer));
            answered.notify_all();
        });
    }
    {
        std::unique_lock lock(mutex);
        // Sixty jobs that each waited the timeout of 1000 ms would need 60 seconds, more than the
        // 45 allowed here; jobs that answer at once finish far sooner. The wait ends early when
        // the last answer comes in.
        answered.wait_for(lock, std::chrono::seconds(45),
                          [&] { return answers.size() == static_cast<std::size_t>(kJobs); });
        ASSERT_EQ(answers.size(), static_cast<std::size_t>(kJobs))
            << "the jobs waited for the file one after another";
    }
    for (const Answer& answer : answers) {
        EXPECT_FALSE(answer.recorded);
        EXPECT_EQ(answer.problem, LibraryProblem::kBusy);
        EXPECT_EQ(answer.detail, "database is locked");
    }

    // Returns when the first child is gone, so the second one can take the file.
    held.release();
    // Another kestrel's ordinary write, a moment long, meets the next job's retry: the job waits
    // it out and makes the upgrade rather than being refused for it.
    HeldFile moment(path_, std::chrono::milliseconds(120));
    ASSERT_TRUE(moment.waitHeld());
    std::atomic<bool> recorded = false;
    writer.post([&](Library& library) {
        recorded = library.recordWatch(titleNumber(kJobs + 1), watchOf(1, kJobs + 1));
    });
    // Waits for the job just posted; before that neither the flag nor the file would tell
    // anything.
    writer.drain();
    EXPECT_TRUE(recorded) << "the upgrade is made once the file is free";
    Library after = Library::open(path_);
    EXPECT_EQ(after.foundVersion(), Library::kSchemaVersion);
    // The old file's entry and the one made after; the refused ones said so and are not there.
    EXPECT_EQ(after.historyPage(1, 100).size(), 2u);
    EXPECT_EQ(integrity(path_), "ok");
}

TEST_F(BadFiles, AFullDiskLosesTheChangeInFlightOnly) {
    makeLibraryWithOneEntry(path_);
    // The file's size counted in pages of 4096 bytes. The limit set from it allows a single page
    // more, so that SQLite reports a full disk after little or no growth.
    const auto pages = std::filesystem::file_size(path_) / 4096;
    LibraryOptions tight;
    tight.maxPageCount = static_cast<std::int64_t>(pages) + 1;
    Library library = Library::open(path_, tight);
    ASSERT_EQ(library.access(), LibraryAccess::kReadWrite);
    // Starts at 1 for the entry the file already has.
    int kept = 1;
    TitleInfo big = titleNumber(2);
    big.poster = std::string(Library::kMaxPosterBytes, 'p');
    for (int n = 2; n < 50; ++n) {
        // A new name each time makes a new title; with the same name the loop would update one
        // entry and the file would hardly grow. The bound of 50 ends the loop even if no write is
        // refused.
        big.key.name = titleNumber(n).key.name;
        if (!library.recordWatch(big, watchOf(1, n))) break;
        ++kept;
    }
    EXPECT_EQ(library.problem(), LibraryProblem::kFull) << library.problemDetail();
    // The refused write must leave no trace: the entries are exactly those whose call returned
    // true.
    EXPECT_EQ(library.historyPage(1, 100).size(), static_cast<std::size_t>(kept));
    // A small change that fits goes through, and the problem has passed.
    ASSERT_TRUE(library.removeFromHistory(library.historyPage(1, 1).at(0).titleId));
    EXPECT_EQ(library.problem(), LibraryProblem::kNone);
    EXPECT_EQ(integrity(path_), "ok");
}

TEST_F(BadFiles, AFolderThatCannotBeMadeIsNamed) {
    // A regular file stands where the path needs a folder, so the folders below it cannot be made,
    // whatever rights the test has.
    writeFile(dir_ + "/file", "x");
    Library library = Library::open(dir_ + "/file/kestrel/library.sqlite3");
    EXPECT_EQ(library.access(), LibraryAccess::kNone);
    EXPECT_EQ(library.problem(), LibraryProblem::kCannotOpen);
    EXPECT_FALSE(library.problemDetail().empty());
    EXPECT_FALSE(library.recordWatch(titleNumber(1), watchOf(1, 1)));
}

TEST_F(BadFiles, MovedAsideWithItsCompanionsUnderADatedNameNeverOverwriting) {
    writeFile(path_, "damaged");
    // A write-ahead log belongs to one database. It has to move along under the matching name, or
    // it would lie beside the fresh file made at the old path.
    writeFile(path_ + "-wal", "wal");
    // The added 3723 seconds are 3600 + 120 + 3, one hour, two minutes and three seconds, which
    // the expected name shows as 010203.
    const std::int64_t when = 1798761600 + 3723;  // 2027-01-01 01:02:03 UTC
    const std::string moved = Library::moveAside(path_, when);
    EXPECT_EQ(moved, path_ + ".corrupt-20270101-010203");
    EXPECT_EQ(readWholeFile(moved), "damaged");
    EXPECT_EQ(readWholeFile(moved + "-wal"), "wal");
    EXPECT_FALSE(std::filesystem::exists(path_));
    EXPECT_FALSE(std::filesystem::exists(path_ + "-wal"));

    Library fresh = Library::open(path_);
    EXPECT_EQ(fresh.problem(), LibraryProblem::kNone);
    ASSERT_TRUE(fresh.recordWatch(titleNumber(1), watchOf(1, 1)));
    writeFile(path_ + ".other", "second");
    // Renaming puts another file in place at the path, without writing into the one that fresh
    // still has open.
    std::filesystem::rename(path_ + ".other", path_);
    // The same time gives the same target name, which is taken. The empty answer means that
    // nothing was moved, and both files keep their content.
    EXPECT_EQ(Library::moveAside(path_, when), "") << "the earlier one is not overwritten";
    EXPECT_EQ(readWholeFile(moved), "damaged");
    EXPECT_EQ(readWholeFile(path_), "second");
}

using Processes = LibraryTest;

TEST_F(Processes, TwoWritersAtOnceLoseNothing) {
    makeLibraryWithOneEntry(path_);
    constexpr int kEach = 150;
    // Makes the body of one child for 150 titles starting at first. The library is opened inside
    // the child, because an SQLite connection must not be carried across a fork.
    auto writer = [this](int first) {
        return [this, first](int fd) {
            Library library = Library::open(path_);
            int failed = 0;
            for (int n = first; n < first + kEach; ++n) {
                failed += library.recordWatch(titleNumber(n), watchOf(n % 7, n)) ? 0 : 1;
                // The file has had an entry from the start, so an empty page means that reading
                // failed while the other process was writing.
                failed += library.historyPage(1, 20).empty() ? 1 : 0;
            }
            sendLine(fd, std::to_string(failed));
        };
    };
    // Both children run at once: the second starts before the first is read.
    const StartedChild first = startChild(writer(100));
    // The ranges 100 to 249 and 250 to 399 do not overlap, and neither holds title 1, which was
    // there before. All of them together make 1 + 2 * 150 = 301 entries.
    const StartedChild second = startChild(writer(100 + kEach));
    const ChildResult a = finishChild(first);
    const ChildResult b = finishChild(second);
    EXPECT_EQ(a.output, "0\n");
    EXPECT_EQ(b.output, "0\n");
    Library library = Library::open(path_);
    EXPECT_EQ(library.historyPage(1, 1000).size(), 1u + 2 * kEach);
    EXPECT_EQ(integrity(path_), "ok");
}

TEST_F(Processes, KillingAWriterLosesOnlyTheChangeInFlight) {
    std::set<int> acknowledged;
    int next = 0;
    // Killed at a different moment each round, always in the middle of a stream of writes.
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE(round);
        // In the first round, from 0, the limit is 10: the line "9" makes 9 + 1 < 10 false, and
        // the child is killed after ten reported entries. Later rounds let it write 20, 30 and 40
        // before the kill.
        const int stopAfter = next + 10 * round;
        const int from = next;
        const ChildResult child = runChild(
            [&](int fd) {
                Library library = Library::open(path_);
                TitleInfo title;
                for (int n = from;; ++n) {
                    title = titleNumber(n);
                    // 20000 bytes fill several database pages, so each commit has more than one
                    // page to write.
                    title.poster = std::string(20000, static_cast<char>('a' + n % 26));
                    // The number is sent only after the call has returned true, so a line in the
                    // pipe stands for a finished commit.
                    if (library.recordWatch(title, watchOf(n, n))) sendLine(fd, std::to_string(n));
                }
            },
            [&](const std::string& line) { return std::atoi(line.c_str()) + 1 < stopAfter; });
        // The child's loop has no end, so the signal is the way it should finish; any other status
        // means that it stopped for a reason of its own.
        EXPECT_EQ(child.exitCode, -SIGKILL);
        // Every commit the child reported, also those it reported while the kill was on its way.
        std::istringstream reported(child.output);
        for (std::string line; std::getline(reported, line);) {
            if (!line.empty()) acknowledged.insert(std::atoi(line.c_str()));
        }
        ASSERT_EQ(integrity(path_), "ok");
        Library library = Library::open(path_);
        ASSERT_EQ(library.problem(), LibraryProblem::kNone) << library.problemDetail();
        std::set<int> found;
        for (const HistoryItem& item : library.historyPage(1, 100000)) {
            // Skips the four bytes before the number in the names that titleNumber makes.
            found.insert(std::atoi(item.title.key.name.substr(4).c_str()));
        }
        for (int n : acknowledged) EXPECT_TRUE(found.count(n)) << "entry " << n << " lost";
        // Beyond the acknowledged, at most the one committed just before the kill came.
        EXPECT_LE(found.size(), acknowledged.size() + 1);
        // Goes on after the highest entry in the file, so no round writes a title again. If
        // nothing was stored, it starts from the same number once more.
        next = found.empty() ? next : *found.rbegin() + 1;
        // An entry that was committed but not reported counts as acknowledged from now on: later
        // rounds must keep it too, and the allowance of one extra starts afresh.
        if (found.size() > acknowledged.size()) acknowledged.insert(*found.rbegin());
    }
}

// A folder of its own per run: other builds on the machine run this test at the same time.
using LibraryWriterTest = LibraryTest;

TEST_F(LibraryWriterTest, RunsJobsInOrderAndFinishesThemBeforeEnding) {
    const std::string path = dir_ + "/sub/library.sqlite3";
    std::vector<int> order;
    std::atomic<LibraryAccess> access{LibraryAccess::kNone};
    {
        // The callback gets the library once it is opened, and waitOpen makes the test wait for
        // that before it looks at the access. The flag is atomic because the two sides may be on
        // different threads.
        LibraryWriter writer(path, {}, [&](Library& library) { access = library.access(); });
        writer.waitOpen();
        EXPECT_EQ(access.load(), LibraryAccess::kReadWrite) << "the folder is made";
        for (int n = 1; n <= 20; ++n) {
            // order needs no lock: the jobs run one after another, and the test reads it only
            // after drain.
            writer.post([&order, n](Library& library) {
                library.recordWatch(titleNumber(n), watchOf(1, n));
                order.push_back(n);
            });
        }
        writer.drain();
        EXPECT_EQ(order.size(), 20u);
        // These ten are not drained. They are in the file only if the writer, on its way out at
        // the end of the block, still runs what is queued.
        for (int n = 21; n <= 30; ++n) {
            writer.post(
                [n](Library& library) { library.recordWatch(titleNumber(n), watchOf(1, n)); });
        }
    }
    std::vector<int> expected(20);
    for (int n = 1; n <= 20; ++n) expected[n - 1] = n;
    // Only the first twenty jobs add to order, so 1 to 20 is the whole of it, while the file must
    // hold all 30 entries.
    EXPECT_EQ(order, expected);
    Library library = Library::open(path);
    EXPECT_EQ(library.historyPage(1, 100).size(), 30u) << "jobs posted before the end ran";
}

TEST(LibraryPath, FollowsXdgDataHome) {
    // In a child, so that the test's own environment stays as it was.
    const ChildResult child = runChild([](int fd) {
        setenv("XDG_DATA_HOME", "/data/home", 1);
        setenv("HOME", "/home/u", 1);
        sendLine(fd, defaultLibraryPath());
        // A relative value is passed over as if the variable were not set, so this answer and the
        // one after unsetenv are the same path under HOME.
        setenv("XDG_DATA_HOME", "relative/not/used", 1);
        sendLine(fd, defaultLibraryPath());
        unsetenv("XDG_DATA_HOME");
        sendLine(fd, defaultLibraryPath());
    });
    EXPECT_EQ(child.output,
              "/data/home/kestrel/library.sqlite3\n"
              "/home/u/.local/share/kestrel/library.sqlite3\n"
              "/home/u/.local/share/kestrel/library.sqlite3\n");
}

}  // namespace
}  // namespace kestrel::test
