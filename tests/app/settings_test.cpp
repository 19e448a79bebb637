// Settings at run time: the command line over the settings file over the build's values, every
// value written back as the settings are written, and each kind of bad value answered.
#include "app/settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/environment_variable.h"
#include "text/codepage.h"

namespace kestrel::test {
namespace {

Settings buildValues() {
    Settings s;
    s.catalogueServerBase = "http://build.example";
    s.searchServerBase = "http://build.example";
    s.publisherSiteUrl = "http://build.example/publisher/";
    s.displayName = "Build";
    s.publisherName = "Builders";
    s.edition = Edition::V13;
    s.builtInInterface = "http://build.example/tong.php?url=";
    s.listingUrl = "http://build.example/listing/";
    s.listingCookie = "a=1; b=2";
    s.fallbackListUrl = "http://build.example/fallback/";
    s.forumUrl = "http://build.example/forum/";
    return s;
}

// What "kestrel" makes of these options and of a settings file in dir with these contents
// (nullptr: none) over defaults.
SettingsChoice chooseWith(const QTemporaryDir& dir, const std::vector<const char*>& options,
                          const char* file, const Settings& defaults) {
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so compiles
    // only in a function returning void.
    EXPECT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("kestrel.conf"));
    // A null pointer leaves the path without a file, while an empty string would create an empty
    // one; the two are different inputs for chooseSettings.
    if (file != nullptr) {
        // The QFile lives only in this block, so its destructor flushes and closes it before
        // chooseSettings opens the same path. Moving it out of the block could leave the text in
        // the write buffer.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    // The program's name comes first, as in argv; the options follow it.
    QStringList arguments{QStringLiteral("kestrel")};
    for (const char* o : options) arguments << QString::fromUtf8(o);
    return chooseSettings(arguments, path, defaults);
}

// One way a case's result differs from buildValues(). The pointer to member lets a single table
// name different fields, as long as they are std::string; switches and lists need tests of their
// own further down.
struct Expected {
    std::string Settings::*member;
    std::string value;  // UTF-8
};

// One run of chooseSettings and its outcome. A row can stop after expected and then stands for a
// run that goes on and prints no error. With an exitCode of 0 or more the settings are not
// compared, so rows that end the program leave expected empty.
struct Case {
    const char* name;
    std::vector<const char*> options;      // after the program's name
    const char* file;                      // INI contents; nullptr: no file
    std::vector<Expected> expected;        // members that differ from buildValues()
    int exitCode = -1;                     // -1: the program runs
    std::vector<std::string> errors = {};  // each once in standardError, in this order
};

// The bytes of a file's text are written as they stand, so the escapes in FileOverridesBuild are
// the UTF-8 form of the name it expects. Errors are pieces of the output rather than whole lines:
// most leave out the program's name or the advice at the end of the line.
const Case kCases[] = {
    {"BuildValuesWithoutFileOrOptions", {}, nullptr, {}},
    {"FileOverridesBuild",
     {},
     "catalogueServerBase=http://file.example\ndisplayName=\xE7\x8C\x8E\xE9\xB9\xB0\n"
     "listingCookie=\"x=9; y=8\"\n",
     {{&Settings::catalogueServerBase, "http://file.example"},
      {&Settings::displayName, "猎鹰"},
      {&Settings::listingCookie, "x=9; y=8"}}},
    {"CommandLineOverridesFile",
     {"--catalogue-server-base", "http://line.example", "--listing-cookie=z=7"},
     "catalogueServerBase=http://file.example\nsearchServerBase=http://file.example\n",
     {{&Settings::catalogueServerBase, "http://line.example"},
      {&Settings::searchServerBase, "http://file.example"},
      {&Settings::listingCookie, "z=7"}}},
    {"PortalSetsBothServerBases",
     {"--portal", "http://127.0.0.1:9000"},
     "searchServerBase=http://file.example\n",
     {{&Settings::catalogueServerBase, "http://127.0.0.1:9000"},
      {&Settings::searchServerBase, "http://127.0.0.1:9000"}}},
    {"OneServerBaseWinsOverPortal",
     {"--search-server-base", "http://search.example", "--portal", "http://portal.example"},
     nullptr,
     {{&Settings::catalogueServerBase, "http://portal.example"},
      {&Settings::searchServerBase, "http://search.example"}}},
    {"LastOfARepeatedOptionWins",
     {"--display-name", "one", "--display-name", "two"},
     nullptr,
     {{&Settings::displayName, "two"}}},
    {"ServerBasesNormalised",
     {"--catalogue-server-base", " HTTP://Portal.Example:8080/ ", "--search-server-base",
      "https://S.example/base//"},
     nullptr,
     {{&Settings::catalogueServerBase, "http://portal.example:8080"},
      {&Settings::searchServerBase, "https://s.example/base"}}},
    {"AddressesKeepTheirPathAndQueryAsWritten",
     {"--built-in-interface", "HTTP://Parse.Example/Tong.php?url=", "--forum-url",
      "https://F.example/"},
     nullptr,
     {{&Settings::builtInInterface, "http://parse.example/Tong.php?url="},
      {&Settings::forumUrl, "https://f.example/"}}},
    {"DrawingInAnyCaseTheCommandLineWinning",
     {"--drawing", "Software"},
     "drawing=OPENGL\n",
     {{&Settings::drawing, "software"}}},
    {"DrawingFromTheFile", {}, "drawing=OpenGL\n", {{&Settings::drawing, "opengl"}}},
    {"BadOptionDrawing",
     {"--drawing", "vulkan"},
     nullptr,
     {},
     2,
     {"--drawing: \"vulkan\" is no way of drawing; write it as auto, software or opengl"}},
    {"BadOptionNotHttp",
     {"--portal", "ftp://portal.example"},
     nullptr,
     {},
     2,
     {"kestrel-1.3: --portal: \"ftp://portal.example\" is not an http or https address with a "
      "host; write it as http://HOST[:PORT]",
      "Try 'kestrel-1.3 --help' for more information."}},
    {"BadOptionNoHost",
     {"--publisher-site-url", "http:///publisher/"},
     nullptr,
     {},
     2,
     {"--publisher-site-url: \"http:///publisher/\" is not an http or https address with a "
      "host; write it as http://HOST[:PORT]/PATH"}},
    {"BadOptionNoScheme",
     {"--listing-url=127.0.0.1:18080/listing/"},
     nullptr,
     {},
     2,
     {"--listing-url: \"127.0.0.1:18080/listing/\" is not an http or https address"}},
    {"BadOptionServerBaseWithQuery",
     {"--catalogue-server-base", "http://a.example/?x=1"},
     nullptr,
     {},
     2,
     {"--catalogue-server-base: \"http://a.example/?x=1\" is a server's scheme and host: it "
      "takes no query"}},
    {"BadOptionCookieOnTwoLines",
     {"--listing-cookie", "a=1\r\nX-Evil: 1"},
     nullptr,
     {},
     2,
     {"--listing-cookie: a cookie is one line: it holds no line break; write it as NAME=VALUE"}},
    {"BadOptionMissingValue", {"--portal"}, nullptr, {}, 2, {"kestrel-1.3: Missing value after"}},
    {"UnknownOption", {"--colour", "red"}, nullptr, {}, 2, {"kestrel-1.3: Unknown option"}},
    {"UnexpectedArgument",
     {"http://x.example"},
     nullptr,
     {},
     2,
     {"kestrel-1.3: unexpected argument \"http://x.example\""}},
    {"BadOptionDoesNotReadTheFile",
     {"--portal", "nothing"},
     "displayName=\n[Other]\nkey=1\n",
     {},
     2,
     {"--portal: \"nothing\""}},
    {"BadFileValueNamedAndDefaultKept",
     {},
     "catalogueServerBase=gopher://old.example\nsearchServerBase=http://good.example/\n"
     "mystery=1\n",
     {{&Settings::searchServerBase, "http://good.example"}},
     -1,
     {"catalogueServerBase: \"gopher://old.example\" is not an http or https address with a "
      "host; the default http://build.example is used",
      "unknown setting \"mystery\" is ignored"}},
    {"BadFileValueOverriddenByOption",
     {"--portal", "http://line.example"},
     "catalogueServerBase=nothing\n",
     {{&Settings::catalogueServerBase, "http://line.example"},
      {&Settings::searchServerBase, "http://line.example"}},
     -1,
     {"catalogueServerBase: \"nothing\" is not an http or https address"}},
    {"FileValueWithCommasIsOneValue",
     {},
     "publisherName=Hawks, Falcons\n",
     {{&Settings::publisherName, "Hawks, Falcons"}}},
};

// Runs each row in a fresh folder. If the program is to go on, it starts from buildValues(),
// overlays the row's differences and compares the members; otherwise it checks the exit code. The
// checks on the two outputs after that apply to both kinds of row.
TEST(ChooseSettings, PrecedenceNormalisationAndBadValues) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // The file sits one folder down, and that folder is made only for rows with a file. Rows
        // without one therefore also cover a settings folder that does not exist, which must pass
        // without an error.
        const QString path = dir.filePath(QStringLiteral("kestrel/kestrel.conf"));
        if (c.file != nullptr) {
            // QFile::open creates a file but not its parent folders, so the folder has to be there
            // first.
            ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("kestrel"))));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.file);
        }
        // The name given here matches the edition in buildValues(), and the expected messages
        // begin with it.
        QStringList arguments{QStringLiteral("kestrel-1.3")};
        for (const char* o : c.options) arguments << QString::fromUtf8(o);

        const SettingsChoice choice = chooseSettings(arguments, path, buildValues());
        if (c.exitCode < 0) {
            EXPECT_FALSE(choice.exitCode.has_value());
            Settings expected = buildValues();
            // The table holds UTF-8 while the settings hold GBK, hence the conversion. The
            // expression reads as expected.*(e.member), since the plain dot binds tighter. For
            // FileOverridesBuild three members are replaced and the others stay at the build's
            // values.
            for (const Expected& e : c.expected) expected.*e.member = utf8ToGbk(e.value);
            // Goes over a fixed list instead of c.expected, so that a value changed by mistake is
            // caught as well: in LastOfARepeatedOptionWins the name becomes "two" and
            // publisherName must still be "Builders".
            for (auto member :
                 {&Settings::catalogueServerBase, &Settings::searchServerBase,
                  &Settings::publisherSiteUrl, &Settings::displayName, &Settings::publisherName,
                  &Settings::builtInInterface, &Settings::listingUrl, &Settings::listingCookie,
                  &Settings::fallbackListUrl, &Settings::forumUrl}) {
                // Both sides are turned back into UTF-8 so that a failure prints readable text
                // instead of GBK bytes.
                EXPECT_EQ(gbkToUtf8(choice.settings.*member), gbkToUtf8(expected.*member));
            }
            EXPECT_EQ(choice.settings.edition, Edition::V13);
        } else {
            // An optional without a value never equals a number, so a run that goes on where it
            // should end with 2 fails here too.
            EXPECT_EQ(choice.exitCode, c.exitCode);
        }
        // Where the search for the next error starts. Moving it past each match is what checks the
        // order: an error printed before its predecessor is not found.
        std::size_t from = 0;
        for (const std::string& error : c.errors) {
            const std::size_t at = choice.standardError.find(error, from);
            EXPECT_NE(at, std::string::npos) << error << "\nin: " << choice.standardError;
            // Leaves the starting point alone after a miss. Adding to npos would wrap around: npos
            // plus a length of 10 is 9, and the next search would start at a meaningless place.
            if (at == std::string::npos) continue;
            // Named once.
            EXPECT_EQ(choice.standardError.find(error, at + 1), std::string::npos) << error;
            from = at + error.size();
        }
        // Nothing else: a bad option is one line and the hint, a bad file value one line each.
        const auto lines =
            std::count(choice.standardError.begin(), choice.standardError.end(), '\n');
        // This catches messages the table does not list. BadOptionDoesNotReadTheFile relies on it:
        // its file has an empty name and an unknown group, and any complaint about them would push
        // the count above 2. BadFileValueNamedAndDefaultKept lists two errors and so expects two
        // lines; a row without errors expects none.
        EXPECT_EQ(lines, c.exitCode == 2 ? 2 : static_cast<long>(c.errors.size()))
            << choice.standardError;
        // Standard output stays empty in these rows even when the program ends, since a bad option
        // is reported on standard error.
        EXPECT_EQ(choice.standardOutput, "");
    }
}

// Covers a switch and a path, which the table of string members above does not compare. An empty
// library path given as an option is a value in its own right and must not fall back to the
// default.
TEST(ChooseSettings, HistorySwitchAndLibraryPath) {
    // The last two members have defaults, so a row that runs without an error can stop after
    // libraryPath. In the row that ends with 2, history and libraryPath only fill their places and
    // are not compared.
    const struct {
        const char* name;
        std::vector<const char*> options;
        const char* file;
        bool history;
        std::string libraryPath;
        int exitCode = -1;
        std::string error = {};
    } cases[] = {
        {"defaults", {}, nullptr, true, "/build/library.sqlite3"},
        {"file turns history off", {}, "history=off\n", false, "/build/library.sqlite3"},
        {"option wins over file",
         {"--history", "ON"},
         "history=false\n",
         true,
         "/build/library.sqlite3"},
        {"file names the library",
         {},
         "libraryPath=/data/\xE5\xBA\x93.sqlite3\n",
         true,
         "/data/\xE5\xBA\x93.sqlite3"},
        {"empty path keeps nothing", {"--library-path="}, nullptr, true, ""},
        {"bad switch in the file keeps the default",
         {},
         "history=maybe\n",
         true,
         "/build/library.sqlite3",
         -1,
         "history: \"maybe\" is neither on nor off; the default on is used"},
        {"relative path refused",
         {"--library-path", "lib.sqlite3"},
         nullptr,
         true,
         "",
         2,
         "--library-path: \"lib.sqlite3\" is not an absolute path; write it as /FOLDER/FILE"},
    };
    // Each row gets its own temporary folder, so no settings file is left over from the row
    // before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        Settings defaults = buildValues();
        // A known default that differs from the paths in the rows, so an untouched value can be
        // told from one that was set or emptied.
        defaults.libraryPath = "/build/library.sqlite3";
        const SettingsChoice choice = chooseWith(dir, c.options, c.file, defaults);
        if (c.exitCode >= 0) {
            EXPECT_EQ(choice.exitCode, c.exitCode);
        } else {
            EXPECT_FALSE(choice.exitCode.has_value()) << choice.standardError;
            EXPECT_EQ(choice.settings.history, c.history);
            // Compared byte for byte with no conversion: unlike the display name, the path keeps
            // the UTF-8 bytes of the settings file and is not turned into GBK.
            EXPECT_EQ(choice.settings.libraryPath, c.libraryPath);
        }
        if (c.error.empty()) {
            EXPECT_EQ(choice.standardError, "");
        } else {
            // Looks for a piece of the output, so the program's name in front and the line's end
            // are left open here.
            EXPECT_NE(choice.standardError.find(c.error), std::string::npos)
                << choice.standardError;
        }
    }
}

// A settings file that exists but cannot be read must not stop the program: it goes on with the
// defaults and says so.
TEST(ChooseSettings, AnUnreadableFileIsNamedAndTheBuildValuesKept) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("kestrel.conf"));
    // A folder can be made without changing permissions, so opening it as a file fails even for a
    // user whom permission bits would not stop.
    ASSERT_TRUE(QDir().mkpath(path));  // a folder where the file should be
    const SettingsChoice choice = chooseSettings({QStringLiteral("kestrel")}, path, buildValues());
    EXPECT_FALSE(choice.exitCode.has_value());
    EXPECT_EQ(choice.settings.catalogueServerBase, buildValues().catalogueServerBase);
    // The whole output is compared, so one line and nothing more is allowed. The argument list
    // says just "kestrel" while the message says "kestrel-1.3", so the prefix is not copied from
    // the first argument.
    EXPECT_EQ(choice.standardError, "kestrel-1.3: " + path.toStdString() +
                                        ": cannot be read; the build's settings are used\n");
}

// Help and version are answers, not errors: they go to standard output with exit code 0, which is
// a set value and differs from the empty one that lets the program run on.
TEST(ChooseSettings, HelpAndVersionEndTheProgramWithStatusZero) {
    const QString noFile = QStringLiteral("/nonexistent/kestrel/kestrel.conf");
    const SettingsChoice version =
        chooseSettings({QStringLiteral("kestrel"), QStringLiteral("--version")}, noFile,
                       defaultSettings(Edition::V14));
    EXPECT_EQ(version.exitCode, 0);
    // The number goes with the edition passed in, here V14, and the text is exact down to its line
    // break.
    EXPECT_EQ(version.standardOutput, "kestrel 1.4.0.0\n");

    const SettingsChoice help = chooseSettings({QStringLiteral("kestrel"), QStringLiteral("-h")},
                                               noFile, defaultSettings(Edition::V14));
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.standardError, "");
    // Only pieces of the help are checked, so its wording and layout may change around them. The
    // settings path must appear as it was passed in, and the entries with leading spaces also fix
    // the indentation and column of the key list.
    for (const char* expected :
         {"Usage: kestrel [options]", "--portal <URL>", "--catalogue-server-base <URL>",
          "--listing-cookie <COOKIE>", "--display-name <TEXT>", "--ca-bundle <FILE>", "--version",
          "--ad-block <on|off>", "--filter-lists <FILE>", "--drawing <MODE>", "--verbose",
          "--history <on|off>", "--library-path <FILE>", "/nonexistent/kestrel/kestrel.conf",
          "Keys in the play window", "  Space         play or pause\n",
          "  I / O         the intro ends", "  B             ad blocking off"}) {
        EXPECT_NE(help.standardOutput.find(expected), std::string::npos)
            << expected << "\nin: " << help.standardOutput;
    }
}

// Runs the same call with and without the option, so it shows both that verbose is off by default
// and that the option turns it on.
TEST(ChooseSettings, VerboseComesFromTheCommandLineOnly) {
    const QString noFile = QStringLiteral("/nonexistent/kestrel/kestrel.conf");
    for (const bool given : {false, true}) {
        QStringList arguments{QStringLiteral("kestrel")};
        if (given) arguments << QStringLiteral("--verbose");
        const SettingsChoice choice =
            chooseSettings(arguments, noFile, defaultSettings(Edition::V14));
        // Tests whether an exit code is present, not its value; an exit code of 0 would fail here
        // as well.
        EXPECT_FALSE(choice.exitCode);
        EXPECT_EQ(choice.settings.verbose, given);
    }
}

// The switch and the lists: a list in the file replaces the default, a list on the command line
// replaces the file's, and the user's own list sits beside the settings file.
TEST(ChooseSettings, BlockingSwitchAndLists) {
    // One row of the blocking table. The two lists are what the settings must hold afterwards, in
    // this order, and not what is added to a default.
    struct ListCase {
        const char* name;
        std::vector<const char*> options;
        const char* file;
        bool adBlock;
        std::vector<std::string> lists;
        std::vector<std::string> offSites;
        std::string error;  // empty: none
    };
    // Commas split these two keys, and the space after a comma is dropped: "/a.txt, /b.txt" gives
    // two paths. Contrast publisherName above, where a comma is part of the value. Sites come out
    // in lower case, so "Jx.Example" becomes "jx.example". Repeating the option adds to the list,
    // whereas a repeated single value keeps only the last.
    const ListCase cases[] = {
        {"Defaults", {}, nullptr, true, {}, {}, ""},
        {"FileOff", {}, "adBlock=off\n", false, {}, {}, ""},
        {"OptionOverFile", {"--ad-block=on"}, "adBlock=false\n", true, {}, {}, ""},
        {"FileLists",
         {},
         "filterLists=/a.txt, /b.txt\nadBlockOffSites=Jx.Example, b.example\n",
         true,
         {"/a.txt", "/b.txt"},
         {"jx.example", "b.example"},
         ""},
        {"OptionListsReplaceTheFiles",
         {"--filter-lists", "/c.txt", "--filter-lists=/d.txt"},
         "filterLists=/a.txt\n",
         true,
         {"/c.txt", "/d.txt"},
         {},
         ""},
        {"BadSwitchInFile", {}, "adBlock=sometimes\n", true, {}, {}, "is neither on nor off"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const SettingsChoice choice = chooseWith(dir, c.options, c.file, buildValues());
        // Holds for the bad switch too: a bad value in the file is reported and the run goes on
        // with blocking at its default.
        EXPECT_FALSE(choice.exitCode.has_value()) << choice.standardError;
        EXPECT_EQ(choice.settings.adBlock, c.adBlock);
        EXPECT_EQ(choice.settings.filterLists, c.lists);
        EXPECT_EQ(choice.settings.adBlockOffSites, c.offSites);
        // Checked for rows without a settings file as well: the path comes from the folder of the
        // settings path, whether or not a file is there.
        EXPECT_EQ(choice.settings.userFilterList,
                  dir.filePath(QStringLiteral("filters.txt")).toStdString());
        if (c.error.empty()) {
            EXPECT_EQ(choice.standardError, "");
        } else {
            EXPECT_NE(choice.standardError.find(c.error), std::string::npos)
                << choice.standardError;
        }
    }
    // The same kind of bad switch on the command line ends the program with 2, where the file's
    // bad value above only brought a message.
    const SettingsChoice bad =
        chooseSettings({QStringLiteral("kestrel"), QStringLiteral("--ad-block=maybe")},
                       QStringLiteral("/nonexistent/k.conf"), buildValues());
    EXPECT_EQ(bad.exitCode, 2);
}

// The added authorities' file is taken only when it holds a certificate; a path is kept as
// written, from the command line or the file alike.
TEST(ChooseSettings, CaBundleIsAReadableFileOfCertificates) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Writes a small file into the test's folder and returns its full path. The QFile is destroyed
    // as the lambda returns, so the contents are on disk before a caller uses the path. The text
    // must end in a null character, as its length is taken from that.
    const auto write = [&](const char* name, const char* text) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    };
    // The body between the markers is far too short for a real certificate, yet the cases below
    // expect the file to be accepted.
    const QString pem =
        write("company.pem", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
    const QString text = write("notes.txt", "no certificate\n");
    // Only the path is made; nothing is written there, so it stands for a file that does not
    // exist.
    const QString missing = dir.filePath(QStringLiteral("missing.pem"));
    const struct {
        const char* name;
        QStringList options;
        QString file;  // the settings file's contents
        std::string caBundle;
        bool refused;  // the option ends the program, or the file's value is named
    } cases[] = {
        {"option", {QStringLiteral("--ca-bundle"), pem}, {}, pem.toStdString(), false},
        {"file", {}, QStringLiteral("caBundle=") + pem, pem.toStdString(), false},
        {"empty option", {QStringLiteral("--ca-bundle=")}, {}, "", false},
        {"no certificate", {QStringLiteral("--ca-bundle"), text}, {}, "", true},
        {"missing", {QStringLiteral("--ca-bundle"), missing}, {}, "", true},
        {"missing in the file", {}, QStringLiteral("caBundle=") + missing, "", true},
    };
    // Counts up before use, so the first case reads kestrel-1.conf and the last kestrel-6.conf.
    int caseNumber = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A file of its own for each case: QSettings keeps what it read of a path.
        const std::string confName = "kestrel-" + std::to_string(++caseNumber) + ".conf";
        // Without contents the path is only named and no file is created, so the option is the
        // sole source of the value.
        const QString conf = c.file.isEmpty()
                                 ? dir.filePath(QString::fromStdString(confName))
                                 : write(confName.c_str(), c.file.toUtf8().constData());
        const SettingsChoice choice =
            chooseSettings(QStringList{QStringLiteral("kestrel")} + c.options, conf, buildValues());
        // Also checked for refused values: buildValues() sets no caBundle, so a refused path must
        // leave it empty and not slip into the settings.
        EXPECT_EQ(choice.settings.caBundle, c.caBundle);
        if (!c.refused) {
            EXPECT_FALSE(choice.exitCode.has_value());
            EXPECT_EQ(choice.standardError, "");
            continue;
        }
        EXPECT_NE(choice.standardError.find("is not a readable file of PEM certificates"),
                  std::string::npos)
            << choice.standardError;
        // In a refused case, an empty file member means that the bad path came from the option.
        // The option must end the program, while the same path in the settings file is only
        // reported and the program runs.
        EXPECT_EQ(choice.exitCode.has_value(), c.file.isEmpty());
    }
}

TEST(SettingsFilePath, InTheDesktopsConfigFolder) {
    // Held in a named object so that it lasts until the end of the test; an unnamed temporary
    // would be gone before the call below.
    const EnvironmentVariable configHome("XDG_CONFIG_HOME", "/tmp/kestrel-config-home");
    // The configuration folder is followed by a folder and a file both named after the program.
    EXPECT_EQ(settingsFilePath(), QStringLiteral("/tmp/kestrel-config-home/kestrel/kestrel.conf"));
}

}  // namespace
}  // namespace kestrel::test
