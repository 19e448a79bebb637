// The parsing pages that play the portal's real clip, each the way one kind of parsing site's
// player does it, and the clips themselves. /play/NAME/?url=ADDRESS is such a page: the episode
// address in #playing, the line's name in #line, and the player below. /play/publisher/ lists
// the pages as play lines (?lines=plain,mse,... picks and orders them).
//
// Every page keeps a player of its own in the page's world, as real players do: Space pauses or
// plays, the arrows seek by 5 s, and every key it sees (but a modifier) is counted. What the page
// knows of its video is read by a test through window.videoState() in the page's world: a JSON text
// of {found, currentTime, duration, paused, playbackRate, volume, ended, keysSeen, src}, which for
// the framed page is the frame's own report, passed up every 200 ms. window.videoTimeline lists
// the main video's loadedmetadata, seeked, playing, timeupdate and ended events, for a bench:
// {type, at (milliseconds of the epoch), t (its position then)}.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

enum class PlayerKind {
    Plain,      // a <video> of the page's markup playing the MP4 file
    Mse,        // the page's script fetches the fragmented MP4 by ranges into a SourceBuffer
    Framed,     // the plain player inside an iframe from another origin (another host name)
    Shadow,     // the video is made 1.5 s after the load, inside an open shadow root
    Advert,     // the 15 s advertisement first; then it goes and the episode's video comes
    Several,    // a small muted preview playing beside the episode's large video
    NoVideo,    // a canvas drawn by script: no video element at all
    Forging,    // the plain player, and a script that forges reports and probes for others'
    Replacing,  // the plain player, its video element replaced by a new one every 200 ms
    // Sixteen small frames with a video each come first and go once they have been seen; then
    // the framed player's frame (window.framesSwapped is then true)
    ManyFrames,
};

struct PlayerPage {
    const char* name;  // in the address: /play/NAME/
    PlayerKind kind;
    const char* label;  // the line's name in the publisher's option
};

const std::vector<PlayerPage>& playerPages();
const PlayerPage* findPlayerPage(std::string_view name);

// The clips, by their name under /media/.
inline constexpr const char* kEpisodeClip = "episode.mp4";
inline constexpr const char* kFragmentedClip = "episode-fragmented.mp4";
inline constexpr const char* kAdvertClip = "advert.mp4";
inline constexpr double kEpisodeSeconds = 150;
inline constexpr double kAdvertSeconds = 15;

// The page for the episode address. otherOrigin is the portal's base under another host name,
// where the framed page puts its frame.
std::string playerPage(const PlayerPage& page, const std::string& otherOrigin,
                       std::string_view address, bool framed);
// The publisher's page with the named lines as options (every page when names is empty); false
// when a name is unknown.
bool playerPublisherPage(const std::string& base, const std::vector<std::string>& names,
                         std::string& out);
// The same base under another host name of the loopback interface: 127.0.0.1 and localhost
// trade places, so a page and its frame are of two origins.
std::string otherOriginOf(const std::string& base);

// The plain MP4 player's markup (no page around it), which the demo's parsing pages embed.
std::string episodeVideoMarkup();

}  // namespace kestrel
