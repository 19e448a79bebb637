#include "engine/js_string.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWebEnginePage>

#include "ui_test_support.h"

namespace kestrel::test {
namespace {

// The engine reads each literal back as exactly the text it was made from, and no text ends the
// literal or the script around it early.
TEST(JsStringLiteral, TheEngineReadsBackExactlyTheText) {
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
    page.setHtml(QStringLiteral("<html><head><title>kept</title></head><body></body></html>"));
    ASSERT_TRUE(waitUntil(
        "the page to load", [&] { return loaded.count() > 0; }, std::chrono::milliseconds(20000)));

    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QString literal = jsStringLiteral(text);
        // Nothing but printable ASCII goes into a script.
        for (QChar c : literal) EXPECT_TRUE(c.unicode() >= 0x20 && c.unicode() < 0x7F);
        bool done = false;
        QVariant value;
        page.runJavaScript(QStringLiteral("(%1)").arg(literal), [&](const QVariant& v) {
            value = v;
            done = true;
        });
        ASSERT_TRUE(waitUntil(
            "the script's answer", [&] { return done; }, std::chrono::milliseconds(10000)));
        EXPECT_EQ(value.toString(), text);
    }
    bool done = false;
    QString title;
    page.runJavaScript(QStringLiteral("document.title"), [&](const QVariant& v) {
        title = v.toString();
        done = true;
    });
    ASSERT_TRUE(waitUntil(
        "the script's answer", [&] { return done; }, std::chrono::milliseconds(10000)));
    EXPECT_EQ(title, QStringLiteral("kept"));
}

}  // namespace
}  // namespace kestrel::test
