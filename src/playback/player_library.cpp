#include "playback/player_library.h"

#include "app/user_library.h"

namespace kestrel {

namespace {

TitleKey keyOf(const PlayerTitle& title) { return TitleKey{title.category, title.name}; }

class UserPlayerLibrary final : public PlayerLibrary {
  public:
    explicit UserPlayerLibrary(UserLibrary& library) : library_(library) {}

    // Read on the writer's thread after the saves posted before: the next episode finds the
    // marks and the speed just set on the last one.
    void recall(const PlayerTitle& title, const std::string& episodeAddress,
                std::function<void(PlayerRecall)> done) override {
        library_.read<PlayerRecall>(
            [key = keyOf(title), episodeAddress](Library& library) {
                PlayerRecall recall;
                const std::optional<TitleRecord> record = library.title(key);
                if (!record) return recall;
                recall.playback =
                    TitlePlayback{record->introEndMs, record->outroStartMs, record->speed};
                // Most recent first: the last time this episode was played, on whatever line.
                for (const EpisodeWatch& watch : record->watches) {
                    if (watch.episodeAddress == episodeAddress) {
                        recall.positionMs = watch.positionMs;
                        break;
                    }
                }
                return recall;
            },
            std::move(done));
    }

    // Quiet: the views need not be read again for every few seconds of playback.
    void savePosition(const PlayerTitle& title, const std::string& episodeAddress,
                      std::int64_t positionMs, std::optional<std::int64_t> durationMs) override {
        library_.change(
            [key = keyOf(title), episodeAddress, positionMs, durationMs](Library& l) {
                return l.savePosition(key, episodeAddress, positionMs, durationMs);
            },
            {}, true);
    }
    void saveMarks(const PlayerTitle& title, std::optional<std::int64_t> introEndMs,
                   std::optional<std::int64_t> outroStartMs) override {
        library_.change([key = keyOf(title), introEndMs, outroStartMs](Library& l) {
            return l.saveMarks(key, introEndMs, outroStartMs);
        });
    }
    void saveMark(const PlayerTitle& title, bool introEnd, std::int64_t atMs) override {
        library_.change([key = keyOf(title), introEnd, atMs](Library& l) {
            return l.saveMark(key, introEnd, atMs);
        });
    }
    void saveSpeed(const PlayerTitle& title, std::optional<double> speed) override {
        library_.change(
            [key = keyOf(title), speed](Library& l) { return l.saveSpeed(key, speed); });
    }

  private:
    UserLibrary& library_;
};

}  // namespace

std::unique_ptr<PlayerLibrary> playerLibraryOf(UserLibrary& library) {
    return std::make_unique<UserPlayerLibrary>(library);
}

}  // namespace kestrel
