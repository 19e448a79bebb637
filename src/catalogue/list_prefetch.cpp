/*
 * Pairs a page fetched ahead with its address, so that a request for another address leaves the
 * waiting page in place.
 */
#include "catalogue/list_prefetch.h"

namespace kestrel {

bool ListPagePrefetch::start(AppState& state, const std::string& address) {
    // The routine copies address, as it may run after the caller's string has gone.
    if (!page_.start(state, [address] { return fetchPageResult(address); })) return false;
    address_ = address;
    return true;
}

std::optional<PageResult> ListPagePrefetch::take(const std::string& address) {
    if (!page_.pending() || address != address_) return std::nullopt;
    return page_.take();
}

}  // namespace kestrel
