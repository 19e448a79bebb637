// Connections made ready ahead of the transfers that will need them. A title lookup knows, while
// the hidden browser is still loading the search page, that its next downloads (the title page,
// the poster, the synopsis) go to the search server; when no connection to it is kept yet, their
// set-up need not wait for the page. A few small real requests (HEAD of the server's root) run
// beside the page and leave their connections in the cache every transfer shares.
#pragma once

#include <string>

namespace kestrel {

// Sends `connections` HEAD requests to the scheme, host and port of url at once, in the
// background, and returns at once; through the environment's proxy, as every transfer. Only for
// http and https URLs with a host. Returns whether anything was started.
bool warmUpConnections(const std::string& url, int connections);

}  // namespace kestrel
