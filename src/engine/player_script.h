// The player script: the program's own script in every frame of the player's page, in the
// program's world (which the page's scripts can neither see nor change), that finds the page's
// main video and reaches it for the program.
//
// How it finds the main video. Each frame looks at every <video> of its document and of every
// open shadow root in it (a MutationObserver marks the frame for a new look whenever nodes come
// or go, so frames and videos made late are found, and a shadow root made late is found by a
// new look every 2 s; the look itself waits for the next tick, so a page that replaces its video
// again and again costs one bounded walk a tick). A video shorter
// than kAdvertSeconds is an advertisement and never the episode. Of the rest, a playing video
// wins over one that is not, then the larger on screen; once chosen, the main video stays the
// main one (paused or ended) while it is in the document, unless a larger one plays. A frame that
// is not the top one posts what it found to the top frame with the page's token; the top frame
// keeps the freshest report of each frame and picks the main video among them and its own by the
// same rule.
//
// What the program sees. It runs kPlayerPoll in the program's world of the top frame, whose
// answer is a map: {found: false, videos: the top frame's videos, advertisements included} or
// {found: true, t, d, paused, rate, volume, ended, serial} (seconds; d is -1 while the duration is
// unknown; serial changes when another element becomes the main video). Every number was checked
// twice in the page: where the report came from (a frame of the page, never the page itself), its
// token, its kind, finite numbers, the position within the duration, and at most
// kMaxReportsPerSecond reports of a frame a second. The program checks it a third time. No page
// script can reach the program: the program asks, the page never calls.
//
// Commands go down the same way: kPlayerCommand with a JSON object {op, value}, op one of
// "toggle", "play", "seekTo", "seekBy", "rate", "volumeBy"; the top frame acts on its own video
// or posts the command, with the token, to the frame whose video is the main one.
#pragma once

#include <QString>

namespace kestrel {

// The player script with the page's token in it (QWebEngineScript, at document creation, in
// the program's world, on every frame).
QString playerScript(const QString& token);

// A fresh token for a page: 128 bits from the system's generator, as hex.
QString newPlayerToken();

// Shorter videos are advertisements, never the episode.
inline constexpr double kAdvertSeconds = 40;
inline constexpr int kMaxReportsPerSecond = 20;

// Run in the top frame's program world; the answer is described above.
inline constexpr const char* kPlayerPoll =
    "typeof kestrelPlayer === 'object' ? kestrelPlayer.poll() : {found: false}";
// %1: the command as a JSON object.
inline constexpr const char* kPlayerCommand =
    "typeof kestrelPlayer === 'object' && kestrelPlayer.command(%1)";

}  // namespace kestrel
