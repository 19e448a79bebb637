/*
 * Works out the program's settings from three layers, each laid over the one before: the build's
 * defaults, the INI file and the command line. The table kFields ties a file key and an option to
 * a member of Settings and a Kind; check turns raw text into the stored form or a problem, and
 * assign writes it. chooseSettings checks the options first, then reads the file, then lays the
 * checked options over it. A bad option ends with exit code 2, while a bad entry in the file is
 * reported and skipped.
 */
#include "app/settings.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <array>
#include <utility>
#include <vector>

#include "app/build_settings.h"
#include "app/player_keys.h"
#include "library/library.h"
#include "net/authorities.h"
#include "text/codepage.h"
#include "ui/drawing.h"

namespace kestrel {

Settings defaultSettings(Edition edition) {
    // The cache variables are UTF-8 like every source text; the program speaks GBK.
    Settings s;
    s.catalogueServerBase = utf8ToGbk(build::kCatalogueServerBase);
    s.searchServerBase = utf8ToGbk(build::kSearchServerBase);
    s.publisherSiteUrl = utf8ToGbk(build::kPublisherSiteUrl);
    s.displayName = utf8ToGbk(build::kDisplayName);
    s.publisherName = utf8ToGbk(build::kPublisherName);
    s.edition = edition;
    s.builtInInterface = utf8ToGbk(build::kBuiltInInterface);
    s.listingUrl = utf8ToGbk(build::kListingUrl);
    s.listingCookie = utf8ToGbk(build::kListingCookie);
    s.fallbackListUrl = utf8ToGbk(build::kFallbackListUrl);
    s.forumUrl = utf8ToGbk(build::kForumUrl);
    s.libraryPath = defaultLibraryPath();
    // Each name brings its own slash. These are file paths, so they are not turned into GBK as the
    // texts above are.
    for (const char* name : {"/easylist.txt", "/easyprivacy.txt"}) {
        s.systemFilterLists.push_back(std::string(build::kSystemFilterDir) + name);
    }
    return s;
}

std::string versionText(Edition edition) { return edition == Edition::V13 ? " v1.3" : " v1.4"; }

// chooseSettings puts this name in front of its error messages and in the usage line.
std::string programName(Edition edition) {
    return edition == Edition::V13 ? "kestrel-1.3" : "kestrel";
}

std::string versionNumber(Edition edition) {
    return edition == Edition::V13 ? "1.3.0.0" : "1.4.0.0";
}

// The path does not depend on the edition, so both editions share one file.
QString settingsFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kestrel/kestrel.conf");
}

namespace {

// Decides how check validates and normalises a value. It also fixes which member pointer a Field
// has to fill: flag for Switch, list for Paths and Hosts, member for the rest.
enum class Kind {
    ServerBase,       // an address, written without a trailing slash
    Address,          // an address, the rest kept as written
    Text,             // any text
    HeaderValue,      // any text on one line: it is sent as a header
    Switch,           // on or off (flag)
    Paths,            // file paths (list): a list in the file, the option once for each
    Hosts,            // host names (list), in small letters
    Drawing,          // "auto", "software" or "opengl"
    CertificateFile,  // a readable file of PEM certificates, or empty for none
    Path,             // a local path, kept in the file system's spelling rather than in GBK
};

// One setting. Exactly one of member, flag and list is set in a row, and it must suit the kind:
// assign and shown choose the pointer by kind and by list being set, and using a null one is
// undefined.
struct Field {
    const char* key;  // in the file, as the member is named
    const char* option;
    const char* valueName;
    const char* description;
    std::string Settings::*member;
    Kind kind;
    bool Settings::*flag = nullptr;
    std::vector<std::string> Settings::*list = nullptr;
};

// A new setting needs a row here and a higher count: too small a count does not compile, too large
// a one leaves a row with null names. --help lists the options in this order.
const std::array<Field, 18> kFields{{
    {"catalogueServerBase", "catalogue-server-base", "URL",
     "Scheme and host of the catalogue server.", &Settings::catalogueServerBase, Kind::ServerBase},
    {"searchServerBase", "search-server-base", "URL", "Scheme and host of the search server.",
     &Settings::searchServerBase, Kind::ServerBase},
    {"publisherSiteUrl", "publisher-site-url", "URL",
     "The publisher's site, whose page lists the play lines.", &Settings::publisherSiteUrl,
     Kind::Address},
    {"displayName", "display-name", "TEXT", "The program's display name.", &Settings::displayName,
     Kind::Text},
    {"publisherName", "publisher-name", "TEXT", "The publisher's name in the about window.",
     &Settings::publisherName, Kind::Text},
    {"builtInInterface", "built-in-interface", "URL", "Edition 1.3: the built-in play line.",
     &Settings::builtInInterface, Kind::Address},
    {"listingUrl", "listing-url", "URL", "Edition 1.3: the page listing the play lines.",
     &Settings::listingUrl, Kind::Address},
    {"listingCookie", "listing-cookie", "COOKIE",
     "Edition 1.3: the Cookie header sent for the listing page.", &Settings::listingCookie,
     Kind::HeaderValue},
    {"fallbackListUrl", "fallback-list-url", "URL", "Edition 1.3: the fallback list page.",
     &Settings::fallbackListUrl, Kind::Address},
    {"forumUrl", "forum-url", "URL", "Edition 1.3: the forum address in the about window.",
     &Settings::forumUrl, Kind::Address},
    {"history", "history", "on|off",
     "Record what is watched in the library (on by default); off records nothing and keeps what "
     "is there.",
     nullptr, Kind::Switch, &Settings::history},
    {"libraryPath", "library-path", "FILE",
     "The library file of history and favourites (default "
     "$XDG_DATA_HOME/kestrel/library.sqlite3).",
     &Settings::libraryPath, Kind::Path},
    {"adBlock", "ad-block", "on|off",
     "Refuse advertisements and trackers that the filter lists name, in both browsers.", nullptr,
     Kind::Switch, &Settings::adBlock},
    {"filterLists", "filter-lists", "FILE",
     "A filter list (Adblock Plus syntax) read after EasyList and EasyPrivacy; repeatable.",
     nullptr, Kind::Paths, nullptr, &Settings::filterLists},
    {"adBlockOffSites", "ad-block-off-sites", "HOST",
     "A play line's host whose pages are not filtered (key B in the play window); repeatable.",
     nullptr, Kind::Hosts, nullptr, &Settings::adBlockOffSites},
    {"playerControl", "player-control", "on|off",
     "Reach the parsing page's video: resume, the next episode, intro and outro marks, speed "
     "and the play window's keys.",
     nullptr, Kind::Switch, &Settings::playerControl},
    {"caBundle", "ca-bundle", "FILE",
     "PEM certificates of authorities trusted beside the system's (downloads and browsers).",
     &Settings::caBundle, Kind::CertificateFile},
    {"drawing", "drawing", "MODE",
     "How the browsers draw: auto (in software where OpenGL is a software renderer), software "
     "or opengl.",
     &Settings::drawing, Kind::Drawing},
}};

// This option and the next stand outside kFields because they have no key in the file: a line
// verbose=on there is reported as an unknown setting.
const char* const kVerboseOption = "verbose";

// Stands for every ServerBase row at once, so it has no member of its own.
const char* const kPortalOption = "portal";

// The value as the setting is written, or the reason it is bad.
struct Checked {
    // Whether this holds a value is the sole test of success. An empty string can be a good value,
    // and howToWrite may be filled even when nothing is wrong.
    std::optional<std::string> value;  // GBK
    QString problem;
    QString howToWrite;
};

Checked checkAddress(const QString& raw, bool serverBase) {
    Checked out;
    out.howToWrite = serverBase ? QStringLiteral("write it as http://HOST[:PORT]")
                                : QStringLiteral("write it as http://HOST[:PORT]/PATH");
    const QString text = raw.trimmed();
    // QUrl only judges the text, and strict mode refuses malformed input instead of repairing it.
    // The value is cut from the text itself, so the path is not encoded anew.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A host that is not empty also proves that the text contains "://", which the search for the
    // authority below relies on.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        out.problem = QStringLiteral("\"%1\" is not an http or https address with a host").arg(raw);
        return out;
    }
    // A path is let through, but what is later joined to the base, such as the "/" in program.cpp,
    // would land inside a query or fragment.
    if (serverBase && (url.hasQuery() || url.hasFragment())) {
        out.problem =
            QStringLiteral("\"%1\" is a server's scheme and host: it takes no query").arg(raw);
        return out;
    }
    // Scheme and authority in small letters, the rest byte for byte as written.
    const qsizetype authority = text.indexOf(QLatin1String("://")) + 3;
    qsizetype restAt = text.size();
    for (const QChar c : {QChar('/'), QChar('?'), QChar('#')}) {
        const qsizetype at = text.indexOf(c, authority);
        if (at >= 0 && at < restAt) restAt = at;
    }
    QString written = text.left(restAt).toLower() + text.mid(restAt);
    // The host is not empty, so the loop stops there at the latest and cannot eat the slashes of
    // the scheme.
    if (serverBase) {
        while (written.endsWith(QLatin1Char('/'))) written.chop(1);
    }
    out.value = utf8ToGbk(written.toStdString());
    return out;
}

// A path is kept as the system writes it: a file name need not be GBK.
Checked checkCertificateFile(const QString& raw) {
    Checked out;
    out.howToWrite = QStringLiteral("write it as the path of a PEM file");
    // Empty is a good value: it lets the file or the command line switch off a bundle set by a
    // lower layer.
    if (raw.isEmpty()) {
        out.value = std::string();
        return out;
    }
    QFile file(raw);
    // The order matters: a folder or an oversized file is refused before anything is opened. The
    // read is capped as well, in case the file grows after its size was taken. Only the PEM marker
    // is looked for; nothing is parsed here.
    if (!QFileInfo(raw).isFile() || file.size() > qint64{kMaxAuthorityFileBytes} ||
        !file.open(QIODevice::ReadOnly) ||
        !file.read(qint64{kMaxAuthorityFileBytes}).contains("-----BEGIN CERTIFICATE-----")) {
        out.problem = QStringLiteral("\"%1\" is not a readable file of PEM certificates").arg(raw);
        return out;
    }
    out.value = raw.toStdString();
    return out;
}

// The one check for both the file and the command line, so both accept the same spellings. Each
// kind returns from its own branch, with either a value or a problem.
Checked check(const Field& field, const QString& raw) {
    if (field.kind == Kind::ServerBase || field.kind == Kind::Address) {
        return checkAddress(raw, field.kind == Kind::ServerBase);
    }
    if (field.kind == Kind::CertificateFile) return checkCertificateFile(raw);
    Checked out;
    if (field.kind == Kind::Drawing) {
        if (drawingChoiceFromText(raw.toStdString())) {
            // Stored trimmed and in small letters; Program parses this text again with the same
            // function when it starts.
            out.value = raw.trimmed().toLower().toStdString();
        } else {
            out.problem = QStringLiteral("\"%1\" is no way of drawing").arg(raw);
            out.howToWrite = QStringLiteral("write it as auto, software or opengl");
        }
        return out;
    }
    if (field.kind == Kind::Switch) {
        // Three spellings of each state are taken, but only "on" and "off" are stored: assign
        // compares with "on" and would read "true" as off.
        const QString v = raw.trimmed().toLower();
        if (v == QLatin1String("on") || v == QLatin1String("true") || v == QLatin1String("1")) {
            out.value = "on";
        } else if (v == QLatin1String("off") || v == QLatin1String("false") ||
                   v == QLatin1String("0")) {
            out.value = "off";
        } else {
            out.problem = QStringLiteral("\"%1\" is neither on nor off").arg(raw);
            out.howToWrite = QStringLiteral("write it as on or off");
        }
        return out;
    }
    if (field.kind == Kind::Path) {
        // Empty keeps nothing; a relative path would depend on where the program was started.
        if (!raw.isEmpty() && !QDir::isAbsolutePath(raw)) {
            out.problem = QStringLiteral("\"%1\" is not an absolute path").arg(raw);
            out.howToWrite = QStringLiteral("write it as /FOLDER/FILE");
            return out;
        }
        // Not trimmed, since blanks may belong to a file name. encodeName gives the bytes the file
        // system uses, and shown turns them back with decodeName.
        out.value = QFile::encodeName(raw).toStdString();
        return out;
    }
    if (field.kind == Kind::Paths || field.kind == Kind::Hosts) {
        // Host names do not depend on case, so one spelling is stored; file names do, so theirs is
        // kept.
        out.value = field.kind == Kind::Hosts ? raw.trimmed().toLower().toStdString()
                                              : raw.trimmed().toLocal8Bit().toStdString();
        // The value is already set here, so a blank name has to reset it: callers look only at
        // whether a value is there and would add the empty string to the list.
        if (out.value->empty()) {
            out.value.reset();
            out.problem = QStringLiteral("an empty name");
            out.howToWrite = field.kind == Kind::Hosts ? QStringLiteral("write it as HOST")
                                                       : QStringLiteral("write it as a file path");
        }
        return out;
    }
    // A line break would end the Cookie header and begin another header in the request.
    if (field.kind == Kind::HeaderValue &&
        (raw.contains(QLatin1Char('\r')) || raw.contains(QLatin1Char('\n')))) {
        out.problem = QStringLiteral("a cookie is one line: it holds no line break");
        out.howToWrite = QStringLiteral("write it as NAME=VALUE; NAME=VALUE");
        return out;
    }
    // What arrives here is Text, or a HeaderValue without line breaks. Neither is trimmed, and an
    // empty one is accepted.
    out.value = utf8ToGbk(raw.toStdString());
    return out;
}

std::string line(const QString& text) { return text.toStdString() + "\n"; }

// Sets the field from its checked value; a list takes one more entry.
void assign(const Field& field, Settings& settings, const std::string& value) {
    // The kind is tested first because a Switch row has no member to write to. Lists are only
    // appended to, so whoever replaces one clears it beforehand, as readSettingsFile and
    // chooseSettings do.
    if (field.kind == Kind::Switch) {
        settings.*field.flag = value == "on";
    } else if (field.list != nullptr) {
        (settings.*field.list).push_back(value);
    } else {
        settings.*field.member = value;
    }
}

// The field's value as the file or the help shows it.
QString shown(const Field& field, const Settings& settings) {
    if (field.kind == Kind::Switch) {
        return settings.*field.flag ? QStringLiteral("on") : QStringLiteral("off");
    }
    if (field.list != nullptr) {
        QStringList names;
        for (const std::string& n : settings.*field.list) names << QString::fromLocal8Bit(n);
        return names.join(QStringLiteral(", "));
    }
    // A path holds the file system's bytes, which a conversion from GBK would misread.
    if (field.kind == Kind::Path) {
        return QFile::decodeName(QByteArray::fromStdString(settings.*field.member));
    }
    return QString::fromStdString(gbkToUtf8(settings.*field.member));
}

// The file's values over the defaults; every problem named once.
void readSettingsFile(const QString& program, const QString& path, Settings& settings,
                      std::string& errors) {
    const QFileInfo info(path);
    // Having no settings file is an ordinary case and is not reported.
    if (!info.exists()) return;
    const QString where = QStringLiteral("%1: %2: ").arg(program, path);
    // Caught before QSettings opens it, so that a folder or a file without read permission gets a
    // message of its own rather than the one about the format.
    if (!info.isFile() || !info.isReadable()) {
        errors += line(where + QStringLiteral("cannot be read; the build's settings are used"));
        return;
    }
    QSettings file(path, QSettings::IniFormat);
    // A file that does not parse is dropped whole, so that no part of it is applied.
    if (file.status() != QSettings::NoError) {
        errors += line(where + QStringLiteral("is not an INI file; the build's settings are used"));
        return;
    }
    // Keys must match exactly, case included. QSettings gives a key below a section as
    // "Section/key", which matches no row and is reported as unknown; keys under [General] come
    // without a prefix.
    for (const QString& key : file.allKeys()) {
        const Field* field = nullptr;
        for (const Field& f : kFields) {
            if (key == QLatin1String(f.key)) field = &f;
        }
        if (field == nullptr) {
            errors += line(where + QStringLiteral("unknown setting \"%1\" is ignored").arg(key));
            continue;
        }
        const QVariant stored = file.value(key);
        if (field->list != nullptr) {
            // A list in the file replaces the default one, entry by entry.
            const QStringList entries = stored.typeId() == QMetaType::QStringList
                                            ? stored.toStringList()
                                            : QStringList{stored.toString()};
            (settings.*field->list).clear();
            // The list is already empty here, so an entry without names clears the default list.
            // Blank names are passed over silently: "a.txt, , b.txt" gives two entries. A bad name
            // is reported and the others still count.
            for (const QString& entry : entries) {
                if (entry.trimmed().isEmpty()) continue;
                const Checked checked = check(*field, entry);
                if (checked.value) {
                    assign(*field, settings, *checked.value);
                } else {
                    errors +=
                        line(where + QStringLiteral("%1: %2 is ignored").arg(key, checked.problem));
                }
            }
            continue;
        }
        // An unquoted value with commas comes back as a list.
        const QString raw = stored.typeId() == QMetaType::QStringList
                                ? stored.toStringList().join(QStringLiteral(", "))
                                : stored.toString();
        const Checked checked = check(*field, raw);
        if (checked.value) {
            assign(*field, settings, *checked.value);
        } else {
            // Nothing was assigned for this key, so shown still finds the default that the message
            // names.
            errors += line(where + QStringLiteral("%1: %2; the default %3 is used")
                                       .arg(key, checked.problem, shown(*field, settings)));
        }
    }
}

}  // namespace

// Prints nothing and does not exit: the texts and the exit code go into the result for the caller
// to act on. exitCode is set here for help, version and a bad option, and left alone when the
// program is to go on.
SettingsChoice chooseSettings(const QStringList& arguments, const QString& settingsFile,
                              const Settings& defaults) {
    SettingsChoice choice;
    choice.settings = defaults;
    const QString program = QString::fromStdString(programName(defaults.edition));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Browses a video portal's catalogue and plays its videos.\n\n"
                       "Settings come from the command line, then from the settings file\n"
                       "%1 (INI, one key per setting, named as in the options below:\n"
                       "catalogueServerBase=http://HOST), then from the build.")
            .arg(settingsFile));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOption(QCommandLineOption(QString::fromLatin1(kPortalOption),
                                        QStringLiteral("Sets both server bases."),
                                        QStringLiteral("URL")));
    // The value name makes each of these options take a value: --ad-block needs on or off after
    // it. --verbose has none and is a plain flag.
    for (const Field& f : kFields) {
        parser.addOption(QCommandLineOption(QString::fromLatin1(f.option),
                                            QString::fromLatin1(f.description),
                                            QString::fromLatin1(f.valueName)));
    }
    parser.addOption(QCommandLineOption(
        QString::fromLatin1(kVerboseOption),
        QStringLiteral("Says on standard error what the program chose and read: how the "
                       "browsers draw, and what the filter lists gave and skipped.")));
    const QString tryHelp = QStringLiteral("Try '%1 --help' for more information.").arg(program);
    // Fills choice and returns a copy of it, so a caller can return the result at once or, as take
    // does, ignore it and let choice be returned later.
    auto badOption = [&](const QString& what) {
        choice.standardError += line(QStringLiteral("%1: %2").arg(program, what)) + line(tryHelp);
        choice.exitCode = 2;
        return choice;
    };
    // The parser takes the first element for the program's name and skips it, so an empty list is
    // given one.
    QStringList withName = arguments;
    if (withName.isEmpty()) withName << program;
    // parse rather than process, which would print its message and end the program itself instead
    // of leaving that to the result.
    if (!parser.parse(withName)) return badOption(parser.errorText());
    // addHelpOption registers --help-all as well; both give the same text here.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        // The parser's usage line names the program only when a QCoreApplication exists, and
        // main() parses before it makes one.
        const QString text = parser.helpText();
        choice.standardOutput = (QStringLiteral("Usage: %1 [options]").arg(program) +
                                 text.mid(text.indexOf(QLatin1Char('\n'))))
                                    .toStdString() +
                                "\n" + playerKeysHelp();
        choice.exitCode = 0;
        return choice;
    }
    // Help wins when both are given. Either is answered before any value is checked and before the
    // file is read, so a bad setting cannot block them.
    if (parser.isSet(version)) {
        choice.standardOutput =
            programName(defaults.edition) + " " + versionNumber(defaults.edition) + "\n";
        choice.exitCode = 0;
        return choice;
    }
    if (!parser.positionalArguments().isEmpty()) {
        return badOption(
            QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments()[0]));
    }

    // Every option is checked before the file is read: a bad one ends the program alone.
    std::vector<std::pair<const Field*, std::string>> overrides;
    // Checks what was given under optionName against the row f and queues it in overrides. The
    // name is passed separately so that a bad --portal is reported as --portal and not as the
    // row's own option. On false, choice already holds the error and must be returned.
    auto take = [&](const Field& f, const QString& optionName) -> bool {
        // A list option may be given more than once; every other option counts once.
        const QStringList values =
            f.list != nullptr ? parser.values(optionName) : QStringList{parser.value(optionName)};
        // For an option that is not a list, value() gives the last one written, so the earlier
        // ones are not even checked.
        for (const QString& value : values) {
            const Checked checked = check(f, value);
            if (!checked.value) {
                badOption(QStringLiteral("--%1: %2; %3")
                              .arg(optionName, checked.problem, checked.howToWrite));
                return false;
            }
            // The pointer stays valid because f is always an element of the constant table
            // kFields, not a copy.
            overrides.emplace_back(&f, *checked.value);
        }
        return true;
    };
    // --portal first, so that an option naming one server base wins over it.
    const QString portal = QString::fromLatin1(kPortalOption);
    // Queue order decides: --portal A with --search-server-base B queues catalogue A, search A,
    // search B, and assigning in that order leaves catalogue A and search B. A bad --portal is
    // reported once, since the first row already returns.
    for (const Field& f : kFields) {
        if (f.kind == Kind::ServerBase && parser.isSet(portal) && !take(f, portal)) return choice;
    }
    for (const Field& f : kFields) {
        const QString name = QString::fromLatin1(f.option);
        // Only options really given are queued; an unset one would otherwise arrive as an empty
        // value and be refused or wipe out the file's.
        if (parser.isSet(name) && !take(f, name)) return choice;
    }

    // Problems in the file add to standardError without touching exitCode, so the program still
    // starts.
    readSettingsFile(program, settingsFile, choice.settings, choice.standardError);
    // A list on the command line replaces the file's.
    for (auto& [field, value] : overrides) {
        // Clearing needs a pass of its own. With c in the file and the options a and b, the list
        // is emptied and then takes a and b; clearing inside the loop below would leave b alone.
        if (field->list != nullptr) (choice.settings.*field->list).clear();
    }
    for (auto& [field, value] : overrides) assign(*field, choice.settings, value);
    // Comes from the command line alone and overwrites whatever the defaults held.
    choice.settings.verbose = parser.isSet(QString::fromLatin1(kVerboseOption));
    // Recorded even when no such file exists.
    choice.settings.settingsFile = settingsFile.toLocal8Bit().toStdString();
    // The user's own list lives beside the settings file.
    choice.settings.userFilterList =
        (QFileInfo(settingsFile).absolutePath() + QStringLiteral("/filters.txt"))
            .toLocal8Bit()
            .toStdString();
    return choice;
}

}  // namespace kestrel
