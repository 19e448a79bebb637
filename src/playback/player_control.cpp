#include "playback/player_control.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

#include "app/play_window.h"
#include "app/program.h"
#include "engine/player_script.h"
#include "playback/play_lines.h"
#include "text/clock_text.h"
#include "text/codepage.h"
#include "ui/convert.h"
#include "ui/icon_list_box.h"

namespace kestrel {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kSeekStep = 5;
constexpr double kLongSeekStep = 30;
constexpr double kVolumeStep = 0.1;

bool readNumber(const QVariantMap& map, const char* key, double& out) {
    const QVariant v = map.value(QLatin1String(key));
    // A number of the script's, not a text that reads as one.
    switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            break;
        default:
            return false;
    }
    bool ok = false;
    out = v.toDouble(&ok);
    return ok && std::isfinite(out);
}

bool readFlag(const QVariantMap& map, const char* key, bool& out) {
    const QVariant v = map.value(QLatin1String(key));
    if (v.typeId() != QMetaType::Bool) return false;
    out = v.toBool();
    return true;
}

std::int64_t toMs(double seconds) {
    return static_cast<std::int64_t>(std::llround(seconds * 1000));
}

}  // namespace

std::optional<VideoState> videoStateFrom(const QVariant& answer) {
    const QVariantMap map = answer.toMap();
    bool found = false;
    if (!readFlag(map, "found", found) || !found) return std::nullopt;
    VideoState s;
    double duration = 0;
    if (!readNumber(map, "t", s.position) || !readNumber(map, "d", duration) ||
        !readNumber(map, "rate", s.rate) || !readNumber(map, "volume", s.volume) ||
        !readNumber(map, "serial", s.serial) || !readFlag(map, "paused", s.paused) ||
        !readFlag(map, "ended", s.ended)) {
        return std::nullopt;
    }
    // -1: the duration is not known (yet).
    if (duration != -1 && (duration <= 0 || duration > 1e7)) return std::nullopt;
    s.duration = duration == -1 ? 0 : duration;
    if (s.position < 0 || (s.duration > 0 && s.position > s.duration)) return std::nullopt;
    if (s.duration == 0 && s.position > 1e7) return std::nullopt;
    if (s.rate <= 0 || s.rate > 16 || s.volume < 0 || s.volume > 1) return std::nullopt;
    return s;
}

double nextSpeed(double rate, int step) {
    constexpr int count = static_cast<int>(std::size(kSpeeds));
    if (step > 0) {
        for (double s : kSpeeds) {
            if (s > rate + 1e-6) return s;
        }
        return kSpeeds[count - 1];
    }
    for (int i = count - 1; i >= 0; --i) {
        if (kSpeeds[i] < rate - 1e-6) return kSpeeds[i];
    }
    return kSpeeds[0];
}

PlayerControl::PlayerControl(Program& program, PlayWindow& window, PlayerLibrary* library,
                             PlayerOptions options)
    : QObject(&window), program_(program), window_(&window), library_(library), options_(options) {
    bindKeys();
    pollTimer_.setInterval(options_.pollInterval);
    connect(&pollTimer_, &QTimer::timeout, this, [this] { poll(); });
    pollTimer_.start();
    // A page that never answers (hung, or no engine) does not stop the polls for good: the
    // poll asked last is given up after a few intervals.
    answerWait_.setObjectName(QStringLiteral("playerAnswerWait"));
    answerWait_.setSingleShot(true);
    answerWait_.setInterval(options_.pollInterval * 4);
    connect(&answerWait_, &QTimer::timeout, this, [this] { pollPending_ = false; });
    countdownTimer_.setInterval(1000);
    connect(&countdownTimer_, &QTimer::timeout, this, [this] { countdownTick(); });
    // The window's close and the next page both save where the episode stands.
    window.onClosing = [this] { saveNow(); };
    startPage();
}

PlayerControl::~PlayerControl() = default;

void PlayerControl::bindKeys() {
    PlayWindow& w = *window_;
    // The video's keys are the program's once the script reaches a video; before that, and on
    // a player it never reaches, they stay the page's own.
    auto video = [this](std::function<void()> act) {
        return [this, act] {
            if (!state_) return false;
            act();
            return true;
        };
    };
    auto always = [](std::function<void()> act) {
        return [act] {
            act();
            return true;
        };
    };
    auto seek = [this, video](double by) { return video([this, by] { command("seekBy", by); }); };
    w.bindKey(Qt::Key_Space, video([this] { command("toggle"); }));
    w.bindKey(Qt::Key_Left, seek(-kSeekStep), true);
    w.bindKey(Qt::Key_Right, seek(kSeekStep), true);
    w.bindKey(Qt::ShiftModifier | Qt::Key_Left, seek(-kLongSeekStep), true);
    w.bindKey(Qt::ShiftModifier | Qt::Key_Right, seek(kLongSeekStep), true);
    w.bindKey(Qt::Key_Up, video([this] { command("volumeBy", kVolumeStep); }), true);
    w.bindKey(Qt::Key_Down, video([this] { command("volumeBy", -kVolumeStep); }), true);
    w.bindKey(Qt::Key_F, always([this] { window_->toggleFullScreen(); }));
    // Esc is the page's unless it stops a countdown (it leaves full screen either way).
    w.bindKey(Qt::Key_Escape, [this] { return cancelCountdown(); });
    w.bindKey(Qt::Key_N, always([this] { playEpisode(currentEpisode() + 1); }));
    w.bindKey(Qt::Key_P, always([this] {
                  if (const int at = currentEpisode(); at > 1) playEpisode(at - 1);
              }));
    w.bindKey(Qt::Key_BracketLeft, video([this] { changeSpeed(-1); }));
    w.bindKey(Qt::Key_BracketRight, video([this] { changeSpeed(1); }));
    w.bindKey(Qt::Key_Home, video([this] {
                  command("seekTo", 0);
                  window_->showOverlay(QStringLiteral("从头播放"));
              }));
    w.bindKey(Qt::Key_I, video([this] { mark(true); }));
    w.bindKey(Qt::Key_O, video([this] { mark(false); }));
    w.bindKey(Qt::Key_Backspace, video([this] { clearMarks(); }));
}

PlayerTitle PlayerControl::title() const {
    const AppState& s = program_.state();
    return PlayerTitle{s.categoryCode, s.selectedTitle};
}

// A manual entry plays no title of the catalogue: nothing is kept per title then.
bool PlayerControl::hasTitle() const { return !program_.state().selectedTitle.empty(); }

void PlayerControl::poll() {
    if (!window_ || pollPending_) return;
    if (program_.state().playUrl != playUrl_) startPage();
    // Until the page's video is resumed (or a few seconds have passed) the page is asked often:
    // the seek to the saved position then follows the video's metadata by a blink.
    if (!resumed_) {
        pollTimer_.setInterval(Clock::now() - pageStarted_ < options_.fastStart
                                   ? options_.pollNearEnd
                                   : options_.pollInterval);
    }
    // Nothing to ask before the browser shows a line: asking would make its view.
    if (playUrl_.empty() || !window_->播放链接框->hasView()) return;
    pollPending_ = true;
    const std::uint64_t asked = ++pollsAsked_;
    answerWait_.start();
    window_->播放链接框->runJavaScript(
        QString::fromLatin1(kPlayerPoll), ScriptWorld::Isolated,
        [this, self = QPointer<PlayerControl>(this), url = playUrl_,
         asked](const QVariant& answer) {
            if (!self) return;
            // A poll given up that answers late is still news, but the one asked since waits on.
            if (asked == pollsAsked_) {
                pollPending_ = false;
                answerWait_.stop();
            }
            // An answer of the page before the last is no news of this one.
            if (url != playUrl_) return;
            // An advertisement before the episode is a video the script reaches too.
            if (answer.toMap().value(QStringLiteral("videos")).toInt() > 0) reached_ = true;
            take(videoStateFrom(answer));
        });
    if (!reached_ && !saidUnreachable_ && Clock::now() - pageStarted_ > options_.unreachableAfter) {
        saidUnreachable_ = true;
        window_->showOverlay(QStringLiteral("此线路的播放器不支持继续播放与快捷键"),
                             std::chrono::milliseconds(6000));
    }
}

void PlayerControl::take(const std::optional<VideoState>& state) {
    if (!state) return;
    const bool newVideo = !state_ || state_->serial != state->serial;
    state_ = state;
    reached_ = true;
    const VideoState& s = *state_;
    if (!resumed_ && s.duration > 0) resumeWhenKnown(s);
    if (newVideo && marks_.speed && std::abs(s.rate - *marks_.speed) > 1e-6) {
        command("rate", *marks_.speed);
    }
    if (s.duration > 0 && !finished_) {
        const bool atOutro = marks_.outroStartMs && toMs(s.position) >= *marks_.outroStartMs &&
                             *marks_.outroStartMs < toMs(s.duration);
        // Close to the end (or to the outro) the page is asked more often: the next episode
        // then follows the end by a blink instead of half a poll on average.
        double end = s.duration;
        if (marks_.outroStartMs && *marks_.outroStartMs < toMs(s.duration)) {
            end = static_cast<double>(*marks_.outroStartMs) / 1000;
        }
        const bool near = !s.paused && (end - s.position) / std::max(s.rate, 0.1) < 2.0;
        pollTimer_.setInterval(near ? options_.pollNearEnd : options_.pollInterval);
        if (s.ended || atOutro) {
            finished_ = true;
            saveNow();
            startCountdown();
            return;
        }
    }
    if (!s.paused && Clock::now() - lastSave_ >= options_.saveInterval) saveNow();
}

void PlayerControl::command(const char* op, std::optional<double> value) {
    if (!window_) return;
    QJsonObject c{{QStringLiteral("op"), QString::fromLatin1(op)}};
    if (value) c.insert(QStringLiteral("value"), *value);
    const QString json = QString::fromUtf8(QJsonDocument(c).toJson(QJsonDocument::Compact));
    window_->播放链接框->runJavaScript(QString::fromLatin1(kPlayerCommand).arg(json),
                                       ScriptWorld::Isolated, {});
}

void PlayerControl::startPage() {
    saveNow();
    cancelCountdown();
    const AppState& s = program_.state();
    playUrl_ = s.playUrl;
    episode_ = s.videoLink;
    pageStarted_ = Clock::now();
    lastSave_ = pageStarted_;
    state_.reset();
    reached_ = false;
    resumed_ = false;
    saidUnreachable_ = false;
    finished_ = false;
    marks_ = {};
    recall();
}

void PlayerControl::recall() {
    recall_.reset();
    lengthKnown_.reset();
    introSet_ = false;
    outroSet_ = false;
    speedSet_ = false;
    const std::uint64_t asked = ++recallsAsked_;
    if (!library_ || !hasTitle()) {
        recall_ = PlayerRecall{};
        return;
    }
    library_->recall(title(), episode_,
                     [this, self = QPointer<PlayerControl>(this), asked](PlayerRecall recall) {
                         // An answer for the page before the last is no news of this one.
                         if (self && asked == recallsAsked_) recalled(std::move(recall));
                     });
}

void PlayerControl::recalled(PlayerRecall recall) {
    if (!introSet_) marks_.introEndMs = recall.playback.introEndMs;
    if (!outroSet_) marks_.outroStartMs = recall.playback.outroStartMs;
    if (!speedSet_) marks_.speed = recall.playback.speed;
    recall_ = std::move(recall);
    if (!state_) return;
    // The video came first: the title's speed is set on it now rather than on the next one.
    if (!speedSet_ && marks_.speed && std::abs(state_->rate - *marks_.speed) > 1e-6) {
        command("rate", *marks_.speed);
    }
    if (!resumed_ && state_->duration > 0) resume(*state_);
}

void PlayerControl::saveNow() {
    if (!library_ || !state_ || episode_.empty() || !hasTitle()) return;
    lastSave_ = Clock::now();
    const VideoState& s = *state_;
    library_->savePosition(
        title(), episode_, toMs(s.position),
        s.duration > 0 ? std::optional<std::int64_t>(toMs(s.duration)) : std::nullopt);
}

void PlayerControl::resumeWhenKnown(const VideoState& s) {
    if (recall_) return resume(s);
    const auto now = Clock::now();
    if (!lengthKnown_) lengthKnown_ = now;
    // Too late to move the video the user is already watching: it plays on, as one never
    // played before would.
    if (now - *lengthKnown_ >= options_.recallWait) resumed_ = true;
}

void PlayerControl::resume(const VideoState& s) {
    resumed_ = true;
    std::optional<double> at;
    QString notice;
    if (recall_) {
        if (const auto saved = recall_->positionMs) {
            const double seconds = static_cast<double>(*saved) / 1000;
            if (seconds > options_.resumeMargin && seconds < s.duration - options_.resumeMargin) {
                at = seconds;
                notice = QStringLiteral("从 %1 继续播放 · Home 从头播放")
                             .arg(QString::fromStdString(clockText(seconds)));
            }
        }
    }
    if (!at && marks_.introEndMs) {
        const double intro = static_cast<double>(*marks_.introEndMs) / 1000;
        if (intro > s.position && intro < s.duration) {
            at = intro;
            notice = QStringLiteral("跳过片头 · 从 %1 播放")
                         .arg(QString::fromStdString(clockText(intro)));
        }
    }
    if (!at) return;
    command("seekTo", *at);
    window_->showOverlay(notice, std::chrono::milliseconds(5000));
}

int PlayerControl::currentEpisode() const {
    const IconListBox& list = *program_.mainWindow().剧集列表;
    const std::string& playing = program_.state().videoLink;
    for (int i = 1; i <= list.itemCount(); ++i) {
        if (getCellText(list, i, 2) == playing) return i;
    }
    return 0;
}

bool PlayerControl::playEpisode(int index) {
    const IconListBox& list = *program_.mainWindow().剧集列表;
    if (!window_ || index < 1 || index > list.itemCount() || program_.state().playUrl.empty()) {
        return false;
    }
    saveNow();
    cancelCountdown();
    AppState& s = program_.state();
    s.videoLink = getCellText(list, index, 2);
    s.episodeLabel = getCellText(list, index, 1);
    window_->播放窗口ex->setCaption(playCaption(s));
    // Recorded in the history as an episode click records it.
    rememberEpisode(s);
    showPlayUrl(s, *window_);
    startPage();
    return true;
}

void PlayerControl::startCountdown() {
    const int at = currentEpisode();
    const IconListBox& list = *program_.mainWindow().剧集列表;
    // After the last episode nothing follows; the notice says why.
    if (at == 0 || at >= list.itemCount()) {
        if (at > 0) window_->showOverlay(QStringLiteral("已是最后一集"));
        return;
    }
    nextIndex_ = at + 1;
    countdown_ = options_.countdownSeconds;
    if (countdown_ <= 0) {
        playEpisode(nextIndex_);
        return;
    }
    countdownTick();
    countdownTimer_.start();
}

void PlayerControl::countdownTick() {
    if (countdown_ <= 0) {
        countdownTimer_.stop();
        playEpisode(nextIndex_);
        return;
    }
    const std::string label = getCellText(*program_.mainWindow().剧集列表, nextIndex_, 1);
    window_->showOverlay(
        QStringLiteral("%1 秒后播放第%2集 · Esc 取消").arg(countdown_).arg(toQString(label)),
        std::chrono::milliseconds(1500));
    --countdown_;
}

bool PlayerControl::cancelCountdown() {
    if (!countdownTimer_.isActive()) return false;
    countdownTimer_.stop();
    countdown_ = 0;
    if (window_) window_->showOverlay(QStringLiteral("已取消自动播放下一集"));
    return true;
}

void PlayerControl::mark(bool intro) {
    if (!state_ || !hasTitle() || !window_) return;
    // At the position the video has now, not at the last poll's, up to half a second old.
    window_->播放链接框->runJavaScript(
        QString::fromLatin1(kPlayerPoll), ScriptWorld::Isolated,
        [this, self = QPointer<PlayerControl>(this), url = playUrl_,
         intro](const QVariant& answer) {
            if (!self || url != playUrl_) return;
            if (const std::optional<VideoState> now = videoStateFrom(answer)) {
                state_->position = now->position;
            }
            markAt(intro);
        });
}

void PlayerControl::markAt(bool intro) {
    if (!state_ || !window_) return;
    const std::int64_t at = toMs(state_->position);
    (intro ? marks_.introEndMs : marks_.outroStartMs) = at;
    (intro ? introSet_ : outroSet_) = true;
    // Only the mark set is written: the other may not be known yet (the library answers
    // later), and what is stored of it must stay.
    if (library_) library_->saveMark(title(), intro, at);
    window_->showOverlay((intro ? QStringLiteral("片头到此 %1") : QStringLiteral("片尾从此 %1"))
                             .arg(QString::fromStdString(clockText(state_->position))));
}

void PlayerControl::clearMarks() {
    if (!hasTitle()) return;
    marks_.introEndMs.reset();
    marks_.outroStartMs.reset();
    introSet_ = true;
    outroSet_ = true;
    if (library_) library_->saveMarks(title(), std::nullopt, std::nullopt);
    window_->showOverlay(QStringLiteral("已清除片头片尾标记"));
}

void PlayerControl::changeSpeed(int step) {
    // The title's speed, which the program sets on every new video, over what the last poll
    // saw, which may be from before it was set.
    const double from = marks_.speed.value_or(state_ ? state_->rate : 1.0);
    const double to = nextSpeed(from, step);
    command("rate", to);
    if (state_) state_->rate = to;
    marks_.speed = to;
    speedSet_ = true;
    if (library_ && hasTitle()) library_->saveSpeed(title(), to);
    window_->showOverlay(QStringLiteral("播放速度 %1x").arg(to));
}

}  // namespace kestrel
