// The program's build-time settings, gathered in one record that AppState holds. The program
// reads no command line, environment or file: defaultSettings takes the values CMake wrote into
// the generated header, and tests build their own Settings with the ports they chose.
#pragma once

#include <string>

namespace kestrel {

enum class Edition { V14, V13 };

struct Settings {
    // Every text is GBK, like all program text.
    std::string catalogueServerBase;  // "http://" + host, no trailing slash
    std::string searchServerBase;     // "http://" + host, no trailing slash
    std::string publisherSiteUrl;     // its page carries the play lines; the about link
    std::string displayName;
    std::string publisherName;
    Edition edition = Edition::V14;
    // Edition 1.3 only.
    std::string builtInInterface;
    std::string listingUrl;
    std::string listingCookie;
    std::string fallbackListUrl;
    std::string forumUrl;
    // The play window checks every line in the background and marks each in its chooser.
    bool probePlayLines = true;
};

Settings defaultSettings(Edition edition);

// " v1.4" or " v1.3": what follows displayName in the play window's caption.
std::string versionText(Edition edition);

}  // namespace kestrel
