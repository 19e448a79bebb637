/*
 * Sends HEAD requests to the root of a server so that their connections are ready for later
 * transfers. Each request keeps its handle and sink in one heap object that the completion
 * callback deletes, so the caller waits for nothing.
 */
#include "net/connection_warm_up.h"

#include <memory>

#include "net/curl_handle.h"
#include "net/transfer_loop.h"

namespace kestrel {

bool warmUpConnections(const std::string& url, int connections) {
    if (connections <= 0 || !net_detail::hasHttpScheme(url)) return false;
    const std::string key = net_detail::hostKey(url);
    if (key.empty()) return false;
    const std::string root = url.substr(0, url.find("://") + 3) + key + "/";
    for (int i = 0; i < connections; ++i) {
        // Owned by the transfer: freed on the network thread once it has ended.
        struct WarmUp {
            net_detail::CurlEasy handle = net_detail::newTransferHandle();
            net_detail::ResponseSink sink;
        };
        auto* w = new WarmUp;
        CURL* h = w->handle.get();
        FetchOptions options;
        options.followRedirects = false;
        options.maxBodyBytes = 64 * 1024;
        if (h == nullptr || !net_detail::setUpGet(h, root, options, w->sink) ||
            curl_easy_setopt(h, CURLOPT_NOBODY, 1L) != CURLE_OK) {
            // No transfer was started for this one, so no callback will free it. Earlier rounds
            // have started theirs, hence true from the second round on.
            delete w;
            return i > 0;
        }
        net_detail::startTransfer(h, [w](CURLcode) { delete w; });
    }
    return true;
}

}  // namespace kestrel
