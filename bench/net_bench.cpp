// 200 sequential downloads of a 20 KB image from a loopback server, three ways in one run:
// fetchImage, a bare libcurl loop reusing one handle (the limit), and a new connection each time.
//
// Then 20 downloads over HTTPS (nghttpx with a test authority the program adds to the system's
// store), each on a new TLS connection: fetchImage, whose authorities libcurl parses once and
// keeps, beside a bare libcurl handle given the same bundle as a file and as a block of memory
// (parsed again for every connection).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <memory>
#include <string>

#include "net/authorities.h"
#include "net/fetch.h"
#include "tests/support/delay_line.h"
#include "tests/support/loopback_server.h"
#include "tests/support/test_files.h"
#include "tests/support/tls_front.h"

namespace {

constexpr int kRequests = 200;
const std::string kImage(20 * 1024, '\x5A');

kestrel::test::LoopbackServer& server() {
    static kestrel::test::LoopbackServer* instance = [] {
        auto* s = new kestrel::test::LoopbackServer;
        // Headers and body go out in two writes; without this, Nagle and delayed ACKs would
        // cost every reused connection tens of milliseconds and hide the client's own cost.
        s->http().set_tcp_nodelay(true);
        s->http().Get("/poster.jpg", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kImage, "image/jpeg");
        });
        s->start();
        return s;
    }();
    return *instance;
}

std::size_t collect(char* ptr, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(ptr, size * count);
    return size * count;
}

bool bareGet(CURL* h, const std::string& url) {
    std::string body;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    return curl_easy_perform(h) == CURLE_OK && body.size() == kImage.size();
}

void BM_FetchImage(benchmark::State& state) {
    const std::string url = server().url("/poster.jpg");
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            if (kestrel::fetchImage(url).size() != kImage.size()) state.SkipWithError("short");
        }
    }
    state.SetItemsProcessed(state.iterations() * kRequests);
}

void BM_BareCurlReusedHandle(benchmark::State& state) {
    const std::string url = server().url("/poster.jpg");
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), &curl_easy_cleanup);
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            if (!bareGet(h.get(), url)) state.SkipWithError("short");
        }
    }
    state.SetItemsProcessed(state.iterations() * kRequests);
}

void BM_NewConnectionPerRequest(benchmark::State& state) {
    const std::string url = server().url("/poster.jpg");
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(),
                                                                  &curl_easy_cleanup);
            if (!bareGet(h.get(), url)) state.SkipWithError("short");
        }
    }
    state.SetItemsProcessed(state.iterations() * kRequests);
}

constexpr int kTlsRequests = 20;

// The server behind a TLS front, and a line before the front (no delay) that drops every
// connection on demand, so that each download opens a new one.
struct TlsSetting {
    kestrel::test::TestAuthority authority;
    std::unique_ptr<kestrel::test::TlsFront> front;
    std::unique_ptr<kestrel::test::DelayLine> line;
    std::string url;
    std::string bundleFile;  // the system's store and the test authority, as the program trusts
    std::string bundle;      // the same, in memory

    TlsSetting() {
        if (!authority.ok() || kestrel::test::nghttpxPath().empty()) return;
        front = std::make_unique<kestrel::test::TlsFront>(
            authority, kestrel::test::TlsFrontOptions{.backendPort = server().port()});
        if (front->port() <= 0) return;
        line = std::make_unique<kestrel::test::DelayLine>(front->port(), 0);
        if (line->port() <= 0 || !kestrel::trustAddedAuthorities(authority.bundleFile())) return;
        const auto trusted = kestrel::net_detail::trustedBundle();
        if (!trusted || trusted->file.empty()) return;
        bundleFile = trusted->file;
        bundle = kestrel::test::readWholeFile(bundleFile);
        url = "https://127.0.0.1:" + std::to_string(line->port()) + "/poster.jpg";
    }
};

TlsSetting& tls() {
    static TlsSetting* instance = new TlsSetting;
    return *instance;
}

void BM_FetchImageNewTlsConnection(benchmark::State& state) {
    TlsSetting& t = tls();
    if (t.url.empty()) return state.SkipWithError("no TLS front (openssl, nghttpx)");
    for (auto _ : state) {
        for (int i = 0; i < kTlsRequests; ++i) {
            t.line->dropConnections();
            if (kestrel::fetchImage(t.url).size() != kImage.size()) state.SkipWithError("short");
        }
    }
    state.SetItemsProcessed(state.iterations() * kTlsRequests);
}

// One handle, so that libcurl's kept store and TLS session serve every connection it opens.
void bareTlsConnections(benchmark::State& state, bool fromMemory) {
    TlsSetting& t = tls();
    if (t.url.empty()) return state.SkipWithError("no TLS front (openssl, nghttpx)");
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), &curl_easy_cleanup);
    curl_easy_setopt(h.get(), CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h.get(), CURLOPT_CAPATH, static_cast<char*>(nullptr));
    if (fromMemory) {
        curl_blob blob{t.bundle.data(), t.bundle.size(), CURL_BLOB_COPY};
        curl_easy_setopt(h.get(), CURLOPT_CAINFO_BLOB, &blob);
    } else {
        curl_easy_setopt(h.get(), CURLOPT_CAINFO, t.bundleFile.c_str());
    }
    for (auto _ : state) {
        for (int i = 0; i < kTlsRequests; ++i) {
            if (!bareGet(h.get(), t.url)) state.SkipWithError("short");
        }
    }
    state.SetItemsProcessed(state.iterations() * kTlsRequests);
}

void BM_BareCurlNewTlsConnectionBundleFile(benchmark::State& state) {
    bareTlsConnections(state, false);
}

void BM_BareCurlNewTlsConnectionBundleInMemory(benchmark::State& state) {
    bareTlsConnections(state, true);
}

BENCHMARK(BM_BareCurlReusedHandle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FetchImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NewConnectionPerRequest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FetchImageNewTlsConnection)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareCurlNewTlsConnectionBundleFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareCurlNewTlsConnectionBundleInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
