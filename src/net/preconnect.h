// Connections opened ahead of the downloads that will need them. A title lookup knows, while the
// hidden browser is still loading the search page, that its next downloads (the title page, the
// poster, the synopsis) go to the search server, so their connection set-up, one round trip
// each, need not wait for the page: it runs beside it, as a desktop browser's preconnect does.
//
// A connection opened here is taken by the next transfer of this folder to the same address
// and port (curl asks for a socket, and gets the open one). One not taken in time is closed; one
// the server has closed meanwhile is never handed out.
#pragma once

#include <chrono>
#include <string>

namespace kestrel {

struct PreconnectOptions {
    int connections = 1;                             // how many to open
    std::chrono::milliseconds connectTimeout{5000};  // per connection, as CURLOPT_CONNECTTIMEOUT_MS
    // Unused connections are closed after this: well within the time servers give a new
    // connection for its first request, so that one is not closed by both ends at once.
    std::chrono::milliseconds keepFor{5000};
};

// Opens connections to the host and port of url in the background and returns at once. Only for
// http and https URLs with a host; nothing when the environment names a proxy for the scheme
// (the transfers then connect to the proxy, and a direct connection would go around it).
// Returns whether anything was started.
bool preconnect(const std::string& url, PreconnectOptions options = {});

// Connections opened and not taken yet, for tests.
int preconnectedCount();

}  // namespace kestrel
