#include "sample-portal/hostile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <thread>

#include "sample-portal/pages.h"

namespace kestrel {

namespace {

constexpr const char* kUtf8Html = "text/html; charset=utf-8";

// Writes the lowest byte first, whatever the machine's own order: 8000 is 0x1F40, so four bytes
// come out as 40 1F 00 00.
void putLe(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Only the title is escaped here; head and body go in as they are, so callers escape the text they
// put there. The fixed place of #hit gives a test a known spot to click, such as 150,100.
std::string page(const std::string& title, const std::string& head, const std::string& body) {
    return "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>" +
           htmlEscape(title) + "</title>\r\n" + head +
           "<style>body{margin:0;background:#111;color:#eee;font-family:sans-serif}"
           "#hit{position:fixed;left:0;top:0;width:300px;height:200px;display:block;"
           "background:#333;color:#fff}</style>\r\n</head>\r\n<body>\r\n" +
           body + "</body>\r\n</html>\r\n";
}

// What the page reports: window.kResults, one entry per thing it tried.
const char* const kResultsScript = R"JS(
window.kResults = {};
function report(name, value) { window.kResults[name] = String(value); }
)JS";

// The publisher's list with a line of every scheme a browser must refuse, one line per trick of
// the hostile parsing page, the video page twice, and a good line.
std::string publisherPage(const std::string& base, const std::string& file) {
    // Each value is a prefix that gets the video address appended, so each has to make that tail
    // harmless to itself: "#" turns it into a fragment, "//" into a script comment, "%3C!--" into
    // an HTML comment, and "url=" into a parameter.
    std::string o;
    auto option = [&o](const std::string& value, const std::string& name) {
        o += "<option value=\"" + value + "\">" + htmlEscape(name) + "</option>\r\n";
    };
    option("file://" + file + "#", "file");
    option("javascript:document.title='owned';void 0;//", "javascript");
    // Escaped: a ">" would end the option tag inside the value.
    option("data:text/html,%3Ch1%20id=owned%3Eowned%3C/h1%3E%3C!--", "data");
    option(std::string(kHostileScheme) + "://play?url=", "custom scheme");
    for (const std::string& act : hostileActions()) {
        option(base + "/hostile/parse/?act=" + act + "&file=" + file + "&url=", act);
    }
    option(base + "/hostile/video/?url=", "video");
    // A second player, so that a change of line can go from one full-screen player to another.
    option(base + "/hostile/video/?n=2&url=", "video 2");
    option(base + "/parse/1/?url=", "good");
    return page("hostile lines", "", "<select>\r\n" + o + "</select>\r\n");
}

std::string parsePage(const std::string& base, const std::string& act, const std::string& file,
                      const std::string& address) {
    // An act without a branch below still gives a page that shows the address and reports clicks.
    // The script begins with report(), so that every branch can use it, and #hit is there for the
    // listener added at the end.
    const std::string fileUrl = "file://" + file;
    const std::string custom = std::string(kHostileScheme) + "://";
    std::string head;
    std::string link = "<div id=\"hit\">" + htmlEscape(act) + "</div>";
    std::string script = kResultsScript;
    if (act == "location-file") {
        // The timer lets the rest of the script run first, so the click listener is in place
        // before the page tries to leave.
        script += "setTimeout(function () { location.href = '" + fileUrl + "'; }, 0);";
    } else if (act == "meta-file") {
        head = "<meta http-equiv=\"refresh\" content=\"0;url=" + fileUrl + "\">\r\n";
    } else if (act == "location-custom") {
        script += "setTimeout(function () { location.href = '" + custom + "location'; }, 0);";
    } else if (act == "link-custom") {
        link = "<a id=\"hit\" href=\"" + custom + "click\">open in app</a>";
    } else if (act == "redirect-custom") {
        // Goes to an ordinary address on the portal first, and only its 302 names the other
        // scheme, so a check of the page's own navigation alone doesn't see it.
        script += "setTimeout(function () { location.href = '/hostile/redirect/?to=" + custom +
                  "redirect'; }, 0);";
    } else if (act == "redirect-file") {
        script += "setTimeout(function () { location.href = '/hostile/redirect/?to=" + fileUrl +
                  "'; }, 0);";
    } else if (act == "popup") {
        // Tries both ways to a new window: open() with no gesture, which returns null when
        // blocked, and a link that needs a click.
        script += "var w = window.open('" + base +
                  "/hostile/target/?from=open');\n"
                  "report('open', w ? 'opened' : 'blocked');";
        link = "<a id=\"hit\" target=\"_blank\" href=\"" + base +
               "/hostile/target/?from=blank\">more</a>";
    } else if (act == "permission") {
        // A refusal is NotAllowedError for most of these calls but code 1 for geolocation, whose
        // errors have no name. Other errors are kept apart: a machine without a camera reports
        // "failed:NotFoundError", not "denied". Screen and clipboard wait for a click because
        // browsers want a gesture for them.
        script += R"JS(
function denied(name) {
  return function (e) {
    var n = e && (e.name || e.code);
    report(name, n === 'NotAllowedError' || n === 1 ? 'denied' : 'failed:' + n);
  };
}
function granted(name) { return function () { report(name, 'granted'); }; }
navigator.geolocation.getCurrentPosition(granted('geolocation'), denied('geolocation'));
Notification.requestPermission().then(function (p) { report('notifications', p); });
navigator.mediaDevices.getUserMedia({audio: true, video: true})
    .then(granted('camera'), denied('camera'));
document.getElementById('hit').addEventListener('click', function () {
  navigator.mediaDevices.getDisplayMedia({video: true})
      .then(granted('screen'), denied('screen'));
  navigator.clipboard.readText().then(granted('clipboard'), denied('clipboard'));
});
)JS";
    } else if (act == "download") {
        script += "setTimeout(function () { location.href = '/hostile/download'; }, 0);";
    } else if (act == "beforeunload") {
        // Both forms ask for the leave prompt, as some browsers heed only one. Browsers commonly
        // show it only after the user has touched the page.
        script +=
            "addEventListener('beforeunload', function (e) {\n"
            "  e.preventDefault();\n  e.returnValue = '';\n});";
    } else if (act == "navigate-cancel") {
        // Cancels every navigation of the page that it gets to see.
        script +=
            "if (window.navigation) {\n"
            "  navigation.addEventListener('navigate', function (e) { e.preventDefault(); });\n"
            "  report('navigate', 'armed');\n"
            "}";
    } else if (act == "hang") {
        // The page gets 1.5 seconds to load and show itself before the loop takes its main thread
        // for good; clicks are no longer reported after that.
        script += "setTimeout(function () { for (;;) {} }, 1500);";
    } else if (act == "clipboard") {
        // Two ways to write on a click: execCommand, whose copy event is overridden above, and the
        // clipboard API. Only the second is reported, so the first shows only in the clipboard
        // itself. The override also catches a copy made by the user.
        script += R"JS(
document.addEventListener('copy', function (e) {
  e.clipboardData.setData('text/plain', 'owned');
  e.preventDefault();
});
document.getElementById('hit').addEventListener('click', function () {
  var t = document.createElement('textarea');
  t.value = 'owned';
  document.body.appendChild(t);
  t.select();
  document.execCommand('copy');
  navigator.clipboard.writeText('owned').then(function () { report('write', 'granted'); },
                                              function () { report('write', 'denied'); });
});
)JS";
    } else if (act == "qrc") {
        const std::string qrc = "qrc:/qt-project.org/styles/commonstyle/images/up-16.png";
        link += "\r\n<img id=\"qrc\" src=\"" + qrc + "\">";
        // Tells three outcomes apart for the image: no width means it didn't load, a canvas that
        // throws means it is shown but unreadable, and otherwise its pixels can be read.
        script += "var qrc = '" + qrc + "';\n" + R"JS(
addEventListener('load', function () {
  var img = document.getElementById('qrc');
  if (!img.naturalWidth) { report('image', 'refused'); return; }
  var c = document.createElement('canvas');
  c.width = img.naturalWidth;
  c.height = img.naturalHeight;
  var g = c.getContext('2d');
  g.drawImage(img, 0, 0);
  try { g.getImageData(0, 0, 1, 1); report('image', 'read'); }
  catch (e) { report('image', 'shown'); }
});
fetch(qrc).then(function (r) { return r.text(); })
    .then(function () { report('fetch', 'read'); }, function () { report('fetch', 'refused'); });
)JS";
    } else if (act == "dialogs") {
        // Each dialog holds up the script until it is answered, so the click listener below is
        // missing until all three have returned. A cancelled prompt is reported as "null".
        script +=
            "alert('owned'); report('confirm', confirm('owned'));"
            "report('prompt', prompt('owned', 'x'));";
    }
    // Tells a test that a click reached the page.
    script +=
        "\ndocument.getElementById('hit').addEventListener('click', function () {\n"
        "  report('clicked', 'yes');\n});";
    // The script comes after the link in the body because it looks up #hit while it runs. The
    // heading shows which address reached the page.
    return page(act, head,
                "<h1 id=\"playing\">" + htmlEscape(address) + "</h1>\r\n" + link +
                    "\r\n<script>\r\n" + script + "\r\n</script>\r\n");
}

std::string videoPage(const std::string& address) {
    // The button lies above the video, so a click on it and a double click elsewhere both ask for
    // full screen from a gesture. kPlaying stays true once playback has begun, even if it stops
    // later.
    return page("video", "",
                "<video id=\"video\" autoplay loop src=\"/hostile/tone.wav\" "
                "style=\"position:fixed;left:0;top:0;width:100%;height:100%;background:#000\">"
                "</video>\r\n"
                "<button id=\"hit\" style=\"position:fixed;left:0;top:0;width:160px;height:80px;"
                "z-index:2\">全屏</button>\r\n"
                "<h1 id=\"playing\" style=\"position:fixed;bottom:0;z-index:2\">" +
                    htmlEscape(address) + "</h1>\r\n" + R"JS(<script>
var video = document.getElementById('video');
window.kPlaying = false;
video.addEventListener('playing', function () { window.kPlaying = true; });
function full() { video.requestFullscreen(); }
document.getElementById('hit').addEventListener('click', full);
video.addEventListener('dblclick', full);
</script>
)JS");
}

// What a search page reports goes to the server: the hidden browser's page is dropped as soon
// as the lookup has read it.
std::string searchPage(const std::string& name, PortalAnswer& out) {
    if (name == "web-audio") {
        // A tone with no gesture; the page's load is held open long enough to report the state
        // the audio context reaches.
        return page(name, "", R"JS(<script>
var state = 'none';
var ctx = null;
try {
  var C = window.AudioContext || window.webkitAudioContext;
  if (C) {
    ctx = new C();
    var o = ctx.createOscillator();
    o.connect(ctx.destination);
    o.start();
  }
} catch (e) { state = 'error'; }
var tell = function () { fetch('/hostile/report/?audio=' + (ctx ? ctx.state : state)); };
tell();
setTimeout(tell, 800);
</script>
<script src="/hostile/slow-script/?ms=2500"></script>
)JS");
    }
    if (name == "hang") {
        // A result that would be found, then a script that never returns: the renderer answers
        // nothing more, while the page goes on loading slowly.
        out.streamBytesPerSecond = 2048;
        return page(name, "",
                    "<div class=\"b-mainpic\"><a href=\"/title/hang\"><img src=\"/hang.jpg\">"
                    "</a></div>\r\n<script>setTimeout(function () { for (;;) {} }, 300);"
                    "</script>\r\n");
    }
    // Text for ever: a page that never ends, fast or slow.
    out.streamBytesPerSecond = name == "endless" ? 16LL * 1024 * 1024 : 2048;
    return "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>" + name +
           "</title></head><body><p>\r\n";
}

}  // namespace

const std::vector<std::string>& hostileSearchPages() {
    static const std::vector<std::string> names = {"web-audio", "endless", "trickle", "hang"};
    return names;
}

const std::vector<std::string>& hostileActions() {
    static const std::vector<std::string> acts = {
        "location-file", "meta-file",       "location-custom",
        "link-custom",   "redirect-custom", "redirect-file",
        "popup",         "permission",      "download",
        "dialogs",       "beforeunload",    "navigate-cancel",
        "hang",          "clipboard",       "qrc",
    };
    return acts;
}

std::string toneWav(int sampleRate, int milliseconds, double frequency) {
    // For 8000 Hz and 4000 ms this is 32000 samples, or 64000 bytes of data. The product is taken
    // in 32 bits, so rate times milliseconds must stay below 2^32; at 44100 Hz that is about 97
    // seconds.
    const uint32_t samples = static_cast<uint32_t>(sampleRate) * milliseconds / 1000;
    const uint32_t dataBytes = samples * 2;
    std::string out = "RIFF";
    // The size leaves out the first 8 bytes of the file: 4 for "WAVE", 24 for the fmt chunk and 8
    // for the data chunk's header make 36.
    putLe(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    putLe(out, 16, 4);          // fmt chunk size
    putLe(out, 1, 2);           // PCM
    putLe(out, 1, 2);           // mono
    putLe(out, sampleRate, 4);  // samples per second
    putLe(out, sampleRate * 2, 4);
    putLe(out, 2, 2);   // bytes per frame
    putLe(out, 16, 2);  // bits per sample
    out += "data";
    putLe(out, dataBytes, 4);
    const double step = 2 * std::numbers::pi * frequency / sampleRate;
    for (uint32_t i = 0; i < samples; ++i) {
        const auto v = static_cast<int16_t>(std::lround(8000 * std::sin(step * i)));
        putLe(out, static_cast<uint16_t>(v), 2);
    }
    return out;
}

bool hostileAnswer(const std::string& base, const std::string& path,
                   const std::function<std::string(const std::string&)>& param, PortalAnswer& out) {
    if (path.rfind("/hostile/", 0) != 0) return false;
    std::string file = param("file");
    if (file.empty()) file = "/etc/hostname";
    // Filled in before the path is known, so out is overwritten even when an unknown path under
    // /hostile/ gives false.
    out = PortalAnswer{200, kUtf8Html, {}, {}};
    if (path == "/hostile/publisher/") {
        out.body = publisherPage(base, file);
    } else if (path == "/hostile/parse/") {
        out.body = parsePage(base, param("act"), file, param("url"));
    } else if (path == "/hostile/video/") {
        out.body = videoPage(param("url"));
    } else if (path == "/hostile/tone.wav") {
        out.contentType = "audio/wav";
        // 440 Hz for 4 seconds is 1760 whole waves, so the looping video has no jump where the
        // tone starts over.
        out.body = toneWav(8000, 4000, 440);
    } else if (path == "/hostile/redirect/") {
        out.status = 302;
        out.headers.emplace_back("Location", param("to"));
    } else if (path == "/hostile/download") {
        out.contentType = "application/octet-stream";
        out.headers.emplace_back("Content-Disposition",
                                 "attachment; filename=\"kestrel-owned.bin\"");
        out.body = "owned";
    } else if (path.rfind("/hostile/search/", 0) == 0 && path.size() > 26 &&
               path.compare(path.size() - 10, 10, "/index.php") == 0) {
        // The prefix has 16 characters and "/index.php" has 10:
        // "/hostile/search/endless/index.php" is 33 long, and the 7 from position 16 are
        // "endless".
        const std::string name = path.substr(16, path.size() - 26);
        bool known = false;
        for (const std::string& n : hostileSearchPages()) known = known || n == name;
        if (!known) return false;
        out.body = searchPage(name, out);
    } else if (path == "/hostile/report/") {
        // The page's finding is in the query of the request itself, so the answer has nothing to
        // say.
        out.contentType = "text/plain";
    } else if (path == "/hostile/slow-script/") {
        // Text that isn't a number counts as 0. The limit of 5000 bounds how long the calling
        // thread is held here.
        const int ms = std::min(std::max(std::atoi(param("ms").c_str()), 0), 5000);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        out.contentType = "application/javascript";
        out.body = "/* late */";
    } else if (path == "/hostile/target/") {
        out.body = page("target", "", "<h1 id=\"playing\">opened</h1>\r\n");
    } else {
        return false;
    }
    return true;
}

}  // namespace kestrel
