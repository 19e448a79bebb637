// The user's library as the windows use it: one writer thread that opens the file, makes every
// change and runs every read (the views', the details page's, the player's), so that the UI
// thread never waits for the disk or for another kestrel's lock. Nothing is opened until the
// library is first used: start-up never pays for it.
#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/library.h"
#include "library/library_writer.h"

namespace kestrel {

// What the play window is playing, as the library records it once a line is chosen.
struct PlayedTitle {
    TitleInfo title;  // the poster is the details page's, as fetched
    std::string episodeLabel;
    std::string episodeAddress;
};

class UserLibrary {
  public:
    // path: the library file, empty for none. history: whether watches are recorded. UI thread.
    UserLibrary(std::string path, bool history);
    // Runs the changes still queued, then closes the file.
    ~UserLibrary();
    UserLibrary(const UserLibrary&) = delete;
    UserLibrary& operator=(const UserLibrary&) = delete;

    const std::string& path() const { return path_; }
    bool recordsHistory() const { return history_; }

    // Starts the writer, which opens (creates, upgrades) the file on its own thread. Every other
    // call starts it too; calling it early only saves the first view the wait.
    void start();

    // Changes, from the UI thread; they return at once. done, when given, runs on the UI thread
    // after the change, with whether it went through; then onChanged, unless quiet.
    void change(std::function<bool(Library&)> job, std::function<void(bool)> done = {},
                bool quiet = false);
    // UI thread, after each change that went through: what the views show may be stale.
    std::function<void()> onChanged;
    // A read, from the UI thread; it returns at once. The job runs on the writer's thread with
    // its connection, after the changes posted before it (and after the file's opening, which
    // may wait for another kestrel's lock), so the UI thread waits for neither; done then runs
    // on the UI thread with what the job read. Without a file, done gets empty rows.
    template <class Rows>
    void read(std::function<Rows(Library&)> job, std::function<void(Rows)> done);
    // Remembers what the play window is about to play; nothing is recorded yet.
    void openedEpisode(PlayedTitle played);
    // Playback forgot the title (a typed address plays): what follows is not recorded.
    void forgetEpisode();
    // The play window plays the remembered episode on this line: the watch is recorded (unless
    // history is off), the poster reduced to grid-cell size on the writer's thread.
    void played(const std::string& lineLabel, const std::string& linePrefix);

    // Adds the title to the favourites with the episodes it has now; the poster (as fetched) is
    // reduced to grid-cell size on the writer's thread.
    void addFavourite(TitleInfo title, int episodeCount, std::function<void(bool)> done = {});

    // Why the library cannot serve, in the user's words after "历史记录无法读取："; empty when
    // it can. Read on the UI thread, after start().
    std::string problemWords();
    // The file is damaged (corrupt or not a database): the user may start afresh. Waits for the
    // file's opening: on the UI thread, only once isOpen() or after a read's rows came.
    bool canStartAfresh();
    // Whether the writer has opened the file, so that problemWords() and canStartAfresh() answer
    // at once. UI thread.
    bool isOpen() const;
    // Runs `then` on the UI thread once the file has been opened: at once when it has, else when
    // the writer has opened it, unless the library goes first. Starts the writer. UI thread.
    void whenOpen(std::function<void()> then);
    // Moves the damaged file aside under a dated name and starts a new one. Returns the new name
    // of the old file, empty when nothing was moved.
    std::string startAfresh(std::int64_t nowSeconds);

    // Waits until every change posted before has been made (tests, shut-down).
    void drain();

  private:
    void post(LibraryWriter::Job job);
    void runOpenWaiters();

    std::string path_;
    bool history_;
    std::unique_ptr<LibraryWriter> writer_;
    // What the writer's connection found on opening, copied on its thread.
    struct Opened {
        LibraryAccess access = LibraryAccess::kNone;
        LibraryProblem problem = LibraryProblem::kNone;
        std::string detail;
        // After each job: the file still waits for an upgrade another process kept out.
        std::atomic<bool> upgradePending = false;
        // Set after the fields above: they may be read from then on.
        std::atomic<bool> ready = false;
    };
    std::shared_ptr<Opened> opened_;
    std::optional<PlayedTitle> playing_;
    // What whenOpen runs once the file is open. UI thread.
    std::vector<std::function<void()>> openWaiters_;
    // Lives on the UI thread: the changes' answers are delivered through it.
    std::unique_ptr<QObject> context_;
};

template <class Rows>
void UserLibrary::read(std::function<Rows(Library&)> job, std::function<void(Rows)> done) {
    QObject* context = context_.get();
    // Queued to the context, as a change's answer is: an answer still queued when the library
    // goes is dropped with it.
    auto deliver = [context, done = std::move(done)](Rows rows) {
        QMetaObject::invokeMethod(
            context, [done, rows = std::move(rows)]() mutable { done(std::move(rows)); },
            Qt::QueuedConnection);
    };
    if (path_.empty()) return deliver(Rows{});
    post([job = std::move(job), deliver = std::move(deliver), opened = opened_](Library& library) {
        Rows rows = job(library);
        // Before the rows go: what the view shows of them asks why they are missing.
        opened->upgradePending = library.upgradePending();
        deliver(std::move(rows));
    });
}

// Milliseconds since the epoch, as the library's times are kept.
std::int64_t nowMs();

}  // namespace kestrel
