/*
 * Builds the JavaScript that one player page runs in all its frames, and the random token that
 * ties those frames together. A frame below the top posts a description of its main video to the
 * top window every 500 ms and carries out the commands sent back to it. The top frame stores the
 * newest valid report of each such frame, drops from the choice those older than 1500 ms, and
 * offers poll and command on a frozen kestrelPlayer object. Both calls choose the main video
 * afresh through pageMain, so a command needs no poll before it and goes to the video that is
 * chosen at that moment.
 */
#include "engine/player_script.h"

#include <QRandomGenerator>

namespace kestrel {

namespace {

// @TOKEN@, @ADVERT@ and @RATE@ are put in by playerScript. Nothing here touches the page's
// document beyond reading it and setting the main video's own properties: no attribute, node,
// global of the page's world or listener the page could see.
constexpr const char* kSource = R"JS((function () {
  'use strict';
  var TOKEN = '@TOKEN@', TAG = 'kestrel-player', ADVERT = @ADVERT@, RATE = @RATE@;
  // A document walked for videos and shadow roots stops after this many elements.
  var MAX_ELEMENTS = 20000, MAX_FRAMES = 16, TICK = 500, STALE = 1500;
  var isTop = window.top === window;
  // A shadow root given to an element later, and what is put into it, make no mutation the
  // observers see: the frame looks again every RESCAN as well.
  var RESCAN = 2000;
  var videos = [], dirty = true, lastScan = 0, observed = new WeakSet(), serials = new WeakMap(),
      nextSerial = 1;

  var observer = new MutationObserver(function () { dirty = true; });
  function watch(root) {
    if (observed.has(root)) return;
    observed.add(root);
    observer.observe(root, {childList: true, subtree: true});
  }
  watch(document);

  // Every video of the document and of its open shadow roots, at most MAX_ELEMENTS looked at.
  function scan() {
    dirty = false;
    lastScan = Date.now();
    videos = [];
    var stack = [document], seen = 0;
    while (stack.length && seen < MAX_ELEMENTS) {
      var all = stack.pop().querySelectorAll('*');
      for (var i = 0; i < all.length && seen < MAX_ELEMENTS; i++, seen++) {
        var el = all[i];
        if (el instanceof HTMLVideoElement) videos.push(el);
        if (el.shadowRoot) { watch(el.shadowRoot); stack.push(el.shadowRoot); }
      }
    }
  }

  function finite(x) { return typeof x === 'number' && isFinite(x); }
  function serialOf(v) {
    if (!serials.has(v)) serials.set(v, nextSerial++);
    return serials.get(v);
  }
  // What the program needs of a video; null for an advertisement or a video it cannot use.
  function describe(v) {
    var d = v.duration, t = v.currentTime;
    if (!finite(t) || t < 0) return null;
    if (finite(d) && d > 0 && d < ADVERT) return null;
    var r = v.getBoundingClientRect();
    return {
      t: t, d: finite(d) && d > 0 ? d : -1, paused: !!v.paused, ended: !!v.ended,
      rate: v.playbackRate, volume: v.volume, area: Math.max(0, r.width) * Math.max(0, r.height),
      playing: !v.paused && !v.ended && v.readyState > 2, serial: serialOf(v)
    };
  }
  function better(a, b) {
    if (!b) return true;
    if (a.playing !== b.playing) return a.playing;
    return a.area > b.area;
  }
  // This frame's own main video: [element, description], or null. The main video stays the
  // main one while it is there, paused or ended, unless a larger one plays: a small preview
  // that loops beside the episode never takes its place.
  var current = null;
  function localMain() {
    if (dirty || Date.now() - lastScan > RESCAN) scan();
    var best = null, bestVideo = null, kept = null;
    for (var i = 0; i < videos.length; i++) {
      if (!videos[i].isConnected) { dirty = true; continue; }
      var s = describe(videos[i]);
      if (!s) continue;
      if (videos[i] === current) kept = s;
      if (better(s, best)) { best = s; bestVideo = videos[i]; }
    }
    if (kept && !(best.playing && best.area > kept.area)) { best = kept; bestVideo = current; }
    current = bestVideo;
    return best ? [bestVideo, best] : null;
  }

  function clamp(x, lo, hi) { return Math.min(hi, Math.max(lo, x)); }
  function act(v, c) {
    var d = finite(v.duration) ? v.duration : Infinity;
    switch (c.op) {
      case 'toggle': if (v.paused) v.play().catch(function () {}); else v.pause(); break;
      case 'play': v.play().catch(function () {}); break;
      case 'seekTo': v.currentTime = clamp(c.value, 0, d); break;
      case 'seekBy': v.currentTime = clamp(v.currentTime + c.value, 0, d); break;
      case 'rate': v.playbackRate = clamp(c.value, 0.25, 4); break;
      case 'volumeBy': v.volume = clamp(v.volume + c.value, 0, 1); break;
    }
  }
  function validCommand(c) {
    return c && typeof c === 'object' && typeof c.op === 'string' &&
        (c.value === undefined || finite(c.value));
  }

  // A message of ours from the right window, or nothing; either way a message of ours is seen
  // by no listener of the page.
  function ours(e, from) {
    var m = e.data;
    if (!m || typeof m !== 'object' || m.k !== TAG) return null;
    if (m.token !== TOKEN || e.source !== from || !from) return null;
    e.stopImmediatePropagation();
    return m;
  }

  if (!isTop) {
    window.addEventListener('message', function (e) {
      var m = ours(e, window.top);
      if (!m || !validCommand(m.command)) return;
      var main = localMain();
      if (main) act(main[0], m.command);
    }, true);
    setInterval(function () {
      var main = localMain();
      if (!main) return;
      var s = main[1];
      window.top.postMessage({k: TAG, token: TOKEN, t: s.t, d: s.d, paused: s.paused,
                              ended: s.ended, rate: s.rate, volume: s.volume, area: s.area,
                              playing: s.playing, serial: s.serial}, '*');
    }, TICK);
    return;
  }

  // The top frame: the freshest report of each frame, checked.
  var frames = new Map(), frameIds = new Map(), nextFrame = 1;
  function checked(m) {
    var ok = finite(m.t) && m.t >= 0 && finite(m.d) && (m.d === -1 || (m.d >= ADVERT && m.t <= m.d)) &&
        finite(m.rate) && m.rate > 0 && m.rate <= 16 && finite(m.volume) && m.volume >= 0 &&
        m.volume <= 1 && finite(m.area) && m.area >= 0 && finite(m.serial) &&
        typeof m.paused === 'boolean' && typeof m.ended === 'boolean' &&
        typeof m.playing === 'boolean';
    if (!ok) return null;
    return {t: m.t, d: m.d, paused: m.paused, ended: m.ended, rate: m.rate, volume: m.volume,
            area: m.area, playing: m.playing, serial: m.serial};
  }
  window.addEventListener('message', function (e) {
    var source = e.source;
    if (!source || source === window) return;
    var m = ours(e, source);
    if (!m) return;
    var now = Date.now(), f = frames.get(source);
    if (!f) {
      // A frame gone quiet (taken out, navigated, or never reporting a usable video) makes room
      // for one that reports now: iframes that come and go would otherwise fill the table.
      if (frames.size >= MAX_FRAMES) {
        frames.forEach(function (old, other) {
          if (now - old.at > STALE) { frames.delete(other); frameIds.delete(other); }
        });
        if (frames.size >= MAX_FRAMES) return;
      }
      f = {count: 0, since: now, report: null, at: 0};
      frames.set(source, f);
      frameIds.set(source, nextFrame++);
    }
    if (now - f.since >= 1000) { f.since = now; f.count = 0; }
    if (++f.count > RATE) return;
    var r = checked(m);
    if (!r) return;
    f.report = r;
    f.at = now;
  }, true);

  // The main video of the whole page: {where: null | the frame's window, s: description}, by the
  // same rule across the frames, the frame of the last main video kept as the video is.
  var currentWhere;
  function pageMain() {
    var best = null, kept = null, main = localMain(), now = Date.now();
    if (main) best = {where: null, video: main[0], s: main[1]};
    if (best && currentWhere === null) kept = best;
    frames.forEach(function (f, source) {
      if (!f.report || now - f.at > STALE) return;
      var s = Object.assign({}, f.report);
      s.serial = frameIds.get(source) * 1e6 + (s.serial % 1e6);
      var c = {where: source, s: s};
      if (source === currentWhere) kept = c;
      if (!best || better(s, best.s)) best = c;
    });
    if (kept && !(best.s.playing && best.s.area > kept.s.area)) best = kept;
    currentWhere = best ? best.where : undefined;
    return best;
  }

  var api = {
    poll: function () {
      var best = pageMain();
      if (!best) return {found: false, videos: videos.length};
      var s = best.s;
      return {found: true, t: s.t, d: s.d, paused: s.paused, ended: s.ended, rate: s.rate,
              volume: s.volume, serial: s.serial};
    },
    command: function (c) {
      if (!validCommand(c)) return false;
      var best = pageMain();
      if (!best) return false;
      if (best.where === null) act(best.video, c);
      else best.where.postMessage({k: TAG, token: TOKEN, command: {op: c.op, value: c.value}}, '*');
      return true;
    }
  };
  Object.freeze(api);
  // In the program's world only: the page's window object is another.
  Object.defineProperty(window, 'kestrelPlayer', {value: api});
})();)JS";

}  // namespace

// The result differs between pages only by the token. The token lands unescaped between single
// quotes in the script, so it must hold no quote, backslash or line break; the hex digits of
// newPlayerToken meet this. One returned string has to serve all frames of a page, because ours()
// compares the tokens exactly and ignores a message whose token differs, which would leave a
// subframe's video unseen and out of reach of commands.
QString playerScript(const QString& token) {
    // A new string is made on each call, so the replacements below leave kSource and its marks
    // intact for the next page. The conversion takes one byte as one character: the script text
    // has to stay within ASCII, or a character stored as several UTF-8 bytes would come out as
    // several wrong ones.
    QString source = QString::fromLatin1(kSource);
    // The token goes in first, so the two replacements after it also search the token's own text.
    // A hex token holds no @ and passes through them unchanged.
    source.replace(QLatin1String("@TOKEN@"), token);
    // The number is written bare, as a JavaScript literal: 40 gives ADVERT = 40. A video of 39.9 s
    // is then skipped by describe() and one of exactly 40 s is kept, and checked() draws the same
    // line for reports. This conversion keeps six significant digits, so a constant such as
    // 40.123456 would reach the script as 40.1235.
    source.replace(QLatin1String("@ADVERT@"), QString::number(kAdvertSeconds));
    // With 20 here, the 21st message from a frame within one counting window is dropped, and
    // messages that fail checked() use up the count too. A frame's own timer sends about two a
    // second, so the limit leaves ample room; a much shorter TICK in the script would have to be
    // weighed against it.
    source.replace(QLatin1String("@RATE@"), QString::number(kMaxReportsPerSecond));
    // Nothing checks that the marks were found. If one were renamed only in the script, a leftover
    // such as ADVERT = @ADVERT@ would be a syntax error: the whole script would fail to run,
    // kestrelPlayer would not exist, and kPlayerPoll would keep answering that no video was found.
    return source;
}

// The token is four 32-bit words written one after another, which gives 32 lowercase hex digits.
// It is stored nowhere here, so the caller passes it straight to playerScript; a second call gives
// an unrelated token.
QString newPlayerToken() {
    // The words hold no defined values until fillRange has run. It takes the count from the
    // array's type, so changing the size here changes the length of the token with no other edit.
    quint32 words[4];
    // The system generator draws on the operating system's randomness and cannot be seeded, so the
    // token cannot be worked out from a seed or from earlier tokens.
    QRandomGenerator::system()->fillRange(words);
    QString token;
    // Padding to eight digits keeps the words apart: 0x1a2b is written as 00001a2b. Without it,
    // the words 0x1 and 0x23 would read 123, just as 0x12 and 0x3 would, and different random
    // values could give the same token.
    for (quint32 w : words) token += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    return token;
}

}  // namespace kestrel
