// 200 sequential downloads of a 20 KB image from a loopback server, three ways in one run:
// fetchImage, a bare libcurl loop reusing one handle (the limit), and a new connection each time.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <memory>
#include <string>

#include "net/fetch.h"
#include "tests/support/loopback_server.h"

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

BENCHMARK(BM_BareCurlReusedHandle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FetchImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NewConnectionPerRequest)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
