// The cutting of pages on arbitrary pages: the play lines of both editions (their joins compared
// with joining one tag at a time, on inputs small enough for that quadratic form), the
// catalogue's list block and the episode schemes of a title page.
#include <string>

#include "fuzz_input.h"
#include "pages/episode_cutting.h"
#include "pages/list_page.h"
#include "pages/play_line_page.h"
#include "text/pattern.h"

using namespace kestrel;

namespace {

constexpr size_t kOracleLimit = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput in(data, size);
    const std::string_view page = in.field();

    TextList tags;
    extractOptionTags(page, tags);
    const std::string pageOrder = joinTagsInPageOrder(tags);
    const std::string lastFirst = joinTagsLastFirst(tags);
    FUZZ_CHECK(pageOrder.size() == lastFirst.size());
    if (page.size() <= kOracleLimit) {
        std::string appended, prepended;
        for (const std::string& tag : tags) {
            appended += "\r\n" + tag;
            prepended = tag + "\r\n" + prepended;
        }
        FUZZ_CHECK(pageOrder == appended);
        FUZZ_CHECK(lastFirst == prepended);
    }
    for (const TextList& lines : {playLinesOf(page), playLinesLastFirst(tags)}) {
        for (const std::string& line : lines) FUZZ_CHECK(!line.empty() && trimSpaces(line) == line);
    }

    const std::string block = cutListBlock(page);
    FUZZ_CHECK(block.size() <= page.size() * 2);

    for (auto scheme : {EpisodeScheme::Numbered, EpisodeScheme::Year, EpisodeScheme::Sites}) {
        const EpisodeCut cut = cutEpisodes(std::string(page), scheme);
        for (const std::string& address : cut.addresses) FUZZ_CHECK(address.starts_with("http://"));
    }
    return 0;
}
