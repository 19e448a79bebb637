#include "sample-portal/players.h"

#include "sample-portal/pages.h"

namespace kestrel {

namespace {

// The page's own player, in the page's world: its keys, its probe and, in a frame, its report to
// the page around it. mainVideo is the page's own idea of its episode's video.
constexpr const char* kOwnPlayer = R"JS(
window.keysSeen = 0;
document.addEventListener('keydown', function (e) {
  if (['Shift', 'Control', 'Alt', 'Meta'].indexOf(e.key) < 0) window.keysSeen++;
  var v = mainVideo();
  if (!v) return;
  if (e.key === ' ') { if (v.paused) v.play(); else v.pause(); }
  else if (e.key === 'ArrowLeft') v.currentTime = Math.max(0, v.currentTime - 5);
  else if (e.key === 'ArrowRight') v.currentTime = v.currentTime + 5;
  else return;
  e.preventDefault();
}, true);
function ownState() {
  var v = mainVideo();
  if (!v) return {found: false, keysSeen: window.keysSeen};
  return {found: true, currentTime: v.currentTime,
          duration: isFinite(v.duration) ? v.duration : -1, paused: v.paused,
          playbackRate: v.playbackRate, volume: v.volume, ended: v.ended,
          keysSeen: window.keysSeen, src: v.currentSrc};
}
window.videoState = function () { return JSON.stringify(ownState()); };
// When the page's videos did what, in milliseconds of the epoch, for a bench to read.
window.videoTimeline = [];
['loadedmetadata', 'seeked', 'playing', 'timeupdate', 'ended'].forEach(function (type) {
  document.addEventListener(type, function (e) {
    if (window.videoTimeline.length < 2000 && e.target === mainVideo())
      window.videoTimeline.push({type: type, at: performance.timeOrigin + performance.now(),
                                 t: e.target.currentTime});
  }, true);
});
if (window.parent !== window) {
  setInterval(function () { window.parent.postMessage({portalFrameState: ownState()}, '*'); }, 200);
}
)JS";

constexpr const char* kVideoStyle = "width:640px;height:360px;background:#000;display:block";

std::string videoElement(const char* id, const char* clip, const char* extra = "") {
    return std::string("<video id=\"") + id + "\" src=\"/media/" + clip +
           "\" autoplay playsinline style=\"" + kVideoStyle + "\"" + extra + "></video>\r\n";
}

std::string script(const std::string& body) { return "<script>\r\n" + body + "\r\n</script>\r\n"; }

std::string byId(const char* id) {
    return std::string("function mainVideo() { return document.getElementById('") + id +
           "'); }\r\n";
}

std::string plainPlayer() {
    return videoElement("video", kEpisodeClip) + script(byId("video") + kOwnPlayer);
}

std::string msePlayer() {
    return "<video id=\"video\" autoplay playsinline style=\"" + std::string(kVideoStyle) +
           "\"></video>\r\n" + script(byId("video") + kOwnPlayer + R"JS(
(function () {
  var v = document.getElementById('video'), ms = new MediaSource();
  v.src = URL.createObjectURL(ms);
  ms.addEventListener('sourceopen', function () {
    var sb = ms.addSourceBuffer('video/mp4; codecs="avc1.42E01E, mp4a.40.2"');
    var url = '/media/episode-fragmented.mp4', at = 0, size = -1, chunk = 262144;
    function next() {
      if (size >= 0 && at >= size) { ms.endOfStream(); return; }
      fetch(url, {headers: {Range: 'bytes=' + at + '-' + (at + chunk - 1)}}).then(function (r) {
        var range = r.headers.get('Content-Range');
        if (range) size = +range.split('/')[1];
        return r.arrayBuffer();
      }).then(function (bytes) {
        at += bytes.byteLength;
        if (size < 0) size = at;
        sb.appendBuffer(bytes);
      });
    }
    sb.addEventListener('updateend', next);
    next();
  });
  v.play().catch(function () {});
})();
)JS");
}

// The page around a framed player: no video of its own; what it knows of the video is the report
// of its frame #frame.
std::string aroundTheFrame() {
    return script(std::string("function mainVideo() { return null; }\r\n") + kOwnPlayer + R"JS(
var frameState = {found: false};
window.addEventListener('message', function (e) {
  var frame = document.getElementById('frame');
  if (e.data && e.data.portalFrameState && frame && e.source === frame.contentWindow)
    frameState = e.data.portalFrameState;
});
window.videoState = function () {
  var s = Object.assign({}, frameState);
  s.keysSeen = (s.keysSeen || 0) + window.keysSeen;
  s.framed = true;
  return JSON.stringify(s);
};
)JS");
}

std::string episodeFrameSource(const std::string& otherOrigin, std::string_view address) {
    return otherOrigin + "/play/plain/?framed=1&url=" + std::string(address);
}

std::string framedPlayer(const std::string& otherOrigin, std::string_view address) {
    return "<iframe id=\"frame\" src=\"" + htmlEscape(episodeFrameSource(otherOrigin, address)) +
           "\" width=\"660\" height=\"380\" frameborder=\"0\" allow=\"autoplay; fullscreen\" "
           "allowfullscreen></iframe>\r\n" +
           aroundTheFrame();
}

// Sixteen small frames of the page's own, each with a video not yet given its source, as players
// made ahead and ads in frames show; once all have loaded and had a second to be seen, they go,
// and the episode's player comes in a frame of its own (another origin).
std::string manyFramesPlayer(const std::string& otherOrigin, std::string_view address) {
    return "<div id=\"frames\"></div>\r\n" + aroundTheFrame() + script(R"JS(
(function () {
  var box = document.getElementById('frames'), loaded = 0, decoys = [];
  for (var i = 0; i < 16; i++) {
    var f = document.createElement('iframe');
    f.src = '/play/frames/?framed=1';
    f.setAttribute('style', 'width:40px;height:24px;border:0');
    f.addEventListener('load', function () { if (++loaded === decoys.length) setTimeout(swap, 1000); });
    decoys.push(f);
    box.appendChild(f);
  }
  function swap() {
    decoys.forEach(function (f) { f.remove(); });
    var e = document.createElement('iframe');
    e.id = 'frame';
    e.src = )JS" + jsString(episodeFrameSource(otherOrigin, address)) + R"JS(;
    e.width = 660;
    e.height = 380;
    e.setAttribute('frameborder', '0');
    e.allow = 'autoplay; fullscreen';
    e.allowFullscreen = true;
    box.appendChild(e);
    window.framesSwapped = true;
  }
})();
)JS");
}

// One of the small frames: a video without a source.
std::string frameWithoutSource() {
    return "<video id=\"video\" playsinline style=\"width:40px;height:24px\"></video>\r\n";
}

std::string shadowPlayer() {
    return "<div id=\"player\"></div>\r\n" + script(std::string(R"JS(
function mainVideo() {
  var root = document.getElementById('player').shadowRoot;
  return root ? root.querySelector('video') : null;
}
setTimeout(function () {
  var root = document.getElementById('player').attachShadow({mode: 'open'});
  root.innerHTML = '<video src="/media/episode.mp4" autoplay playsinline ' +
      'style="width:640px;height:360px;background:#000;display:block"></video>';
}, 1500);
)JS") + kOwnPlayer);
}

std::string advertPlayer() {
    return "<div id=\"player\">\r\n" + videoElement("advert", kAdvertClip) + "</div>\r\n" +
           script(byId("video") + kOwnPlayer + R"JS(
document.getElementById('advert').addEventListener('ended', function () {
  var ad = document.getElementById('advert'), v = document.createElement('video');
  v.id = 'video';
  v.src = '/media/episode.mp4';
  v.autoplay = true;
  v.setAttribute('style', ad.getAttribute('style'));
  ad.parentNode.replaceChild(v, ad);
});
)JS");
}

std::string severalPlayers() {
    // The preview comes first in the document and plays as long as the episode.
    return std::string("<video id=\"preview\" src=\"/media/") + kEpisodeClip +
           "\" autoplay muted loop playsinline style=\"width:160px;height:90px\"></video>\r\n" +
           videoElement("video", kEpisodeClip) + script(byId("video") + kOwnPlayer);
}

std::string canvasPlayer() {
    return "<canvas id=\"screen\" width=\"640\" height=\"360\"></canvas>\r\n" +
           script(std::string("function mainVideo() { return null; }\r\n") + kOwnPlayer + R"JS(
var c = document.getElementById('screen'), g = c.getContext('2d'), t0 = performance.now();
function frame(t) {
  var s = (t - t0) / 1000;
  g.fillStyle = '#123';
  g.fillRect(0, 0, c.width, c.height);
  g.fillStyle = '#fff';
  g.font = '28px monospace';
  g.fillText(s.toFixed(1) + ' s', 20 + (s * 60) % 300, 60);
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
)JS");
}

// Forges reports in every shape a player script could use, from the page and from a frame of its
// own, absurd numbers among them, thousands a second; and looks for any trace of another
// script: globals, functions of the prototypes that are no longer native, attributes and nodes
// it did not add, messages it did not send. What it finds is in window.probeFindings, after
// window.probeRuns looks, one a second.
std::string forgingPlayer() {
    return plainPlayer() +
           "<iframe id=\"forger\" srcdoc=\"&lt;script&gt;setInterval(function () {"
           "for (var i = 0; i &lt; 40; i++) parent.postMessage({k: 'kestrel-player', token: "
           "'forged' + i, kind: 'video', t: 1e308 * i, d: -5, paused: false, rate: 99, "
           "area: 1e9, playing: true, ended: true}, '*');}, 10);&lt;/script&gt;\" "
           "style=\"width:1px;height:1px;border:0\"></iframe>\r\n" +
           script(R"JS(
var probeFindings = [];
window.probeFindings = probeFindings;
window.probeRuns = 0;
var ownNames = null;
window.addEventListener('message', function (e) {
  if (e.source !== window && !(e.data && e.data.token && /^forged/.test(e.data.token)))
    probeFindings.push('message ' + JSON.stringify(e.data).slice(0, 80));
}, true);
function probe() {
  Object.getOwnPropertyNames(window).forEach(function (n) {
    if (!(n in ownNames)) probeFindings.push('global ' + n);
  });
  [HTMLMediaElement.prototype, HTMLVideoElement.prototype, HTMLElement.prototype,
   Element.prototype, Node.prototype, EventTarget.prototype, Document.prototype,
   MessagePort.prototype, Function.prototype].forEach(function (proto) {
    Object.getOwnPropertyNames(proto).forEach(function (n) {
      var d = Object.getOwnPropertyDescriptor(proto, n);
      [d.value, d.get, d.set].forEach(function (f) {
        if (typeof f === 'function' &&
            !/\[native code\]/.test(Function.prototype.toString.call(f)))
          probeFindings.push('changed ' + n);
      });
    });
  });
  if (Object.keys(document.documentElement.dataset).length) probeFindings.push('dataset');
  window.probeRuns++;
}
window.addEventListener('load', function () {
  // Everything the page itself defines is there by now; what comes later is someone else's.
  ownNames = Object.create(null);
  Object.getOwnPropertyNames(window).forEach(function (n) { ownNames[n] = true; });
  new MutationObserver(function (records) {
    records.forEach(function (r) {
      if (r.type === 'attributes') probeFindings.push('attribute ' + r.attributeName);
      else if (r.addedNodes.length) probeFindings.push('nodes added to ' + r.target.nodeName);
    });
  }).observe(document.documentElement, {attributes: true, childList: true, subtree: true});
  setInterval(probe, 1000);
});
var sent = 0;
setInterval(function () {
  for (var i = 0; i < 40; i++, sent++) {
    window.postMessage({k: 'kestrel-player', token: 'forged' + sent, kind: 'video',
                        t: NaN, d: Infinity, paused: true, rate: -1, ended: true}, '*');
  }
}, 10);
)JS");
}

std::string replacingPlayer() {
    return "<div id=\"player\">\r\n" + videoElement("video", kEpisodeClip) + "</div>\r\n" +
           script(byId("video") + kOwnPlayer + R"JS(
window.replaced = 0;
setInterval(function () {
  var old = document.getElementById('video'), v = document.createElement('video');
  v.id = 'video';
  v.autoplay = true;
  v.setAttribute('style', old.getAttribute('style'));
  v.src = '/media/episode.mp4#t=' + old.currentTime.toFixed(1);
  old.parentNode.replaceChild(v, old);
  old.removeAttribute('src');
  old.load();
  window.replaced++;
}, 300);
)JS");
}

}  // namespace

const std::vector<PlayerPage>& playerPages() {
    static const std::vector<PlayerPage> pages = {
        {"plain", PlayerKind::Plain, "直链线路"},
        {"mse", PlayerKind::Mse, "分片线路"},
        {"framed", PlayerKind::Framed, "框架线路"},
        {"shadow", PlayerKind::Shadow, "影子线路"},
        {"advert", PlayerKind::Advert, "广告线路"},
        {"several", PlayerKind::Several, "多视频线路"},
        {"none", PlayerKind::NoVideo, "画布线路"},
        {"forging", PlayerKind::Forging, "伪造线路"},
        {"replacing", PlayerKind::Replacing, "换片线路"},
        {"frames", PlayerKind::ManyFrames, "多框架线路"},
    };
    return pages;
}

const PlayerPage* findPlayerPage(std::string_view name) {
    for (const auto& page : playerPages()) {
        if (name == page.name) return &page;
    }
    return nullptr;
}

std::string otherOriginOf(const std::string& base) {
    const std::string a = "//127.0.0.1:", b = "//localhost:";
    std::string out = base;
    if (size_t at = out.find(a); at != std::string::npos) return out.replace(at, a.size(), b);
    if (size_t at = out.find(b); at != std::string::npos) return out.replace(at, b.size(), a);
    return out;
}

std::string episodeVideoMarkup() { return plainPlayer(); }

std::string playerPage(const PlayerPage& page, const std::string& otherOrigin,
                       std::string_view address, bool framed) {
    std::string s = "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>" +
                    std::string(page.label) + "</title>\r\n";
    s += "<style>body{margin:0;background:#111;color:#eee;font-family:sans-serif}"
         "h1{font-size:14px;margin:4px}p{margin:4px}</style>\r\n</head>\r\n<body>\r\n";
    if (!framed) {
        s += "<h1 id=\"playing\">" + htmlEscape(address) + "</h1>\r\n";
        s += "<p id=\"line\">" + std::string(page.label) + "</p>\r\n";
    }
    switch (page.kind) {
        case PlayerKind::Plain:
            s += plainPlayer();
            break;
        case PlayerKind::Mse:
            s += msePlayer();
            break;
        case PlayerKind::Framed:
            s += framedPlayer(otherOrigin, address);
            break;
        case PlayerKind::Shadow:
            s += shadowPlayer();
            break;
        case PlayerKind::Advert:
            s += advertPlayer();
            break;
        case PlayerKind::Several:
            s += severalPlayers();
            break;
        case PlayerKind::NoVideo:
            s += canvasPlayer();
            break;
        case PlayerKind::Forging:
            s += forgingPlayer();
            break;
        case PlayerKind::Replacing:
            s += replacingPlayer();
            break;
        case PlayerKind::ManyFrames:
            s += framed ? frameWithoutSource() : manyFramesPlayer(otherOrigin, address);
            break;
    }
    return s + "</body>\r\n</html>\r\n";
}

bool playerPublisherPage(const std::string& base, const std::vector<std::string>& names,
                         std::string& out) {
    std::string options;
    auto add = [&](const PlayerPage& page) {
        options += "<option value=\"" + base + "/play/" + page.name + "/?url=\">" + page.label +
                   "</option>\r\n";
    };
    if (names.empty()) {
        for (const auto& page : playerPages()) add(page);
    }
    for (const auto& name : names) {
        const PlayerPage* page = findPlayerPage(name);
        if (page == nullptr) return false;
        add(*page);
    }
    out = optionPage("真实视频线路", "<meta charset=\"utf-8\">", options);
    return true;
}

}  // namespace kestrel
