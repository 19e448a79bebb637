#include "pages/play_line_page.h"

#include "text/pattern.h"

namespace kestrel {

namespace {

constexpr std::string_view kLineBreak = "\r\n";

size_t joinedSize(const TextList& tags) {
    size_t size = 0;
    for (const std::string& tag : tags) size += tag.size() + kLineBreak.size();
    return size;
}

}  // namespace

std::string joinTagsInPageOrder(const TextList& tags) {
    std::string joined;
    joined.reserve(joinedSize(tags));
    for (const std::string& tag : tags) joined.append(kLineBreak).append(tag);
    return joined;
}

std::string joinTagsLastFirst(const TextList& tags) {
    // Built once from the back: putting each tag in front of the text so far would copy the
    // whole text again for every tag.
    std::string joined;
    joined.reserve(joinedSize(tags));
    for (auto it = tags.rbegin(); it != tags.rend(); ++it) joined.append(*it).append(kLineBreak);
    return joined;
}

TextList cutOptionValues(std::string_view joined) {
    TextList lines;
    extractAllBetween(joined, "<option value=\"", "\"", lines);
    return lines;
}

TextList playLinesOf(std::string_view page) {
    TextList tags;
    extractOptionTags(page, tags);
    return cutOptionValues(joinTagsInPageOrder(tags));
}

TextList playLinesLastFirst(const TextList& tags) {
    return cutOptionValues(joinTagsLastFirst(tags));
}

}  // namespace kestrel
