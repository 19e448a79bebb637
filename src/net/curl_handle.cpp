#include "net/curl_handle.h"

#include <mutex>

#include "net/stop_flag.h"

namespace kestrel::net_detail {

void CurlEasyDeleter::operator()(CURL* handle) const {
    if (handle != nullptr) curl_easy_cleanup(handle);
}

void CurlSlistDeleter::operator()(curl_slist* list) const {
    if (list != nullptr) curl_slist_free_all(list);
}

bool ensureCurlGlobal() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

namespace {

// Kept for the life of the thread so that keep-alive connections are reused across calls.
thread_local CurlEasy tThreadHandle;
thread_local bool tThreadHandleInUse = false;

int stopCheck(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return stopRequested() ? 1 : 0;
}

}  // namespace

HandleLease::HandleLease(bool fresh) {
    if (!ensureCurlGlobal()) return;
    if (!fresh && !tThreadHandleInUse) {
        if (!tThreadHandle) tThreadHandle.reset(curl_easy_init());
        if (!tThreadHandle) return;
        curl_easy_reset(tThreadHandle.get());
        handle_ = tThreadHandle.get();
        tThreadHandleInUse = true;
        leasedThreadHandle_ = true;
        return;
    }
    owned_.reset(curl_easy_init());
    handle_ = owned_.get();
}

HandleLease::~HandleLease() {
    if (leasedThreadHandle_) tThreadHandleInUse = false;
}

void installStopCheck(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &stopCheck);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
}

std::size_t writeToSink(char* ptr, std::size_t size, std::size_t count, void* sink) {
    auto* body = static_cast<BodySink*>(sink);
    const std::size_t bytes = size * count;
    if (body->data.size() + bytes > body->cap) {
        body->overflow = true;
        return 0;
    }
    try {
        body->data.append(ptr, bytes);
    } catch (...) {
        return 0;
    }
    return bytes;
}

}  // namespace kestrel::net_detail
