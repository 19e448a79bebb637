// sample-portal: serves every outside site of the program on one loopback port until SIGINT or
// SIGTERM.
#include <QGuiApplication>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sample-portal/portal.h"

namespace {

void usage() {
    std::printf(
        "usage: sample-portal [options]\n"
        "  --port N               port on 127.0.0.1 (0 picks a free one; default 18080)\n"
        "  --log-requests         print the method and target of every request as it comes\n"
        "  --latency-ms N         delay before every answer and once per new connection\n"
        "  --fail PREFIX=MODE     fail requests whose target starts with PREFIX; MODE is one of\n"
        "                         no-answer slow-drip reset server-error not-found huge-body\n"
        "                         garbage invalid-utf8 empty no-markers many-titles\n"
        "                         giant-poster oversized-poster none\n"
        "  --listing-cookie TEXT  cookie text that /listing/ asks for\n"
        "  --public-base URL      scheme, host and port of the addresses the pages write, when\n"
        "                         a front serves the portal (e.g. https://127.0.0.1:18443)\n"
        "  --huge-body-bytes N    size of the huge-body answer (default 100 MB)\n"
        "  --drip-bytes N         slow-drip: bytes per step (default 16)\n"
        "  --drip-interval-ms N   slow-drip: pause between steps (default 100)\n"
        "  --max-connections N    serve at most N connections at once, closing any beyond them\n"
        "                         before an answer (default 0: no limit)\n"
        "  --media-dir DIR        folder of the video clips served under /media/\n");
}

// Succeeds only when the whole of text is a number: strtoll leaves end at the first character it
// did not take. "250" gives 250; "250ms" fails because end stops at the m, and "" fails because
// end stays at text. value is written even on failure, and negative numbers pass, so the caller
// has to test for them.
bool readInt(const char* text, long long& value) {
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return end && *end == '\0' && end != text;
}

}  // namespace

int main(int argc, char** argv) {
    kestrel::PortalOptions options;
#ifdef KESTREL_INSTALLED_MEDIA_DIR
    options.mediaDir = KESTREL_INSTALLED_MEDIA_DIR;
#endif
    int port = 18080;
    bool logRequests = false;
    std::vector<std::pair<std::string, kestrel::FailureMode>> failures;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        }
        if (arg == "--log-requests") {
            logRequests = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "sample-portal: %s needs a value\n", arg.c_str());
            return 2;
        }
        const char* value = argv[++i];
        long long n = 0;
        if (arg == "--listing-cookie") {
            options.listingCookie = value;
        } else if (arg == "--public-base") {
            options.publicBase = value;
        } else if (arg == "--media-dir") {
            options.mediaDir = value;
        } else if (arg == "--fail") {
            std::string v = value;
            size_t eq = v.rfind('=');
            kestrel::FailureMode mode;
            if (eq == std::string::npos || !kestrel::parseFailureMode(v.substr(eq + 1), mode)) {
                std::fprintf(stderr, "sample-portal: --fail wants PREFIX=MODE, got %s\n", value);
                return 2;
            }
            failures.emplace_back(v.substr(0, eq), mode);
        } else if (!readInt(value, n) || n < 0) {
            std::fprintf(stderr, "sample-portal: %s wants a number, got %s\n", arg.c_str(), value);
            return 2;
        } else if (arg == "--port" && n <= 65535) {
            port = static_cast<int>(n);
        } else if (arg == "--latency-ms") {
            options.latencyMs = static_cast<int>(n);
        } else if (arg == "--huge-body-bytes") {
            options.hugeBodyBytes = n;
        } else if (arg == "--drip-bytes") {
            options.dripBytes = static_cast<int>(n);
        } else if (arg == "--drip-interval-ms") {
            options.dripIntervalMs = static_cast<int>(n);
        } else if (arg == "--max-connections") {
            options.maxConnections = static_cast<int>(n);
        } else {
            std::fprintf(stderr, "sample-portal: unknown option %s\n", arg.c_str());
            usage();
            return 2;
        }
    }

    // Every thread started from here on leaves the two stopSignals to sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Poster captions need fonts, which need a GUI application; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    kestrel::SamplePortal portal(options);
    for (const auto& [prefix, mode] : failures) portal.setFailure(prefix, mode);
    const int actual = portal.start(port);
    if (actual <= 0) {
        std::fprintf(stderr, "sample-portal: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("sample-portal listening on http://127.0.0.1:%d\n", actual);
    std::fflush(stdout);

    // The log as it grows, for whoever watches from outside (the package test).
    std::atomic<bool> stopping{false};
    std::thread logger;
    if (logRequests) {
        logger = std::thread([&portal, &stopping] {
            size_t printed = 0;
            while (!stopping) {
                const auto log = portal.requestLog();
                for (; printed < log.size(); ++printed) {
                    std::printf("%s %s\n", log[printed].method.c_str(),
                                log[printed].target.c_str());
                }
                std::fflush(stdout);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }

    int received = 0;
    sigwait(&stopSignals, &received);
    stopping = true;
    if (logger.joinable()) logger.join();
    portal.stop();
    return 0;
}
