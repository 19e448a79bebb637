#include "playback/player_library.h"

#include "app/user_library.h"

namespace kestrel {

namespace {

TitleKey keyOf(const PlayerTitle& title) { return TitleKey{title.category, title.name}; }

class UserPlayerLibrary final : public PlayerLibrary {
  public:
    explicit UserPlayerLibrary(UserLibrary& library) : library_(library) {}

    std::optional<std::int64_t> positionMs(const PlayerTitle& title,
                                           const std::string& episodeAddress) override {
        const std::optional<TitleRecord> record = read(title);
        if (!record) return std::nullopt;
        // Most recent first: the last time this episode was played, on whatever line.
        for (const EpisodeWatch& watch : record->watches) {
            if (watch.episodeAddress == episodeAddress) return watch.positionMs;
        }
        return std::nullopt;
    }

    TitlePlayback titlePlayback(const PlayerTitle& title) override {
        const std::optional<TitleRecord> record = read(title);
        if (!record) return {};
        return TitlePlayback{record->introEndMs, record->outroStartMs, record->speed};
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
    void saveSpeed(const PlayerTitle& title, std::optional<double> speed) override {
        library_.change(
            [key = keyOf(title), speed](Library& l) { return l.saveSpeed(key, speed); });
    }

  private:
    std::optional<TitleRecord> read(const PlayerTitle& title) {
        Library* reader = library_.reader();
        if (reader == nullptr) return std::nullopt;
        return reader->title(keyOf(title));
    }

    UserLibrary& library_;
};

}  // namespace

std::unique_ptr<PlayerLibrary> playerLibraryOf(UserLibrary& library) {
    return std::make_unique<UserPlayerLibrary>(library);
}

}  // namespace kestrel
