#include "playback/manual_entry.h"

#include "app/busy.h"
#include "app/program.h"
#include "text/codepage.h"
#include "text/extract.h"
#include "ui/dialogs.h"

namespace kestrel {

void enterManualLink(Program& program) {
    AppState& s = program.state();
    if (!passesBusyRule(s, BusyGuard::BothFlags)) return;

    static const std::string prompt =
        utf8ToGbk("到喜欢的网站找到播放地址复制粘贴到本初确定即可,请输入正确的http或者https地址");
    static const std::string title = utf8ToGbk("手动输入视频连接");
    std::string field;
    if (inputBox(prompt, title, field)) s.manualLink = field;

    // Cancel is not looked at: the last accepted text is tried again. The address is used
    // exactly as typed.
    if (findText(s.manualLink, "http", 1, true) > 0) {
        s.videoLink = s.manualLink;
        s.selectedTitle.clear();
        // A typed address is no title of the catalogue: it is not kept in the history.
        s.library->forgetEpisode();
        program.openPlayWindow();
        return;
    }
    static const std::string wrongAddress = utf8ToGbk("请输入正确网站地址,支持 http 或者 https");
    messageBox(wrongAddress);
}

}  // namespace kestrel
