/*
 * Puts the output of jsStringLiteral into scripts, runs them in a real web page and compares the
 * answers with the original texts. One page is loaded for all texts, and each script's answer
 * arrives through a callback that is waited for with a time limit. The page's title is read last
 * to show that no text ran as code.
 */
#include "engine/js_string.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWebEnginePage>

#include "tests/support/script_answer.h"
#include "ui_test_support.h"

namespace kestrel::test {
namespace {

// The engine reads each literal back as exactly the text it was made from, and no text ends the
// literal or the script around it early.
TEST(JsStringLiteral, TheEngineReadsBackExactlyTheText) {
    // The backslash at the end would escape the closing quote if copied as it is, and the zero
    // character would cut the text short wherever strings end at zero.
    const QString texts[] = {
        QString(),
        QStringLiteral("plain ascii 0123"),
        QStringLiteral("\"double\" and 'single' quotes"),
        QStringLiteral("back\\slash at the end\\"),
        QStringLiteral("line\nbreaks\r\nand\ttabs"),
        QStringLiteral("</script><script>document.title='owned'</script>"),
        QString::fromUtf8("三国演义 第1集"),
        QString::fromUtf8("separators \u2028 and \u2029 end lines in older engines"),
        QString::fromUtf8("outside the basic plane: \U0001F3AC"),
        QString(QChar(0)) + QStringLiteral("after a zero"),
        QStringLiteral("\"; document.title = 'owned'; \""),
    };
    QWebEnginePage page;
    QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
    // Two of the texts would change this title to another word if they broke out of their literal.
    page.setHtml(QStringLiteral("<html><head><title>kept</title></head><body></body></html>"));
    ASSERT_TRUE(waitUntil(
        "the page to load", [&] { return loaded.count() > 0; }, std::chrono::milliseconds(20000)));
    auto run = [&](const QString& script) {
        return awaitScriptAnswer(
            [&](ScriptCallback callback) { page.runJavaScript(script, callback); },
            std::chrono::milliseconds(10000));
    };

    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QString literal = jsStringLiteral(text);
        // Nothing but printable ASCII goes into a script.
        for (QChar c : literal) EXPECT_TRUE(c.unicode() >= 0x20 && c.unicode() < 0x7F);
        const auto value = run(QStringLiteral("(%1)").arg(literal));
        // Without an answer there is no value to read, so the test stops here.
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->toString(), text);
    }
    const auto title = run(QStringLiteral("document.title"));
    ASSERT_TRUE(title.has_value());
    EXPECT_EQ(title->toString(), QStringLiteral("kept"));
}

}  // namespace
}  // namespace kestrel::test
