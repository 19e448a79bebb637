// libcurl plumbing shared by the transfers of this folder: one global initialisation, the easy
// handle of one transfer and the set-up every transfer shares.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "net/fetch.h"

namespace kestrel::net_detail {

struct CurlEasyDeleter {
    void operator()(CURL* handle) const;
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlSlistDeleter {
    void operator()(curl_slist* list) const;
};
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistDeleter>;

// curl_global_init, once per process; false when it failed.
bool ensureCurlGlobal();

// A new handle for one transfer; empty when none could be made. Connections are not the
// handle's: they come from the shared cache of transfer_loop.h.
CurlEasy newTransferHandle();

// Bytes that several transfers' bodies may hold together. A transfer that would go beyond it is
// paused (CURL_WRITEFUNC_PAUSE) until its owner makes room and resumes it, unless it may exceed
// it: one transfer at a time must, so that the set always moves on.
struct BodyBudget {
    std::size_t limit = 0;
    std::atomic<std::size_t> held{0};
};

// What a response leaves behind: the body up to a cap, and the header block of the response
// being received. A new status line starts a new block and drops the body so far, so after
// redirects and interim (1xx) responses only the last response remains.
struct ResponseSink {
    std::string body;
    std::size_t cap = 0;
    bool overflow = false;               // a write went beyond the cap and failed the transfer
    BodyBudget* budget = nullptr;        // shared with other transfers, when set
    std::atomic<bool> mayExceed{false};  // of the budget
    std::atomic<bool> paused{false};     // a write waits for room in the budget
    std::string headerBlock;
    int finalBlocksDone = 0;  // complete header blocks that were not interim responses
    bool interim = false;
};

// The settings every transfer of this folder shares.
struct TransferLimits {
    long connectTimeoutMs = 10000;                    // CURLOPT_CONNECTTIMEOUT_MS
    long totalTimeoutMs = kDefaultTotalTimeoutMs;     // CURLOPT_TIMEOUT_MS, the whole exchange
    std::size_t maxBodyBytes = kDefaultMaxBodyBytes;  // CURLOPT_MAXFILESIZE_LARGE and the write
                                                      // callback
    bool followRedirects = true;                      // CURLOPT_FOLLOWLOCATION
    long maxRedirects = kDefaultMaxRedirects;         // CURLOPT_MAXREDIRS
};

// The step of the shared set-up that libcurl refused, if any.
enum class SetupStep { kDone, kRequest, kTimeouts, kRedirects };

// Sets up a GET of `url` on a fresh or reset handle: http and https only (redirects too), peer and
// host verified against the system's store and the added authorities (authorities.h), no signals, the stop flag watched (and `cancel`, when given), the limits, and
// the response collected into `sink`, which must outlive the transfer, as must `cancel`. The
// caller adds what is its own.
SetupStep setUpTransfer(CURL* handle, const std::string& url, const TransferLimits& limits,
                        ResponseSink& sink, const std::atomic<bool>* cancel = nullptr);

// Whether the address names http or https, in any case.
bool hasHttpScheme(std::string_view address);

// Sets up the plain GET of fetch.h: the shared set-up with the caller's options, and any content
// encoding the server offers. False when libcurl refused a setting.
bool setUpGet(CURL* handle, const std::string& url, const FetchOptions& options, ResponseSink& sink,
              const std::atomic<bool>* cancel = nullptr);

}  // namespace kestrel::net_detail
