// The request header block built from arbitrary caller lines and cookies, and the reading of an
// arbitrary response header block.
#include <string>

#include "fuzz_input.h"
#include "net/header_block.h"
#include "text/extract.h"

using namespace kestrel;

namespace {

// Folds ASCII letters only, 'A' (65) to 'a' (97); other bytes must match exactly. The size test
// comes first because the loop indexes b by the length of a.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

// The lines to send name each header once, with a value, and never span a line break.
void checkLines(const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i) {
        FUZZ_CHECK(lines[i].find('\n') == std::string::npos);
        const size_t colon = lines[i].find(": ");
        // The name needs at least one byte before the separator and the value one after it: "A: b"
        // has colon 1, and 1 + 2 < 4 holds.
        FUZZ_CHECK(colon != std::string::npos && colon > 0 && colon + 2 < lines[i].size());
        const std::string_view name = std::string_view(lines[i]).substr(0, colon);
        for (size_t j = 0; j < i; ++j) {
            // Taking the colon into the comparison keeps "Accept" from matching an earlier
            // "Accept-Encoding". An earlier line that is too short gives a shorter piece, which
            // the size test rejects.
            FUZZ_CHECK(!sameIgnoringCase(std::string_view(lines[j]).substr(0, name.size() + 1),
                                         std::string(name) + ":"));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput in(data, size);
    const uint8_t flags = in.byte();
    const std::string_view extraHeaders = in.field();
    const std::string cookies(in.field());
    const std::string_view rawResponse = in.field();

    const std::string block = buildRequestHeaderBlock(extraHeaders, flags & 1 ? &cookies : nullptr);
    FUZZ_CHECK(block.starts_with(extraHeaders));
    FUZZ_CHECK(block.ends_with("\r\n"));
    if (const auto lines = requestHeaderLines(block)) checkLines(*lines);
    // The response bytes serve as a second request block, one that buildRequestHeaderBlock has not
    // shaped. A result without lines is accepted in both calls.
    if (const auto lines = requestHeaderLines(rawResponse)) checkLines(*lines);

    const ResponseHeaderInfo info = readResponseHeaderBlock(rawResponse);
    // Whatever is rewritten in the headers must keep their length.
    FUZZ_CHECK(info.headers.size() == rawResponse.size());
    // The returned headers must already be in normalised form, so normalising them once more
    // changes nothing.
    FUZZ_CHECK(normaliseSetCookie(info.headers) == info.headers);
    FUZZ_CHECK(info.status.find("\r\n") == std::string::npos);
    if (info.redirectLocation) {
        FUZZ_CHECK(info.redirectLocation->find("\r\n") == std::string::npos);
    }
    return 0;
}
