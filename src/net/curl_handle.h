// libcurl plumbing shared by the transfers of this folder: one global initialisation, the
// calling thread's reusable easy handle, the stop check and the body sink.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <string>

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

// Makes the transfer end with CURLE_ABORTED_BY_CALLBACK once the stop flag is raised.
void installStopCheck(CURL* handle);

// Collects a body up to a cap; a write beyond it fails the transfer.
struct BodySink {
    std::string data;
    std::size_t cap = 0;
    bool overflow = false;
};
std::size_t writeToSink(char* ptr, std::size_t size, std::size_t count, void* sink);

}  // namespace kestrel::net_detail
