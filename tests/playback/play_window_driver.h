// Driving the play window the way the user does: episodes pressed in 剧集列表, lines picked in
// the combo, and reading what the browser shows.
#pragma once

#include <QObject>
#include <QUrl>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "app/program.h"
#include "tools/sample-portal/catalogue.h"

namespace kestrel::test {

// Stands in for the desktop's handlers (QDesktopServices::setUrlHandler): records every address
// handed to it.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    std::vector<QUrl> urls;
  public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

struct Episode {
    std::string label;    // column 1
    std::string address;  // column 2
};

// The portal's page of one episode of a title.
std::string episodeUrl(const std::string& base, const PortalTitle& title, const std::string& ep);
// The parsing page of the portal's play line n.
std::string parseLine(const std::string& base, int n);

// Fills 剧集列表 as the episode builders do (two text columns) and shows the details page.
void fillEpisodes(Program& program, const std::vector<Episode>& episodes);
// Presses the left button over item index of 剧集列表.
void pressEpisode(Program& program, int index);
// The play window once its created handler has given its browser an address; nullptr on time-out.
PlayWindow* waitForPlayWindow(Program& program);
// Closes the play window and waits until it is gone; false on time-out.
bool closePlayWindow(Program& program);

// The combo's items: own label (GBK, without the line's mark) and value.
std::vector<std::pair<std::string, int>> comboItems(const ComboBox& combo);
// The check's mark after item index's label (UTF-8); empty while there is none.
std::string markOf(const ComboBox& combo, int index);
// Waits until the combo has items and every one is marked: every line's check has ended.
bool waitForEveryLineMarked(const ComboBox& combo);
// Runs a script in the page and returns its result as text (UTF-8); empty when none came
// within the wait. A script asked as the page navigates is never answered: a caller that asks
// again and again gives a short wait.
std::string pageValue(Browser& browser, const std::string& script,
                      std::chrono::milliseconds wait = std::chrono::seconds(5));
// Waits until the element with the id shows text (UTF-8); returns what it showed last.
std::string waitForElementText(Browser& browser, const std::string& id, const std::string& text);

}  // namespace kestrel::test
