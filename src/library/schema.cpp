/*
 * Holds the SQL that builds the library's tables as ordered steps, handed out through
 * upgradeSteps(). The first creates the tables and their indexes; the second adds nullable columns
 * to title, so rows already there read NULL in them. The cascades from title to watch and
 * favourite act only on a connection with foreign key enforcement on.
 */
#include "library/schema.h"

#include <array>

namespace kestrel::library_detail {

namespace {

// Texts are GBK bytes, hence BLOB columns. Times are milliseconds since the epoch.
constexpr std::string_view kVersion1 = R"sql(
-- One row per title the user watched or keeps as a favourite: what the grid shows of it and
-- what finds it again. last_watched_at and last_episode make it a history entry (NULL when it
-- is only a favourite), so the history view reads one index and one row per item.
CREATE TABLE title (
    id INTEGER PRIMARY KEY,
    category BLOB NOT NULL,
    name BLOB NOT NULL,
    search_title BLOB NOT NULL,
    page_address BLOB NOT NULL,
    poster BLOB,
    last_watched_at INTEGER,
    last_episode BLOB,
    UNIQUE (category, name)
);
CREATE INDEX title_history ON title (last_watched_at) WHERE last_watched_at IS NOT NULL;

-- One row per watched episode of a title, with where the player stood in it.
CREATE TABLE watch (
    title_id INTEGER NOT NULL REFERENCES title (id) ON DELETE CASCADE,
    episode_address BLOB NOT NULL,
    episode_label BLOB NOT NULL,
    line_label BLOB NOT NULL,
    line_prefix BLOB NOT NULL,
    watched_at INTEGER NOT NULL,
    position_ms INTEGER,
    duration_ms INTEGER,
    PRIMARY KEY (title_id, episode_address)
) WITHOUT ROWID;

-- One row per favourite: when it was added, how many episodes the user has seen listed and how
-- many the last check found.
CREATE TABLE favourite (
    title_id INTEGER PRIMARY KEY REFERENCES title (id) ON DELETE CASCADE,
    added_at INTEGER NOT NULL,
    episodes_seen INTEGER NOT NULL,
    episodes_found INTEGER
);
CREATE INDEX favourite_added ON favourite (added_at);
)sql";

// What the player learns of a title: where the intro ends, where the outro starts, the speed.
constexpr std::string_view kVersion2 = R"sql(
ALTER TABLE title ADD COLUMN intro_end_ms INTEGER;
ALTER TABLE title ADD COLUMN outro_start_ms INTEGER;
ALTER TABLE title ADD COLUMN speed REAL;
)sql";

// Position gives the version: a file at version 1 lacks only kSteps[1], one at 0 takes both in
// order. A new step goes at the end, with the array size and Library::kSchemaVersion raised to
// match; reordering would make existing files skip or repeat SQL.
constexpr std::array<std::string_view, 2> kSteps{kVersion1, kVersion2};

}  // namespace

// The span views a static array of literals, so it stays valid for the whole run.
std::span<const std::string_view> upgradeSteps() { return kSteps; }

}  // namespace kestrel::library_detail
