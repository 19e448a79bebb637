// The episode list builders, each the routine of a worker thread. A chain starts with
// buildFilmLink (films) or buildNumberedEpisodes, which hands over to buildYearEpisodes and then
// buildSiteLinks while none finds an item.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kestrel {

struct AppState;
class MainWindow;
struct LookupContext;

// One chain's input, copied when the chain starts.
struct EpisodeChain {
    AppState* state = nullptr;
    MainWindow* window = nullptr;
    std::shared_ptr<LookupContext> context;
    std::uint64_t generation = 0;
    std::string titleUrl;  // the last link of the result block; empty when it had none
};

void buildFilmLink(const EpisodeChain& chain);
void buildNumberedEpisodes(const EpisodeChain& chain);
void buildYearEpisodes(const EpisodeChain& chain);
void buildSiteLinks(const EpisodeChain& chain);

}  // namespace kestrel
