/*
 * Builds a test page crowded with advertisements and runs the separate HTTP server that supplies
 * them. heavyPageAnswer fills in the portal's own pages, whose advertisement addresses start with
 * adBase; AdHost answers those paths through adAnswer on 127.0.0.2. AdHost runs its server on a
 * thread of its own, from start() to stop(). Requests are logged and body bytes counted under one
 * mutex, so a caller can read both while the server runs.
 */
#include "sample-portal/ad_pages.h"

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace kestrel {

namespace {

// A 1 x 1 GIF, padded after its trailer to the size of a real banner: decoders stop at the
// trailer, and the bytes still cross the wire.
std::string bannerGif(size_t bytes) {
    static const unsigned char kGif[] = {
        0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xff, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
    std::string out(reinterpret_cast<const char*>(kGif), sizeof kGif);
    // The size never drops below the GIF itself, which is 43 bytes: asking for 43 adds no padding,
    // and asking for less still gives a whole image.
    out.resize(std::max(bytes, out.size()), '\0');
    return out;
}

// Appends whole comments until the text has at least the wanted size, so the result can run over
// by up to one comment less a byte. The comment must not be empty, or the loop would never end.
std::string padded(std::string text, size_t bytes, const char* comment) {
    while (text.size() < bytes) text += comment;
    return text;
}

// Fills out for a known advertisement path. On false out is untouched, and the caller answers 404.
bool adAnswer(const std::string& path, PortalAnswer& out) {
    if (path == AdPaths::banner || path == AdPaths::allowed) {
        out.contentType = "image/gif";
        out.body = bannerGif(40 * 1024);
    } else if (path == AdPaths::overlay) {
        out.contentType = "text/html; charset=utf-8";
        out.body = padded(
            "<!DOCTYPE html><html><body style=\"margin:0;background:#c00;color:#fff\">"
            "<h1>立即下载 领取大奖</h1><img src=\"/banner/overlay-inner.gif\"></body></html>\n",
            20 * 1024, "<!-- advertisement -->\n");
    } else if (path == "/banner/overlay-inner.gif") {
        out.contentType = "image/gif";
        out.body = bannerGif(10 * 1024);
    } else if (path == AdPaths::tracker) {
        out.contentType = "application/javascript";
        out.body = padded("window.kTracked = true;\nnew Image().src = '/track/pixel.gif?e=view';\n",
                          30 * 1024, "// tracking\n");
    } else if (path == "/track/pixel.gif") {
        out.contentType = "image/gif";
        out.body = bannerGif(43);
    } else if (path == AdPaths::video) {
        out.contentType = "audio/wav";
        out.body = toneWav(8000, 3000, 880);
    } else {
        return false;
    }
    return true;
}

// The option's value ends in "?url=", so a player can append the address of an episode to it as it
// stands.
std::string publisherPage(const std::string& base) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>线路</title></head><body>"
           "<select><option value=\"" +
           base + "/heavy/parse/?url=\">广告线路</option></select></body></html>\n";
}

// The episode plays in the page's own player (a tone, from the portal); everything around it is
// an advertisement from adBase.
std::string heavyPage(const std::string& adBase) {
    // The advertisement addresses are absolute and lead to adBase, while the episode's tone is a
    // bare path and so loads from the page's own host. That difference in host is what makes the
    // advertisements third-party. The raw string is broken off wherever adBase and a path go in.
    return R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>广告线路</title>
<script src=")" +
           adBase + AdPaths::tracker + R"("></script>
<style>body{margin:0;background:#111;color:#eee;font-family:sans-serif}
#stage{position:relative;width:640px;height:360px}
#overlay{position:absolute;left:0;top:0;width:640px;height:360px;border:0}
.portal-sponsor{width:640px;height:120px;background:#ffd700;color:#000}</style>
</head><body>
<img id="banner" src=")" +
           adBase + AdPaths::banner + R"(" width="728" height="90" alt="">
<div id="stage">
<video id="advert" autoplay src=")" +
           adBase + AdPaths::video + R"("></video>
<video id="video" autoplay loop src="/hostile/tone.wav" width="640" height="360"></video>
<iframe id="overlay" src=")" +
           adBase + AdPaths::overlay + R"("></iframe>
</div>
<div id="sponsor" class="portal-sponsor">赞助商 广告位招租</div>
<img id="partner" src=")" +
           adBase + AdPaths::allowed + R"(" width="300" height="50" alt="">
<p id="after">正片</p>
<script>
var video = document.getElementById('video');
video.addEventListener('playing', function () {
  window.kPlaying = true;
  window.kPlayingAt = performance.now();
});
</script>
</body></html>
)";
}

}  // namespace

bool heavyPageAnswer(const std::string& base, const std::string& adBase, const std::string& path,
                     PortalAnswer& out) {
    // Set before the path is checked, so out is changed even when the answer is false.
    out.contentType = "text/html; charset=utf-8";
    if (path == "/heavy/publisher/") {
        out.body = publisherPage(base);
    } else if (path == "/heavy/parse/") {
        out.body = heavyPage(adBase);
    } else {
        return false;
    }
    return true;
}

// The server's worker threads write log and bytes while callers read them, so both need logMutex.
// server, thread and port have no lock: start() and stop() must not run at the same time as each
// other or as baseUrl().
struct AdHost::Impl {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = -1;
    mutable std::mutex logMutex;
    std::vector<LoggedRequest> log;
    long long bytes = 0;  // under logMutex
};

AdHost::AdHost() : impl_(std::make_unique<Impl>()) {}

// Destroying a std::thread that is still joinable ends the process, so the server is stopped and
// its thread joined first.
AdHost::~AdHost() { stop(); }

bool AdHost::start(int port) {
    Impl& d = *impl_;
    // A second start keeps the running server and its port, whatever port is asked for.
    if (d.server) return true;
    d.server = std::make_unique<httplib::Server>();
    // One request a connection: a browser's idle connection would otherwise hold stop() up for
    // the server's keep-alive time.
    d.server->set_keep_alive_max_count(1);
    // The pattern takes every GET path, so requests for unknown paths are logged too. d is held by
    // reference, which holds good because stop() joins the server's thread before Impl goes.
    d.server->Get(".*", [&d](const httplib::Request& req, httplib::Response& res) {
        LoggedRequest r;
        r.method = req.method;
        // target carries the query string, which path lacks.
        r.target = req.target.empty() ? req.path : req.target;
        for (const auto& [name, value] : req.headers) r.headers.emplace_back(name, value);
        {
            std::lock_guard lock(d.logMutex);
            d.log.push_back(std::move(r));
        }
        PortalAnswer a;
        if (!adAnswer(req.path, a)) {
            res.status = 404;
            return;
        }
        res.status = a.status;
        {
            std::lock_guard lock(d.logMutex);
            // Counts bodies only, without headers, when the answer is made and not when it has
            // been sent; a 404 adds nothing.
            d.bytes += static_cast<long long>(a.body.size());
        }
        res.set_content(a.body, a.contentType);
    });
    // Binding happens here and not on the thread, so that a port in use makes start() return false
    // and a free port's number is known on return. bind_to_port only tells success, hence the
    // choice between port and -1.
    d.port = port > 0 ? (d.server->bind_to_port("127.0.0.2", port) ? port : -1)
                      : d.server->bind_to_any_port("127.0.0.2");
    if (d.port <= 0) {
        // With the server gone, a later start() tries afresh instead of taking this one as
        // running.
        d.server.reset();
        d.port = -1;
        return false;
    }
    d.thread = std::thread([&d] { d.server->listen_after_bind(); });
    // Waits up to 5 s (500 times 10 ms) for the thread to enter its loop: the library ignores a
    // stop() that comes before the server runs, and the join would then wait without end.
    for (int i = 0; i < 500 && !d.server->is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void AdHost::stop() {
    Impl& d = *impl_;
    if (!d.server) return;
    // The order matters: stop() makes listen_after_bind() return, the join waits for that, and
    // only then may the server the thread was using be destroyed. The log and the byte count stay
    // readable afterwards.
    d.server->stop();
    if (d.thread.joinable()) d.thread.join();
    d.server.reset();
    d.port = -1;
}

std::string AdHost::baseUrl() const {
    return impl_->port > 0 ? "http://127.0.0.2:" + std::to_string(impl_->port) : std::string();
}

std::vector<LoggedRequest> AdHost::requestLog() const {
    // The log is copied under the lock, so the caller's list stays fixed while new requests come
    // in.
    std::lock_guard lock(impl_->logMutex);
    return impl_->log;
}

void AdHost::clearRequestLog() {
    // Both are cleared under one lock, so no reader sees an empty log beside an old byte count.
    std::lock_guard lock(impl_->logMutex);
    impl_->log.clear();
    impl_->bytes = 0;
}

long long AdHost::bodyBytes() const {
    std::lock_guard lock(impl_->logMutex);
    return impl_->bytes;
}

}  // namespace kestrel
