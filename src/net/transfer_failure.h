// How a finished libcurl transfer failed, as the net library reports it.
#pragma once

#include <curl/curl.h>

#include "net/fetch_failure.h"

namespace kestrel::net_detail {

// From the transfer's result code and, when it succeeded, its last response status.
FetchFailure transferFailure(CURL* handle, CURLcode code);

}  // namespace kestrel::net_detail
