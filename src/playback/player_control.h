// The play window drives the page's video: resume at the saved position, the next episode at
// the end or at the title's outro mark, intro and outro marks, speed, and the window's keys.
// It reaches the video only through the engine's player script (engine/player_script.h): it
// asks the page's top frame for the main video's state twice a second and sends commands down
// the same way, and it checks every answer as data from outside.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kestrel {

class Program;
class PlayWindow;

// The main video as the page's top frame reported it, checked.
struct VideoState {
    double position = 0;  // seconds
    double duration = 0;  // seconds; 0 while unknown
    bool paused = true;
    bool ended = false;
    double rate = 1;
    double volume = 1;
    double serial = 0;  // another value: another element is the main video
};

// The poll's answer as a VideoState: none when the page found no video, or when anything in it
// is not what the player script sends (a missing or non-finite number, a position outside the
// duration, a speed or volume out of range).
std::optional<VideoState> videoStateFrom(const QVariant& answer);

// The speeds [ and ] step through, slowest first.
inline constexpr double kSpeeds[] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 2.5, 3.0};
// The next speed up (step 1) or down (step -1) from rate, held to the ends.
double nextSpeed(double rate, int step);

// What the player keeps between runs, per title and per episode: the user's library.
struct PlayerTitle {
    std::string category;  // AppState::categoryCode
    std::string name;      // AppState::selectedTitle
};
struct TitlePlayback {
    std::optional<std::int64_t> introEndMs;
    std::optional<std::int64_t> outroStartMs;
    std::optional<double> speed;
};
// What the library knows when an episode starts: where it was left, on whatever line, and the
// title's marks and speed.
struct PlayerRecall {
    std::optional<std::int64_t> positionMs;
    TitlePlayback playback;
};
class PlayerLibrary {
  public:
    virtual ~PlayerLibrary() = default;
    // Asks for what the library knows of the episode; it returns at once and done runs later on
    // the UI thread, after the saves asked for before (the file may be held by another kestrel
    // meanwhile).
    virtual void recall(const PlayerTitle& title, const std::string& episodeAddress,
                        std::function<void(PlayerRecall)> done) = 0;
    virtual void savePosition(const PlayerTitle& title, const std::string& episodeAddress,
                              std::int64_t positionMs, std::optional<std::int64_t> durationMs) = 0;
    virtual void saveMarks(const PlayerTitle& title, std::optional<std::int64_t> introEndMs,
                           std::optional<std::int64_t> outroStartMs) = 0;
    // One mark, the other left as stored: a mark set before the library has answered.
    virtual void saveMark(const PlayerTitle& title, bool introEnd, std::int64_t atMs) = 0;
    virtual void saveSpeed(const PlayerTitle& title, std::optional<double> speed) = 0;
};

struct PlayerOptions {
    std::chrono::milliseconds pollInterval{500};
    // In the last two seconds before the end or the outro mark, and at a page's start until
    // its video is resumed, for fastStart at the most.
    std::chrono::milliseconds pollNearEnd{25};
    std::chrono::milliseconds fastStart{6000};
    // Positions are saved this often while the episode plays.
    std::chrono::milliseconds saveInterval{5000};
    // The countdown before the next episode.
    int countdownSeconds = 5;
    // No video by then: the window says that the line's player cannot be reached.
    std::chrono::milliseconds unreachableAfter{10000};
    // A position closer than this to the start or the end is not resumed.
    double resumeMargin = 10;
    // What the library knows of the episode comes later than this after the video's length is
    // known: the video plays on from where it is, and the title's marks and speed apply as the
    // answer comes.
    std::chrono::milliseconds recallWait{2000};
};

// One per play window, its child: made when the window is created.
class PlayerControl : public QObject {
  public:
    PlayerControl(Program& program, PlayWindow& window, PlayerLibrary* library,
                  PlayerOptions options = {});
    ~PlayerControl() override;

    // The last state the page reported, for what the window shows.
    const std::optional<VideoState>& lastState() const { return state_; }
    // How many times the page was asked for its video's state.
    std::uint64_t pollsAsked() const { return pollsAsked_; }

  private:
    void bindKeys();
    void poll();
    void take(const std::optional<VideoState>& state);
    void command(const char* op, std::optional<double> value = std::nullopt);
    // A new page (another line or episode): what was learnt of the last one is saved.
    void startPage();
    void saveNow();
    // Asks the library for what it knows of the page's episode.
    void recall();
    void recalled(PlayerRecall recall);
    // Resumes the video once both its length and the library's answer are known; gives up
    // waiting for the answer after recallWait.
    void resumeWhenKnown(const VideoState& s);
    void resume(const VideoState& s);
    void startCountdown();
    void countdownTick();
    // False when no countdown ran.
    bool cancelCountdown();
    // Plays item index of 剧集列表 on the current line; false when there is no such item.
    bool playEpisode(int index);
    // The 1-based item of 剧集列表 whose address is playing; 0 when none is.
    int currentEpisode() const;
    void mark(bool intro);
    void markAt(bool intro);
    void clearMarks();
    void changeSpeed(int step);
    PlayerTitle title() const;
    bool hasTitle() const;

    Program& program_;
    QPointer<PlayWindow> window_;
    PlayerLibrary* library_;
    const PlayerOptions options_;
    QTimer pollTimer_;
    QTimer countdownTimer_;
    // Runs while a poll waits for its answer, restarted by each poll asked: one timer for all.
    QTimer answerWait_{this};

    // The page being played: its address, the episode's, and what was done on it.
    std::string playUrl_;
    std::string episode_;
    std::chrono::steady_clock::time_point pageStarted_;
    std::chrono::steady_clock::time_point lastSave_;
    std::optional<VideoState> state_;
    bool reached_ = false;  // a video of the page was seen
    bool resumed_ = false;
    bool saidUnreachable_ = false;
    bool finished_ = false;  // the end (or the outro) was reached on this page
    double rateSerial_ = -1;
    int countdown_ = 0;
    int nextIndex_ = 0;
    TitlePlayback marks_;
    // The library's answer for this page, once it came.
    std::optional<PlayerRecall> recall_;
    std::uint64_t recallsAsked_ = 0;
    std::optional<std::chrono::steady_clock::time_point> lengthKnown_;
    // The user set them on this page before the library answered: the answer's are older.
    bool introSet_ = false;
    bool outroSet_ = false;
    bool speedSet_ = false;
    bool pollPending_ = false;
    std::uint64_t pollsAsked_ = 0;
};

}  // namespace kestrel
