// Plain downloads: a whole page as text and a whole file as bytes.
#pragma once

#include <string>
#include <string_view>

#include "net/fetch_failure.h"
#include "net/transfer_options.h"

namespace kestrel {

// Both downloads go through the proxy that the environment names the way curl reads it:
// http_proxy for http (the upper-case HTTP_PROXY is not read), https_proxy or HTTPS_PROXY for
// https, all_proxy or ALL_PROXY for either, and no_proxy or NO_PROXY for the hosts that bypass it
// (loopback included: it is not bypassed unless no_proxy names it). A proxy variable curl cannot
// read, or a proxy that is down, fails the download like a dead server.

// GET of the address, "http://" put in front unless it names http or https. The body up to its
// first zero byte, whatever the status; empty on failure, beyond options.maxBodyBytes or when
// stopped.
std::string fetchPage(std::string_view address, const TransferOptions& options = {});

// fetchPage's body, and why it failed: a failed exchange (empty body) or a status of 400 and
// above (the error page's body, as fetchPage gives it).
struct PageResult {
    std::string body;
    FetchFailure failure;
};
PageResult fetchPageResult(std::string_view address, const TransferOptions& options = {});

// GET of an http or https address: the whole body as bytes, whatever the status. An empty
// address makes no request. Empty on failure or when stopped.
std::string fetchImage(std::string_view address, const TransferOptions& options = {});

}  // namespace kestrel
