#include "app/player_keys.h"

#include "text/codepage.h"

namespace kestrel {

std::string playerKeysHelp() {
    std::string text = "Keys in the play window, taken before the page sees them:\n";
    for (const PlayerKeyHelp& k : kPlayerKeys) {
        std::string keys = k.keys;
        keys.resize(std::max<std::size_t>(keys.size(), 14), ' ');
        text += "  " + keys + k.english + "\n";
    }
    return text;
}

std::string playerKeysText() {
    std::string text = "快捷键";
    for (const PlayerKeyHelp& k : kPlayerKeys) {
        text += std::string("\r\n") + k.keys + "  " + k.chinese;
    }
    return utf8ToGbk(text);
}

}  // namespace kestrel
