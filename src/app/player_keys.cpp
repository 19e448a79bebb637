/*
 * Builds the --help key table from kPlayerKeys: names are padded to 14 columns, and a longer one
 * is never cut.
 */
#include "app/player_keys.h"

#include <algorithm>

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

}  // namespace kestrel
