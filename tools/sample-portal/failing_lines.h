// Parsing sites that fail each way a real one does: nobody listening, a host name that never
// resolves, slow to answer, an error status, a chain of redirects, a redirect out of the web, and
// an address without a scheme. A publisher page and an edition 1.3 listing offer them as play
// lines; each line is named by its kind.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sample-portal/hostile.h"

namespace kestrel {

// Every kind, in the order the pages list them by default: "refused", "no-host", "slow-2s",
// "slow-8s", "not-found", "server-error", "redirect-chain", "to-scheme", "no-scheme", "live".
// "parse-N" (N = 1 to 10) names the portal's healthy parsing line N as well.
const std::vector<std::string>& failingLineKinds();

// The play-line prefix of a kind on the portal at base; empty for an unknown kind.
std::string failingLinePrefix(const std::string& base, const std::string& kind);

// A port on 127.0.0.1 that is held by this process but never listened on, so every connection
// to it is refused.
int refusingPort();

// Answers paths under /lines/; false for any other path. target is the path with its query, as
// sent; param reads a query parameter (decoded, empty when absent). firstByteDelayMs: how long
// the answer is held back before anything of it is sent.
//   /lines/publisher/?lines=KIND,KIND...  the lines as option tags, in that order (default: all
//                                          kinds in the default order)
//   /lines/listing/?lines=...              the same, listed last first, so that edition 1.3
//                                          numbers them in the order given
bool failingLineAnswer(const std::string& base, const std::string& path, const std::string& target,
                       const std::function<std::string(const std::string&)>& param,
                       PortalAnswer& out, int& firstByteDelayMs);

}  // namespace kestrel
