#include "playback/about.h"

#include <QDesktopServices>
#include <QUrl>
#include <vector>

#include "app/program.h"
#include "engine/web_address.h"
#include "pages/site_host.h"
#include "text/codepage.h"
#include "ui/convert.h"

namespace kestrel {

std::string aboutText(const Settings& settings) {
    const bool v13 = settings.edition == Edition::V13;
    std::vector<std::string> paragraphs = {
        settings.displayName + (v13 ? "  v1.3" : "  v1.4"),
        utf8ToGbk(v13 ? "更新日期: 2017年3月28日" : "更新日期: 2017年4月3日"),
        utf8ToGbk("官方网站: ") + siteHost(settings.publisherSiteUrl),
        utf8ToGbk("作者: ") + settings.publisherName,
    };
    if (v13) {
        paragraphs.push_back(utf8ToGbk("于2017年3月26日 首发"));
        paragraphs.push_back(settings.forumUrl);
    }
    std::string text;
    for (const std::string& p : paragraphs) {
        if (!text.empty()) text += "\r\n\r\n";
        text += p;
    }
    return text;
}

void openAbout(Program& program) { program.openAbout(); }

void onAboutWindowCreated(Program& program, AboutWindow& window) {
    window.标签EX1->setCaption(aboutText(program.settings()));
}

void openPublisherSite(Program& program) {
    // The desktop starts its browser on its own; the outcome is not looked at. Only a web
    // address goes there: any other scheme would start whatever program the desktop has for it.
    const QUrl url(toQString(program.settings().publisherSiteUrl));
    if (isHttpUrl(url)) QDesktopServices::openUrl(url);
}

}  // namespace kestrel
