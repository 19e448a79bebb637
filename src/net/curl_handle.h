// libcurl plumbing shared by the transfers of this folder: one global initialisation, the easy
// handle of one transfer and the set-up every transfer shares.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "net/transfer_options.h"

namespace kestrel::net_detail {

// Frees a libcurl handle with the library's own call for its kind.
template <typename Handle, auto free>
struct CurlFree {
    void operator()(Handle* handle) const {
        if (handle != nullptr) free(handle);
    }
};
using CurlEasy = std::unique_ptr<CURL, CurlFree<CURL, &curl_easy_cleanup>>;
using CurlSlist = std::unique_ptr<curl_slist, CurlFree<curl_slist, &curl_slist_free_all>>;
using CurlMulti = std::unique_ptr<CURLM, CurlFree<CURLM, &curl_multi_cleanup>>;
using CurlShare = std::unique_ptr<CURLSH, CurlFree<CURLSH, &curl_share_cleanup>>;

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

// The step of the shared set-up that libcurl refused, if any.
enum class SetupStep { kDone, kRequest, kTimeouts, kRedirects };

// Sets up a GET of `url` on a fresh or reset handle: http and https only (redirects too), peer and
// host verified against the system's store and the added authorities (authorities.h), no
// signals, the stop flag watched (and `cancel`, when given), the options, and
// the response collected into `sink`, which must outlive the transfer, as must `cancel`. The
// caller adds what is its own.
SetupStep setUpTransfer(CURL* handle, const std::string& url, const TransferOptions& options,
                        ResponseSink& sink, const std::atomic<bool>* cancel = nullptr);

// Whether the address names http or https, in any case.
bool hasHttpScheme(std::string_view address);

// Sets up the plain GET of fetch.h: the shared set-up with the caller's options, and any content
// encoding the server offers. False when libcurl refused a setting.
bool setUpGet(CURL* handle, const std::string& url, const TransferOptions& options,
              ResponseSink& sink, const std::atomic<bool>* cancel = nullptr);

}  // namespace kestrel::net_detail
