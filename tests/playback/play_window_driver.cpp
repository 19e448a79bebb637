#include "tests/playback/play_window_driver.h"

#include <QTest>

#include "playback/line_probes.h"
#include "tests/support/e2e_fixture.h"
#include "tests/support/script_answer.h"
#include "text/codepage.h"
#include "ui/convert.h"
#include "ui/icon_list_box.h"
#include "ui/ui_thread.h"

namespace kestrel::test {

std::string episodeUrl(const std::string& base, const PortalTitle& title, const std::string& ep) {
    return base + "/video/" + title.id + "/" + ep + ".html";
}

std::string parseLine(const std::string& base, int n) {
    return base + "/parse/" + std::to_string(n) + "/?url=";
}

void fillEpisodes(Program& program, const std::vector<Episode>& episodes) {
    MainWindow& w = program.mainWindow();
    IconListBox& list = *w.剧集列表;
    clearItems(list);
    if (list.layout().empty()) {
        addLayoutElement(list, kElementText, 0, 0, 60, 24, false, 4);
        setAddressColumn(list, 2);
    }
    for (const Episode& e : episodes) {
        const int i = addItem(list);
        setCellText(list, i, 1, e.label);
        setCellText(list, i, 2, e.address);
    }
    w.选择夹EX1->setCurrentPage(2);
    flushUiUpdates();
}

void pressEpisode(Program& program, int index) { pressItem(*program.mainWindow().剧集列表, index); }

PlayWindow* waitForPlayWindow(Program& program) {
    const bool ready = waitUntil("the play window's first line", [&] {
        PlayWindow* w = program.playWindow();
        return w && !w->播放链接框->address().empty();
    });
    return ready ? program.playWindow() : nullptr;
}

bool closePlayWindow(Program& program) {
    if (PlayWindow* w = program.playWindow()) w->close();
    return waitUntil("the play window to close", [&] { return program.playWindow() == nullptr; });
}

std::vector<std::pair<std::string, int>> comboItems(const ComboBox& combo) {
    flushUiUpdates();
    std::vector<std::pair<std::string, int>> items;
    for (int i = 1; i <= combo.itemCount(); ++i) {
        items.emplace_back(lineLabel(fromQString(combo.itemText(i - 1))), comboItemValue(combo, i));
    }
    return items;
}

std::string markOf(const ComboBox& combo, int index) {
    const std::string text = gbkToUtf8(fromQString(combo.itemText(index - 1)));
    const std::string separator = " · ";
    const size_t at = text.find(separator);
    return at == std::string::npos ? std::string() : text.substr(at + separator.size());
}

bool waitForEveryLineMarked(const ComboBox& combo) {
    return waitUntil("every line's mark", [&] {
        for (int i = 1; i <= combo.itemCount(); ++i) {
            if (markOf(combo, i).empty()) return false;
        }
        return combo.itemCount() > 0;
    });
}

std::string pageValue(Browser& browser, const std::string& script, std::chrono::milliseconds wait) {
    // A hung page never answers: the caller sees "".
    const auto answer =
        scriptAnswer(browser, QString::fromStdString(script), ScriptWorld::Page, wait);
    return answer.value_or(QVariant()).toString().toStdString();
}

std::string waitForElementText(Browser& browser, const std::string& id, const std::string& text) {
    const std::string script =
        "(function(){var e=document.getElementById('" + id + "');return e?e.textContent:'';})()";
    std::string seen;
    // Asked again and again: an ask lost to a navigation costs a second, not the whole wait.
    EXPECT_TRUE(waitUntil("the page's text", [&] {
        seen = pageValue(browser, script, std::chrono::seconds(1));
        return seen == text;
    }));
    return seen;
}

}  // namespace kestrel::test
