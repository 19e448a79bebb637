// A parsing page thick with advertisements, as such pages are: a banner image, an overlay frame
// over the player, a tracker script, an advertisement video before the episode, a sponsor box
// that only element hiding removes, and one banner an exception filter lets through. The
// advertisements come from a host of their own (AdHost, on another loopback address), so they
// are third-party to the page, and AdHost logs every request it gets.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sample-portal/hostile.h"
#include "sample-portal/portal.h"

namespace kestrel {

// The host that serves the advertisements: 127.0.0.2 on a port of its own.
class AdHost {
  public:
    AdHost();
    ~AdHost();
    AdHost(const AdHost&) = delete;
    AdHost& operator=(const AdHost&) = delete;
    // Listens on 127.0.0.2 (port 0: a free one); false when it cannot.
    bool start(int port = 0);
    void stop();
    // "http://127.0.0.2:PORT"; empty when not running.
    std::string baseUrl() const;
    std::vector<LoggedRequest> requestLog() const;
    void clearRequestLog();
    // The bytes of the bodies served since the log was last cleared.
    long long bodyBytes() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

// The paths the page asks AdHost for, one for each kind of advertisement.
struct AdPaths {
    static constexpr const char* banner = "/banner/leaderboard-728x90.gif";
    static constexpr const char* allowed = "/banner/allowed-partner.gif";
    static constexpr const char* overlay = "/frame/overlay.html";
    static constexpr const char* tracker = "/track/beacon.js";
    static constexpr const char* video = "/media/preroll.wav";
};

// Answers the /heavy/ pages of the portal: /heavy/publisher/ lists the page as a play line, and
// /heavy/parse/?url=ADDRESS is the page, its advertisements on adBase. False for other paths.
bool heavyPageAnswer(const std::string& base, const std::string& adBase, const std::string& path,
                     PortalAnswer& out);

}  // namespace kestrel
