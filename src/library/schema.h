// The library's schema, one upgrade step per version. A file's PRAGMA user_version is the number
// of steps it has had; a new file has had none. A step is written once and never changed
// afterwards: a file made by an older kestrel replays exactly the steps it lacks.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kestrel::library_detail {

// PRAGMA application_id of every library file ("kstl"): a database of another program at the
// library's path is told apart and left alone.
inline constexpr std::int32_t kApplicationId = 0x6B73746C;

// Step n (1-based) takes a file from version n - 1 to n. Each is SQL without values.
std::span<const std::string_view> upgradeSteps();

}  // namespace kestrel::library_detail
