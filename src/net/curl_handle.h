// libcurl plumbing shared by the transfers of this folder: one global initialisation, the
// calling thread's reusable easy handle and the set-up every transfer shares.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <string>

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

// A handle for one transfer. It is the thread's kept handle (reset, its connection cache kept)
// unless that one is already in use further up the stack or `fresh` asks for a new one, e.g. to
// give a transfer its own cookie engine. Empty when no handle could be made.
class HandleLease {
  public:
    explicit HandleLease(bool fresh = false);
    ~HandleLease();
    HandleLease(const HandleLease&) = delete;
    HandleLease& operator=(const HandleLease&) = delete;
    CURL* get() const { return handle_; }

  private:
    CURL* handle_ = nullptr;
    CurlEasy owned_;
    bool leasedThreadHandle_ = false;
};

// What a response leaves behind: the body up to a cap, and the header block of the response
// being received. A new status line starts a new block and drops the body so far, so after
// redirects and interim (1xx) responses only the last response remains.
struct ResponseSink {
    std::string body;
    std::size_t cap = 0;
    bool overflow = false;  // a write went beyond the cap and failed the transfer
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

// The socket callbacks of every transfer: a connection opened ahead (preconnect) to the address
// curl is about to connect to is handed over as already connected; otherwise a new socket.
curl_socket_t openSocket(void* unused, curlsocktype purpose, curl_sockaddr* address);
int socketOptions(void* unused, curl_socket_t fd, curlsocktype purpose);

// The step of the shared set-up that libcurl refused, if any.
enum class SetupStep { kDone, kRequest, kTimeouts, kRedirects };

// Sets up a GET of `url` on a fresh or reset handle: http and https only (redirects too), peer and
// host verified, no signals, the stop flag watched, the limits, and the response collected into
// `sink`, which must outlive the transfer. The caller adds what is its own.
SetupStep setUpTransfer(CURL* handle, const std::string& url, const TransferLimits& limits,
                        ResponseSink& sink);

}  // namespace kestrel::net_detail
