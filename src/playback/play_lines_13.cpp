#include "playback/play_lines_13.h"

#include "app/blocking_call.h"
#include "app/program.h"
#include "net/fetch.h"
#include "net/http_request.h"
#include "pages/play_line_page.h"
#include "text/codepage.h"
#include "text/pattern.h"

namespace kestrel::edition13 {

namespace {

std::string builtInLine(const Settings& settings) { return settings.builtInInterface; }

std::optional<TextList> listingPageLines(Program& program, const QPointer<PlayWindow>& window) {
    const Settings& settings = program.settings();
    const std::string listingUrl = settings.listingUrl;
    const std::string listingCookie = settings.listingCookie;
    // The listing site shows its options only to the session the cookie names; the page comes
    // back as the request decodes it.
    std::string page = runBlocking([listingUrl, listingCookie] {
        return sendHttpRequest({.url = listingUrl, .cookies = listingCookie}).text;
    });
    if (!stillThere(program, window)) return std::nullopt;

    TextList lines;
    if (extractOptionTags(page, lines) == 0) {
        const std::string fallbackUrl = settings.fallbackListUrl;
        page = runBlocking([fallbackUrl] { return utf8ToGbk(fetchPage(fallbackUrl)); });
        if (!stillThere(program, window)) return std::nullopt;
        extractOptionTags(page, lines);
    }
    // The last option of the page becomes the first fetched line. When neither page had a tag
    // the built-in line is the only one.
    return playLinesLastFirst(lines);
}

}  // namespace

const LineSource& listingLines() {
    static const LineSource source{.builtInLine = builtInLine, .fetchLines = listingPageLines};
    return source;
}

}  // namespace kestrel::edition13
