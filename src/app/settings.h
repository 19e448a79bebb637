// The program's settings, gathered in one record that AppState holds. The build's values
// (defaultSettings) are the defaults; the settings file and then the command line override them
// (chooseSettings). Tests build their own Settings with the ports they chose.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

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
    // A file of PEM certificates whose authorities libcurl and both browsers trust beside the
    // system's store (a company's own authority); the path as the system writes it (UTF-8), not
    // GBK. Empty: the system's store alone.
    std::string caBundle;
    // The play window checks every line in the background and marks each in its chooser.
    bool probePlayLines = true;
    // Watches are recorded in the library; off records nothing and keeps what is there.
    bool history = true;
    // The library file: a local path as the file system spells it (not GBK); empty for none,
    // and then nothing is kept.
    std::string libraryPath;
    // Both browsers refuse what the filter lists name and hide what their hiding rules name.
    bool adBlock = true;
    // The play window reaches the parsing page's video: resume, the next episode, intro and
    // outro, speed and the video's keys.
    bool playerControl = true;
    // The lists read, in this order: the system's (EasyList and EasyPrivacy where Debian's
    // package has them), the files of the setting, then the user's own list next to the
    // settings file. Paths in the file system's encoding.
    std::vector<std::string> systemFilterLists;
    std::vector<std::string> filterLists;
    std::string userFilterList;
    // Hosts of the play lines whose pages are not filtered (the play window's B key).
    std::vector<std::string> adBlockOffSites;
    // The settings file the program read and where it keeps the user's choices; empty: none.
    std::string settingsFile;
    // How the browsers draw: "auto", "software" or "opengl" (ui/drawing.h).
    std::string drawing = "auto";
    // --verbose, on the command line only: what the program chose for the machine (how the
    // browsers draw), read and skipped is said on the diagnostic output.
    bool verbose = false;
};

Settings defaultSettings(Edition edition);

// " v1.4" or " v1.3": what follows displayName in the play window's caption.
std::string versionText(Edition edition);

// "kestrel" or "kestrel-1.3", and "1.4.0.0" or "1.3.0.0".
std::string programName(Edition edition);
std::string versionNumber(Edition edition);

// $XDG_CONFIG_HOME/kestrel/kestrel.conf (~/.config/kestrel/kestrel.conf when it is not set).
QString settingsFilePath();

// What the command line and the settings file make of the defaults.
struct SettingsChoice {
    Settings settings;
    // Set when the program ends at once, before any window: 0 after --help or --version, 2
    // after a bad option.
    std::optional<int> exitCode;
    std::string standardOutput;  // UTF-8: the help or version text
    std::string standardError;   // UTF-8: each bad option or file value, named once
};

// arguments as main() got them, the program's name first. A value of the file or the command
// line must be an http or https address with a host where the setting is an address; it is
// written back as the setting is written (scheme and host in small letters, no trailing slash
// for the server bases). Precedence: command line, then file, then defaults. A bad file value
// is reported and the default kept; a bad option ends the program with status 2. A missing
// file is no error. Needs no QCoreApplication.
SettingsChoice chooseSettings(const QStringList& arguments, const QString& settingsFile,
                              const Settings& defaults);

}  // namespace kestrel
