#include "playback/play_lines_13.h"

#include <QPointer>

#include "app/blocking_call.h"
#include "app/program.h"
#include "net/fetch.h"
#include "net/http_request.h"
#include "pages/play_line_page.h"
#include "playback/line_probes.h"
#include "playback/play_lines.h"
#include "text/codepage.h"
#include "text/pattern.h"

namespace kestrel::edition13 {

void onPlayWindowCreated(Program& program, PlayWindow& window) {
    AppState& s = program.state();
    window.播放窗口ex->setCaption(playCaption(s));
    addComboItem(*window.播放接口组合框, lineItemName(), 1);
    s.currentInterface = program.settings().builtInInterface;
    if (!edition13::loadInterfaceLines(program, window)) return;
    showPlayUrl(s, window);
    probePlayLines(program, window, probedItems(program.settings(), s));
}

std::vector<ProbedItem> probedItems(const Settings& settings, const AppState& s) {
    std::vector<ProbedItem> items = {{lineItemName(), settings.builtInInterface + s.videoLink}};
    for (std::size_t j = 1; j <= s.interfaceLines.size(); ++j) {
        items.push_back(
            {lineItemName() + std::to_string(j + 1), s.interfaceLines[j - 1] + s.videoLink});
    }
    return items;
}

bool loadInterfaceLines(Program& program, PlayWindow& window) {
    QPointer<PlayWindow> guard(&window);
    const Settings& settings = program.settings();
    const std::string listingUrl = settings.listingUrl;
    const std::string listingCookie = settings.listingCookie;
    // The listing site shows its options only to the session the cookie names; the page comes
    // back as the request decodes it.
    std::string page = runBlocking([listingUrl, listingCookie] {
        return sendHttpRequest({.url = listingUrl, .cookies = listingCookie}).text;
    });
    if (!stillThere(program, guard)) return false;

    AppState& s = program.state();
    if (extractOptionTags(page, s.interfaceLines) == 0) {
        const std::string fallbackUrl = program.settings().fallbackListUrl;
        page = runBlocking([fallbackUrl] { return utf8ToGbk(fetchPage(fallbackUrl)); });
        if (!stillThere(program, guard)) return false;
        extractOptionTags(page, s.interfaceLines);
    }
    // The last option of the page becomes the first fetched line. When neither page had a tag
    // the list still holds the last lines, which carry no option marker and so give no line.
    s.interfaceLines = playLinesLastFirst(s.interfaceLines);
    if (!stillThere(program, guard)) return false;

    ComboBox& combo = *window.播放接口组合框;
    const int count = static_cast<int>(s.interfaceLines.size());
    for (int j = 1; j <= count; ++j) {
        addComboItem(combo, lineItemName() + std::to_string(j + 1), j + 1);
    }
    // A resumed watch plays on the line it was last played on: the built-in one is item 1.
    const int preferred = preferredLine(s, s.interfaceLines);
    if (preferred > 0) {
        combo.setCurrentSelection(preferred + 1);
        s.currentInterface = s.interfaceLines[preferred - 1];
    } else {
        combo.setCurrentSelection(1);
    }
    s.preferredLinePrefix.clear();
    combo.update();
    return true;
}

void onPlayLineChanged(Program& program, PlayWindow& window) {
    AppState& s = program.state();
    const ComboBox& combo = *window.播放接口组合框;
    const int v = comboItemValue(combo, combo.currentSelection());
    if (v == 1) {
        s.currentInterface = program.settings().builtInInterface;
    } else if (v >= 2 && v - 1 <= static_cast<int>(s.interfaceLines.size())) {
        s.currentInterface = s.interfaceLines[v - 2];
    } else {
        return;
    }
    showPlayUrl(s, window);
    probePlayLines(program, window, probedItems(program.settings(), s));
}

}  // namespace kestrel::edition13
