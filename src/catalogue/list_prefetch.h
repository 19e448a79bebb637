// One list page asked for ahead of the handler that needs it. The program's first load is known
// before the main window exists (page 1 of the default category), so it is asked for while the
// window is being built, and the window's created handler takes the answer.
#pragma once

#include <optional>
#include <string>

#include "app/fetch_ahead.h"
#include "app/program.h"
#include "net/fetch.h"

namespace kestrel {

class ListPagePrefetch : public Feature {
  public:
    // Starts fetching address on a worker. False, starting nothing, once shut-down has begun.
    bool start(AppState& state, const std::string& address);
    // The page, fetched for exactly this address and not taken before: waits for it while the
    // window keeps painting. Otherwise nothing, and the caller asks for the page itself.
    std::optional<PageResult> take(const std::string& address);

  private:
    FetchAhead page_;
    std::string address_;
};

}  // namespace kestrel
