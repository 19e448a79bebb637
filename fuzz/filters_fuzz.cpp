// The filter engine on arbitrary lists and addresses: the token index gives what trying every
// filter gives, and the hiding sheet stays one plain rule per selector.
#include <string>
#include <vector>

#include "filters/filter_engine.h"
#include "fuzz_input.h"

using namespace kestrel::filters;

// The input is read in a fixed order: three fields ended by zero bytes, then one byte for the
// type. A short input leaves the later fields empty and the type 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kestrel::fuzz::FuzzInput in(data, size);
    const std::string_view list = in.field();
    const std::string_view url = in.field();
    const std::string_view page = in.field();
    // The remainder keeps the cast within 0 to 12: a byte of 15 gives type 2.
    const auto type = static_cast<ResourceType>(in.byte() % 13);

    FilterEngine engine;
    engine.addList("fuzz", list);
    engine.finish();
    const bool blocked = engine.check({url, page, type}).blocked;

    // The same filters one by one, without the index (page exceptions aside).
    bool block = false, allow = false, important = false, pageException = false;
    const RequestFacts facts(Request{url, page, type});
    size_t at = 0;
    // The bound is inclusive, so a last line without a line end is still read, and at = end + 1
    // then passes the size and ends the loop. In "a\r\nb" the pair gives an empty line between "a"
    // and "b", which is skipped below.
    while (at <= list.size()) {
        size_t end = list.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = list.size();
        std::string_view line = list.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        if (line.empty() || line.front() == '!' || line.front() == '[' ||
            line.size() > kMaxLineLength || findHidingMarker(line).at != std::string_view::npos ||
            line.find("$$") != std::string_view::npos ||
            line.find("#+js") != std::string_view::npos) {
            continue;
        }
        ParsedNetworkFilter p = parseNetworkFilter(line);
        if (!p.filter) continue;
        // Noted before the match is tried: one such filter anywhere in the list drops the
        // comparison below, whether or not it fits this page.
        if (p.filter->pageScope & kScopeDocument) pageException = true;
        if (p.filter->types != 0 && p.filter->matches(facts)) {
            (p.filter->exception ? allow : block) = true;
            important = important || p.filter->important;
        }
    }
    // An important match blocks even when an exception matches too; otherwise a single matching
    // exception outweighs any number of blocking filters.
    if (!pageException) FUZZ_CHECK(blocked == (important || (block && !allow)));

    const std::string sheet = engine.hidingStyleSheet(page);
    int depth = 0;
    for (char c : sheet) {
        // A nested "a{b{" would bring the depth to 2, and a stray "}" to -1; both fail here.
        if (c == '{') FUZZ_CHECK(++depth == 1);
        if (c == '}') FUZZ_CHECK(--depth == 0);
    }
    FUZZ_CHECK(depth == 0);
    return 0;
}
