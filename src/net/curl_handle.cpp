/*
 * Prepares libcurl handles for single transfers and gathers what each response leaves behind.
 * setUpTransfer hands libcurl the sink and the callbacks; while the transfer runs, collectHeader
 * and collectBody fill that one sink and stopCheck decides whether to go on. A new status line
 * resets the sink, so the header and body callbacks depend on each other's state. Transfers that
 * share a BodyBudget also share its count of held bytes, which both callbacks keep in step with
 * the bodies.
 */
#include "net/curl_handle.h"

#include <mutex>
#include <string_view>

#include "net/authorities.h"
#include "net/stop_flag.h"
#include "text/ascii.h"

namespace kestrel::net_detail {

// The first result is kept for the life of the process: a failed initialisation is not tried
// again, and later calls return the same false.
bool ensureCurlGlobal() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

// The global set-up comes first because curl_easy_init would otherwise run it implicitly, outside
// the once flag. The result may hold null, so callers test it before use.
CurlEasy newTransferHandle() {
    if (!ensureCurlGlobal()) return {};
    return CurlEasy(curl_easy_init());
}

namespace {

// A return of 1 makes libcurl abort the transfer, which failureKindOf then reports as Other. A
// null `cancel` leaves only the program-wide stop flag to watch.
int stopCheck(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* flag = static_cast<const std::atomic<bool>*>(cancel);
    return stopRequested() || (flag != nullptr && flag->load()) ? 1 : 0;
}

std::size_t collectBody(char* ptr, std::size_t size, std::size_t count, void* userdata) {
    auto* sink = static_cast<ResponseSink*>(userdata);
    const std::size_t bytes = size * count;
    // Tested before appending, so the body never grows past the cap. With a cap of 100 and 90
    // bytes held, 10 more fit exactly, while 20 more set overflow; returning 0 instead of 20 makes
    // libcurl fail the transfer.
    if (sink->body.size() + bytes > sink->cap) {
        sink->overflow = true;
        return 0;
    }
    BodyBudget* budget = sink->budget;
    // Nothing is stored or counted when pausing, because libcurl delivers the same bytes again
    // after the transfer is resumed. Counting them here would charge the budget twice.
    if (budget != nullptr && !sink->mayExceed.load() &&
        budget->held.load() + bytes > budget->limit) {
        sink->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    // An exception must not pass through libcurl's C frames, so a failed allocation becomes a
    // write error instead.
    try {
        sink->body.append(ptr, bytes);
    } catch (...) {
        return 0;
    }
    // Counted only once the append has succeeded, so the budget matches the bytes really held.
    if (budget != nullptr) budget->held += bytes;
    return bytes;
}

// Whether libcurl names the system's store as a file, which the bundles then hold.
bool systemBundleKnown() {
    static const bool known = [] {
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        return info != nullptr && info->cainfo != nullptr;
    }();
    return known;
}

std::size_t collectHeader(char* ptr, std::size_t size, std::size_t count, void* userdata) {
    auto* sink = static_cast<ResponseSink*>(userdata);
    const std::size_t bytes = size * count;
    const std::string_view line(ptr, bytes);
    try {
        // A status line opens the next response's block. The budget gives back the old body's size
        // before the body is cleared, since afterwards that size is lost. The character after the
        // first space tells interim responses apart: "HTTP/1.1 100 Continue" has '1' there,
        // "HTTP/1.1 200 OK" has '2'.
        if (startsWithIgnoringCase(line, "http/")) {
            sink->headerBlock.clear();
            if (sink->budget != nullptr) sink->budget->held -= sink->body.size();
            sink->body.clear();
            const std::size_t space = line.find(' ');
            sink->interim = space != std::string_view::npos && space + 1 < line.size() &&
                            line[space + 1] == '1';
        }
        sink->headerBlock.append(line);
    } catch (...) {
        return 0;
    }
    // The empty line closes a block. A followed redirect, 302 and then 200, therefore counts two
    // final blocks, while a 100 before them adds none.
    if ((line == "\r\n" || line == "\n") && !sink->interim) ++sink->finalBlocksDone;
    return bytes;
}

}  // namespace

// Stops at the first setting libcurl refuses and returns the group it belongs to; the handle is
// then only partly set up and must not be used for a transfer.
SetupStep setUpTransfer(CURL* h, const std::string& url, const TransferOptions& options,
                        ResponseSink& sink, const std::atomic<bool>* cancel) {
    // curl_easy_setopt is variadic and converts nothing, so each value must already have the type
    // its option reads. That is why the calls pass 1L, curl_off_t and a plain void pointer.
    const auto set = [h](CURLoption option, auto value) {
        return curl_easy_setopt(h, option, value) == CURLE_OK;
    };
    sink.cap = options.maxBodyBytes;
    void* const sinkData = &sink;
    // The size limit lets libcurl refuse a body whose announced length is too large; collectBody's
    // cap covers lengths that are not announced. stopCheck is called only while CURLOPT_NOPROGRESS
    // is 0. libcurl copies the URL and user agent strings, but keeps the sink and `cancel` as bare
    // pointers.
    if (!set(CURLOPT_URL, url.c_str()) || !set(CURLOPT_PROTOCOLS_STR, "http,https") ||
        !set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https") || !set(CURLOPT_SSL_VERIFYPEER, 1L) ||
        !set(CURLOPT_SSL_VERIFYHOST, 2L) || !set(CURLOPT_NOSIGNAL, 1L) ||
        !set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBodyBytes)) ||
        !set(CURLOPT_WRITEFUNCTION, &collectBody) || !set(CURLOPT_WRITEDATA, sinkData) ||
        !set(CURLOPT_HEADERFUNCTION, &collectHeader) || !set(CURLOPT_HEADERDATA, sinkData) ||
        !set(CURLOPT_XFERINFOFUNCTION, &stopCheck) ||
        !set(CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel)) ||
        !set(CURLOPT_NOPROGRESS, 0L) ||
        (!options.userAgent.empty() && !set(CURLOPT_USERAGENT, options.userAgent.c_str()))) {
        return SetupStep::kRequest;
    }
    // The authorities come from one file, which libcurl parses once and keeps for later
    // connections (CURLOPT_CA_CACHE_TIMEOUT): parsing the system's ~140 again costs each new
    // connection ~14 ms. It keeps none while a folder of authorities is named beside the file,
    // as its default is, and the system's folder holds the authorities of the system's file.
    const auto trusted = trustedBundle();
    if (trusted && !trusted->file.empty()) {
        if (!set(CURLOPT_CAINFO, trusted->file.c_str())) return SetupStep::kRequest;
    } else if (trusted) {
        // Copied into the handle: the bundle may be replaced while the transfer runs.
        curl_blob blob{const_cast<char*>(trusted->pem.data()), trusted->pem.size(), CURL_BLOB_COPY};
        if (!set(CURLOPT_CAINFO_BLOB, &blob)) return SetupStep::kRequest;
    }
    // The folder is dropped only when a file supplies the system's authorities. If the merged
    // bundle lacks them, the folder setting stays, or only the added authorities would be trusted.
    if ((trusted ? trusted->holdsSystemStore : systemBundleKnown()) &&
        !set(CURLOPT_CAPATH, static_cast<char*>(nullptr))) {
        return SetupStep::kRequest;
    }
    // The second limit covers the whole transfer, connecting and redirects included, not just the
    // time after the connection stands.
    if (!set(CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs) ||
        !set(CURLOPT_TIMEOUT_MS, options.timeoutMs)) {
        return SetupStep::kTimeouts;
    }
    if (!set(CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L) ||
        !set(CURLOPT_MAXREDIRS, options.maxRedirects)) {
        return SetupStep::kRedirects;
    }
    return SetupStep::kDone;
}

bool hasHttpScheme(std::string_view address) {
    return startsWithIgnoringCase(address, "http://") ||
           startsWithIgnoringCase(address, "https://");
}

// The encoding is set only after the shared set-up is complete. The caller learns that something
// was refused, but not which step.
bool setUpGet(CURL* h, const std::string& url, const TransferOptions& options, ResponseSink& sink,
              const std::atomic<bool>* cancel) {
    return setUpTransfer(h, url, options, sink, cancel) == SetupStep::kDone &&
           curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "") == CURLE_OK;
}

}  // namespace kestrel::net_detail
