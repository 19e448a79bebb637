#include "app/user_library.h"

#include <QThread>
#include <chrono>
#include <filesystem>
#include <utility>

#include "text/codepage.h"
#include "ui/image_list.h"

namespace kestrel {

namespace {

// The grid's poster cell: what the library keeps of a poster, and all it keeps.
constexpr int kPosterWidth = 130;
constexpr int kPosterHeight = 182;

// The poster as fetched, decoded at cell size under the grid's limits and encoded again small;
// empty when it does not decode.
std::string cellSizePoster(const std::string& fetched) {
    if (fetched.empty()) return {};
    return encodeJpeg(decodeImage(fetched, QSize(kPosterWidth, kPosterHeight)));
}

}  // namespace

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

UserLibrary::UserLibrary(std::string path, bool history)
    : path_(std::move(path)),
      history_(history),
      opened_(std::make_shared<Opened>()),
      context_(std::make_unique<QObject>()) {}

UserLibrary::~UserLibrary() {
    writer_.reset();   // runs what is queued
    context_.reset();  // then no answer of a change is delivered any more
}

void UserLibrary::start() {
    if (writer_ || path_.empty()) return;
    auto opened = opened_;
    QObject* context = context_.get();
    writer_ = std::make_unique<LibraryWriter>(
        path_, LibraryOptions{}, [this, opened, context](Library& library) {
            opened->access = library.access();
            opened->problem = library.problem();
            opened->detail = library.problemDetail();
            opened->upgradePending = library.upgradePending();
            opened->ready = true;
            // Queued to the context, as a change's answer is: dropped when the library goes.
            QMetaObject::invokeMethod(
                context, [this] { runOpenWaiters(); }, Qt::QueuedConnection);
        });
}

void UserLibrary::runOpenWaiters() {
    // The answer of a writer replaced since (starting afresh) finds the new one still opening.
    if (!isOpen()) return;
    auto waiters = std::move(openWaiters_);
    openWaiters_.clear();
    for (const auto& then : waiters) then();
}

bool UserLibrary::isOpen() const { return path_.empty() || opened_->ready.load(); }

void UserLibrary::whenOpen(std::function<void()> then) {
    start();
    if (isOpen()) return then();
    openWaiters_.push_back(std::move(then));
}

void UserLibrary::post(LibraryWriter::Job job) {
    start();
    if (writer_) writer_->post(std::move(job));
}

void UserLibrary::change(std::function<bool(Library&)> job, std::function<void(bool)> done,
                         bool quiet) {
    // writer_ and opened_ belong to the UI thread, which replaces them when starting afresh.
    Q_ASSERT(QThread::currentThread() == context_->thread());
    QObject* context = context_.get();
    post([this, job = std::move(job), done = std::move(done), context, quiet,
          opened = opened_](Library& library) {
        const bool ok = job(library);
        opened->upgradePending = library.upgradePending();
        if (!done && (quiet || !ok)) return;
        // Queued to the context, which lives on the UI thread and goes after the writer: an
        // answer still queued then is dropped with it. Not through the pack's queue of widget
        // changes, which an answer would hold up.
        QMetaObject::invokeMethod(
            context,
            [this, done, ok, quiet] {
                if (done) done(ok);
                if (ok && !quiet && onChanged) onChanged();
            },
            Qt::QueuedConnection);
    });
}

void UserLibrary::openedEpisode(PlayedTitle played) { playing_ = std::move(played); }

void UserLibrary::forgetEpisode() { playing_.reset(); }

void UserLibrary::played(const std::string& lineLabel, const std::string& linePrefix) {
    if (!history_ || !playing_) return;
    EpisodeWatch watch;
    watch.episodeLabel = playing_->episodeLabel;
    watch.episodeAddress = playing_->episodeAddress;
    watch.lineLabel = lineLabel;
    watch.linePrefix = linePrefix;
    watch.watchedAt = nowMs();
    // The poster is decoded and reduced on the writer's thread: the UI thread only copies.
    change([title = playing_->title, watch = std::move(watch)](Library& library) mutable {
        title.poster = cellSizePoster(title.poster);
        return library.recordWatch(title, watch);
    });
}

void UserLibrary::addFavourite(TitleInfo title, int episodeCount, std::function<void(bool)> done) {
    change(
        [title = std::move(title), episodeCount](Library& library) mutable {
            title.poster = cellSizePoster(title.poster);
            return library.addFavourite(title, episodeCount, nowMs());
        },
        std::move(done));
}

void UserLibrary::drain() {
    if (writer_) writer_->drain();
}

std::string UserLibrary::problemWords() {
    if (path_.empty()) return utf8ToGbk("没有设定历史记录文件");
    start();
    writer_->waitOpen();
    switch (opened_->problem) {
        case LibraryProblem::kNone:
        case LibraryProblem::kFull:
        case LibraryProblem::kBusy:
            // Passing, unless it kept the file's upgrade out: then nothing can be read yet.
            if (opened_->upgradePending) return utf8ToGbk(opened_->detail);
            return {};
        case LibraryProblem::kCannotOpen:
            return utf8ToGbk("无法打开文件");
        case LibraryProblem::kNotADatabase:
            return utf8ToGbk("文件不是数据库");
        case LibraryProblem::kForeign:
            return utf8ToGbk("文件属于另一个程序");
        case LibraryProblem::kCorrupt:
            return utf8ToGbk("文件已损坏");
        case LibraryProblem::kNewer:
            return utf8ToGbk("来自更新的版本");
        case LibraryProblem::kReadOnly:
            return utf8ToGbk("文件不可写入");
        case LibraryProblem::kFailed:
            break;
    }
    return utf8ToGbk(opened_->detail);
}

bool UserLibrary::canStartAfresh() {
    if (path_.empty()) return false;
    start();
    writer_->waitOpen();
    return opened_->problem == LibraryProblem::kCorrupt ||
           opened_->problem == LibraryProblem::kNotADatabase;
}

std::string UserLibrary::startAfresh(std::int64_t nowSeconds) {
    if (!canStartAfresh()) return {};
    // The connection closes before the file moves.
    writer_.reset();
    const std::string moved = Library::moveAside(path_, nowSeconds);
    opened_ = std::make_shared<Opened>();
    start();
    return moved;
}

}  // namespace kestrel
