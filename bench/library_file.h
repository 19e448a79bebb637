// Library files of a given size for the benchmarks, made straight through SQLite in one
// transaction (recording them one watch at a time would take the benchmark's whole run).
#pragma once

#include <string>

namespace kestrel::bench {

// A library at path (made anew) in the program's schema holding `entries` watched titles of
// "dianshi" ("title 1" ...), two episodes each, and every tenth a favourite. The `withPoster`
// most recent ones carry `poster` (the only ones a first page shows); the rest none, so that a
// file of 100,000 entries stays small. Ends the process on failure.
void makeLibraryFile(const std::string& path, int entries, const std::string& poster = {},
                     int withPoster = 0);

}  // namespace kestrel::bench
