// The user's library: what was watched, the favourites, and per title and episode what playing
// learns (position, duration, intro and outro marks, speed), in one SQLite file.
//
// A Library is one connection and serves one thread at a time. Any number of connections, in
// this process or in others, share the file: it runs in WAL mode, so readers never wait for the
// writer, and writers wait for each other up to the busy timeout. Every change is one
// transaction; a process killed in the middle of one loses that change only.
//
// A file that cannot serve (corrupt, not a database, another program's database, written by a
// newer kestrel, read-only, full) never stops the caller and is never overwritten: the Library
// says why in problem() and refuses what it cannot do. A newer or read-only file is still read.
//
// Texts are the program's GBK bytes, stored and returned byte for byte. Times are milliseconds
// since the Unix epoch, as the caller gives them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/sqlite_handle.h"

namespace kestrel {

// Why the library cannot do all it should; kNone when it can.
enum class LibraryProblem {
    kNone,
    kCannotOpen,    // no such folder and none could be made, or no permission
    kNotADatabase,  // the file is something else than an SQLite database
    kForeign,       // an SQLite database of another program
    kCorrupt,       // SQLite found the file damaged
    kNewer,         // written by a newer kestrel: read, never written
    kReadOnly,      // the file or its folder cannot be written: read, never written
    kFull,          // the disk (or the page limit) is full: the last change was not kept
    kBusy,          // another process held the file longer than the busy timeout
    kFailed,        // any other failure of SQLite
};

// What the connection may do.
enum class LibraryAccess { kNone, kRead, kReadWrite };

struct LibraryOptions {
    // A reader connection neither creates the file nor upgrades it: it is opened after a
    // read-write connection has done so.
    bool readOnly = false;
    int busyTimeoutMs = 5000;
    // SQLite's max_page_count, 0 for SQLite's own: a file that may not grow fills up as a full
    // disk would.
    std::int64_t maxPageCount = 0;
};

// A title as the lookup used it: its identity is the category and the title text.
struct TitleKey {
    std::string category;  // the category code the title was found under
    std::string name;      // the title as the lookup searched it
    bool operator==(const TitleKey&) const = default;
};

// What is needed to show a title in the grid and to find it again.
struct TitleInfo {
    TitleKey key;
    std::string searchTitle;  // the text the portal's search page was asked for
    std::string pageAddress;  // the title page the episodes were cut from
    std::string poster;       // an encoded picture at grid-cell size; empty for none
};

// One watched episode.
struct EpisodeWatch {
    std::string episodeLabel;
    std::string episodeAddress;
    std::string lineLabel;
    std::string linePrefix;
    std::int64_t watchedAt = 0;
    std::optional<std::int64_t> positionMs;
    std::optional<std::int64_t> durationMs;
};

// A title of the history: the title and the episode last watched.
struct HistoryItem {
    std::int64_t titleId = 0;
    TitleInfo title;
    EpisodeWatch last;
};

struct FavouriteItem {
    std::int64_t titleId = 0;
    TitleInfo title;
    std::int64_t addedAt = 0;
    int episodesSeen = 0;              // when the user last opened the title
    std::optional<int> episodesFound;  // by the last check, when there was one
    // How many episodes came since the user last opened the title.
    int newEpisodes() const;
};

// Everything the library knows of one title, for its details page and its player.
struct TitleRecord {
    std::int64_t titleId = 0;
    TitleInfo title;
    std::vector<EpisodeWatch> watches;  // most recent first
    std::optional<FavouriteItem> favourite;
    std::optional<std::int64_t> introEndMs;
    std::optional<std::int64_t> outroStartMs;
    std::optional<double> speed;
    // The episode watched last, when any was.
    const EpisodeWatch* lastWatch() const;
};

class Library {
  public:
    // The schema version this build writes.
    static constexpr int kSchemaVersion = 2;
    // Posters above this size are not kept: the caller stores pictures at grid-cell size.
    static constexpr std::size_t kMaxPosterBytes = 256 * 1024;

    // Opens (and, read-write, creates and upgrades) the file at path. Never fails: a file that
    // cannot serve gives a Library whose access() says what it may still do and problem() why.
    static Library open(const std::string& path, const LibraryOptions& options = {});
    Library(Library&&) = default;
    Library& operator=(Library&&) = default;

    LibraryAccess access() const { return access_; }
    // The last thing that went wrong: a problem of the file found on opening stays; a failed
    // change (kFull, kBusy) stays until a later change succeeds.
    LibraryProblem problem() const { return problem_; }
    // SQLite's own words for the problem, in English; empty without one.
    const std::string& problemDetail() const { return detail_; }
    // The schema version of the file as found (before any upgrade), 0 for a new file.
    int foundVersion() const { return foundVersion_; }
    // Another process held the file longer than the busy timeout while it was to be upgraded:
    // every read and change refuses (problem() kBusy) and tries the upgrade again first,
    // without waiting for the file: the opening waited the busy timeout for it once.
    bool upgradePending() const {
        return !schemaReady_ && access_ == LibraryAccess::kReadWrite && !fileProblem_;
    }

    // Changes: each one transaction; false when nothing was changed.
    // Records the watch and makes the title the newest of the history.
    bool recordWatch(const TitleInfo& title, const EpisodeWatch& watch);
    // Where the player stands in an episode that was recorded as watched.
    bool savePosition(const TitleKey& title, const std::string& episodeAddress,
                      std::int64_t positionMs, std::optional<std::int64_t> durationMs);
    // The title's intro end and outro start (empty clears one), and its playback speed.
    bool saveMarks(const TitleKey& title, std::optional<std::int64_t> introEndMs,
                   std::optional<std::int64_t> outroStartMs);
    // One of the two marks (empty clears it), the other left as it is stored.
    bool saveMark(const TitleKey& title, bool introEnd, std::optional<std::int64_t> atMs);
    bool saveSpeed(const TitleKey& title, std::optional<double> speed);
    // Adds the title to the favourites with the episodes it has now, or removes it.
    bool addFavourite(const TitleInfo& title, int episodeCount, std::int64_t addedAt);
    bool removeFavourite(const TitleKey& title);
    // The user opened the title and saw episodeCount episodes: a favourite's mark clears.
    bool noteEpisodesSeen(const TitleKey& title, int episodeCount);
    // A check counted the episodes of a favourite's title page.
    bool noteEpisodesFound(std::int64_t titleId, int episodeCount);
    // Forgets one title's watches (the favourite stays), or every watch.
    bool removeFromHistory(std::int64_t titleId);
    bool clearHistory();

    // Reads: the 1-based page of pageSize items, most recent first; empty past the end.
    std::vector<HistoryItem> historyPage(int page, int pageSize);
    std::vector<FavouriteItem> favouritesPage(int page, int pageSize);
    // Every favourite in the order of favouritesPage, without its poster: what a check of their
    // title pages needs, however many there are.
    std::vector<FavouriteItem> allFavourites();
    std::optional<TitleRecord> title(const TitleKey& key);

    // Moves a file that cannot serve out of the way, with its WAL and shared-memory companions,
    // under path + ".corrupt-YYYYMMDD-HHMMSS" (UTC of `now`, seconds since the epoch), so that
    // the next open starts afresh. Only while no connection has the file open. Returns the new
    // name, or empty when the file could not be moved (a name taken is never overwritten).
    static std::string moveAside(const std::string& path, std::int64_t now);

  private:
    Library() = default;
    void openFile(const std::string& path, const LibraryOptions& options);
    bool prepareSchema();
    // Whether the file is in a schema this build reads and writes; an upgrade kept out before
    // is tried again.
    bool schemaReady();
    // Records the outcome of an SQLite call; true when it succeeded.
    bool note(int rc, bool change);
    bool canWrite();
    std::optional<std::int64_t> titleId(const TitleKey& key);
    std::int64_t upsertTitle(const TitleInfo& title, std::optional<std::int64_t> watchedAt);
    // One UPDATE in a transaction of its own, its values bound to ?1, ?2... in order; true when
    // it changed a row.
    template <class... Values>
    bool updateRows(std::string_view sql, const Values&... values);
    // A page of titles: the six title columns `titles` names, then the columns `rest` names
    // (from its FROM on, with its ORDER BY), each row's title read and the rest by readRest from
    // column 6 on.
    template <class Item>
    std::vector<Item> readPage(std::string_view titles, std::string_view rest, int page,
                               int pageSize,
                               void (*readRest)(const library_detail::Statement&, int, Item&));

    library_detail::Connection db_;
    LibraryAccess access_ = LibraryAccess::kNone;
    LibraryProblem problem_ = LibraryProblem::kNone;
    bool fileProblem_ = false;  // the problem is the file's, not one change's
    std::string detail_;
    int foundVersion_ = 0;
    bool schemaReady_ = false;
    int busyTimeoutMs_ = 0;
};

// $XDG_DATA_HOME/kestrel/library.sqlite3, or ~/.local/share/kestrel/library.sqlite3 when
// XDG_DATA_HOME is not set (or not absolute); empty when neither is known.
std::string defaultLibraryPath();

}  // namespace kestrel
