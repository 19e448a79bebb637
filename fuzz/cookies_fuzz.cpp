// Cookie merging on arbitrary cookie texts.
#include <string>

#include "fuzz_input.h"
#include "net/cookies.h"
#include "text/extract.h"

using namespace kestrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput in(data, size);
    const std::string_view oldText = in.field();
    const std::string_view newText = in.field();

    const std::string oldBare = removeAllSpaces(oldText);
    const std::string newBare = removeAllSpaces(newText);
    FUZZ_CHECK(removeAllSpaces(oldBare) == oldBare);
    FUZZ_CHECK(oldBare.size() <= oldText.size());

    const std::string name = cookieName(newText);
    FUZZ_CHECK(name.find('=') == std::string::npos);
    cookieValue(newText);

    std::string cookies(oldText);
    std::string newCookies(newText);
    const std::string merged = mergeCookies(cookies, newCookies);
    FUZZ_CHECK(merged == cookies);
    FUZZ_CHECK(newCookies == newBare);
    if (newBare.empty()) {
        FUZZ_CHECK(merged == oldBare);
        return 0;
    }

    // Every pair written out has a name and a value that is neither empty nor "deleted", and
    // ends with its own ";".
    FUZZ_CHECK(merged.empty() || merged.back() == ';');
    size_t from = 0;
    while (from < merged.size()) {
        const size_t end = merged.find(';', from);
        const std::string_view pair = std::string_view(merged).substr(from, end - from);
        const size_t eq = pair.find('=');
        FUZZ_CHECK(eq != std::string_view::npos && eq > 0);
        const std::string_view value = pair.substr(eq + 1);
        FUZZ_CHECK(!value.empty() && value != "deleted");
        from = end + 1;
    }

    // The last piece of the response's cookies, when it is a plain pair, is what the merged text
    // holds for its name: nothing after it can change that value.
    std::string_view last = newBare;
    while (!last.empty() && last.back() == ';') last.remove_suffix(1);
    last = last.substr(last.rfind(';') == std::string_view::npos ? 0 : last.rfind(';') + 1);
    const size_t eq = last.find('=');
    if (eq != std::string_view::npos) {
        const std::string_view lastName = last.substr(0, eq);
        const std::string_view lastValue = last.substr(eq + 1);
        if (!lastName.empty() && trimSpaces(lastName) == lastName && !lastValue.empty() &&
            lastValue != "deleted") {
            const std::string pair = std::string(last) + ";";
            FUZZ_CHECK(merged.find(pair) != std::string::npos);
        }
    }
    return 0;
}
