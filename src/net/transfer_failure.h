// How a finished libcurl transfer failed, as the net library reports it.
#pragma once

#include <curl/curl.h>

#include "net/fetch_failure.h"

namespace kestrel::net_detail {

// What a failed transfer's result code says went wrong: Refused, NoSuchHost, TimedOut,
// BadCertificate, NotWeb or Other (None for CURLE_OK, which says nothing of the status).
FailureKind failureKindOf(CURLcode code);

// From the transfer's result code and its last response status.
FetchFailure transferFailure(CURL* handle, CURLcode code);

// A failure of the given kind on the address the transfer ended on, with its last status.
FetchFailure transferFailure(CURL* handle, FailureKind kind);

}  // namespace kestrel::net_detail
