// Pages that attack the program's browsers, and a parsing page with a real video. The hostile
// publisher page lists play lines of schemes no browser should load and lines to parsing pages
// that each try one trick on the page's side; the video page plays a tone by itself and asks for
// full screen from its own button. The hostile search pages, /hostile/search/NAME/index.php,
// serve as the portal's search page: one starts Web Audio, two stream text for ever.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kestrel {

struct PortalAnswer {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Above 0: after the body, text follows for ever at this many bytes per second.
    long long streamBytesPerSecond = 0;
};

// The tricks of /hostile/parse/?act=NAME, in the order the hostile publisher page lists them.
const std::vector<std::string>& hostileActions();
// The hostile search pages, as the NAME of /hostile/search/NAME/index.php.
const std::vector<std::string>& hostileSearchPages();
// The custom scheme the hostile pages hand around.
inline constexpr const char* kHostileScheme = "kestrel-test";

// Answers paths under /hostile/; false for any other path. param reads a query parameter
// (decoded, empty when absent). The file the pages reach for is the "file" parameter, or
// /etc/hostname. The pages report what they saw to /hostile/report/?NAME=VALUE.
bool hostileAnswer(const std::string& base, const std::string& path,
                   const std::function<std::string(const std::string&)>& param, PortalAnswer& out);

// A WAV file (16-bit mono PCM) of a sine tone.
std::string toneWav(int sampleRate, int milliseconds, double frequency);

}  // namespace kestrel
