// PageDocument on small pages in a real browser view, offscreen.
#include "lookup/page_document.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <charconv>
#include <memory>
#include <string>

#include "lookup/page_scripts.h"
#include "tests/support/e2e_fixture.h"
#include "tests/support/script_answer.h"
#include "ui/browser.h"

namespace kestrel::test {
namespace {

const QUrl kBase(QStringLiteral("http://127.0.0.1/"));

class PageDocumentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        outer = std::make_unique<QWidget>();
        // The browser sits two levels down; a second one after it must not be taken.
        auto* middle = new QWidget(outer.get());
        auto* inner = new QWidget(middle);
        browser = new Browser(inner);
        other = new Browser(outer.get());
        outer->resize(400, 300);
        browser->resize(400, 300);
        outer->show();
    }
    void TearDown() override {
        outer.reset();
        pumpFor(std::chrono::milliseconds(50));
    }

    void load(const std::string& utf8Html) {
        QSignalSpy spy(browser->page(), &QWebEnginePage::loadFinished);
        browser->page()->setHtml(QString::fromStdString(utf8Html), kBase);
        ASSERT_TRUE(waitUntil("the page to load", [&] { return spy.count() > 0; }));
        ASSERT_TRUE(document.bind(outer.get()));
    }

    std::unique_ptr<QWidget> outer;
    Browser* browser = nullptr;
    Browser* other = nullptr;
    PageDocument document;
};

TEST_F(PageDocumentTest, BindTakesTheFirstBrowserDepthFirstAndKeepsItWithoutOne) {
    EXPECT_FALSE(document.bind(nullptr));
    EXPECT_EQ(document.browser(), nullptr);
    QWidget empty;
    EXPECT_FALSE(document.bind(&empty));

    ASSERT_TRUE(document.bind(outer.get()));
    EXPECT_EQ(document.browser(), browser);
    ASSERT_TRUE(document.bind(other));  // the widget itself first
    EXPECT_EQ(document.browser(), other);
    EXPECT_TRUE(document.bind(&empty));  // nothing found: the browser held stays
    EXPECT_EQ(document.browser(), other);
}

TEST_F(PageDocumentTest, UnboundDocumentGivesEmptyResults) {
    int position = 0;
    EXPECT_FALSE(document.findDiv("x", 0, position));
    EXPECT_EQ(position, -1);
    EXPECT_EQ(document.divOuterHtml("x"), "");
    TextList none;
    EXPECT_EQ(document.collectLinks(none), 0);
    EXPECT_EQ(document.collectImages(none), 0);
    EXPECT_TRUE(none.empty());
}

TEST(LeadingNumber, ReadsTheSignedDigitsAtTheStartAndCapsLongRuns) {
    const struct {
        const char* identifier;
        long long number;
    } cases[] = {
        {"4th", 4},
        {"+12 b", 12},
        {"-7", -7},
        {"0009", 9},
        {"000", 0},
        {"", 0},
        {"-", 0},
        {"x12", 0},
        {" 12", 0},
        // Only the first 15 significant digits are read.
        {"123456789012345678901234567890", 123456789012345},
        {"-00999999999999999999", -999999999999999},
    };
    for (const auto& c : cases) EXPECT_EQ(leadingNumber(c.identifier), c.number) << c.identifier;
}

TEST_F(PageDocumentTest, FindDivMatchesWholePropertiesWithSkipAndPlace) {
    // The name of d4 is built to end a string literal and run code if it were pasted into one.
    load(R"(<html><body>
<div class="b-mainpic b-other" id="d1">promo</div>
<div class="b-mainpic" id="d2">first</div>
<div title="b-mainpic" id="d3">third</div>
<div id="d4" name="x&quot;);document.body.innerHTML='';//\">four</div>
<div id="d5">长河</div>
</body></html>)");
    struct Case {
        std::string identifier;
        int skip;
        int start;
        std::string id;  // empty: none
        int position;
    };
    const Case cases[] = {
        {"b-mainpic", 0, 0, "d2", 2},  // the whole class text: d1 names a second class
        {"b-mainpic", 1, 0, "d3", 3},  // skip passes over d2; d3 matches by title
        {"b-mainpic", 2, 0, "", -1},   // no third match, and no number to fall back on
        {"B-MAINPIC", 0, 0, "", -1},   // case-sensitive
        {"first ", 0, 0, "", -1},      // no trimming
        {"3", 0, 0, "d3", 3},          // no property equals "3": the third div
        {"3", 0, 1, "d2", 3},          // counted on from the caller's position
        {"4th", 0, 0, "d4", 4},        // the leading number
        {"9", 0, 0, "", -1},           // beyond the last div
        {"d5", 0, 0, "d5", 5},         // by id
        {"four", 0, 0, "d4", 4},       // by text
        {"x\");document.body.innerHTML='';//\\", 0, 0, "d4", 4},  // by name, kept as text
        {gbk("长河"), 0, 0, "d5", 5},  // GBK text against the page's Unicode
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier + " skip " + std::to_string(c.skip));
        int position = c.start;
        const DivRef div = document.findDiv(c.identifier, c.skip, position);
        EXPECT_EQ(position, c.position);
        if (c.id.empty()) {
            EXPECT_FALSE(div);
            EXPECT_EQ(document.divOuterHtml(c.identifier, c.skip), "");
        } else {
            ASSERT_TRUE(div);
            const std::string html = document.divOuterHtml(div);
            EXPECT_NE(html.find("id=\"" + c.id + "\""), std::string::npos) << html;
        }
    }
    // The page is still whole: the hostile identifier ran nothing.
    EXPECT_EQ(document.divOuterHtml("b-mainpic"), "<div class=\"b-mainpic\" id=\"d2\">first</div>");
}

TEST_F(PageDocumentTest, WriteReplacesTheDocumentWithTheMarkupAsGiven) {
    load("<html><body><a href=\"/one\">one</a><div id=\"old\">old</div></body></html>");
    // Quotes, a backslash, a line break and Chinese text: all of it must arrive as text.
    const std::string div = gbk("<div id=\"w\">a\"b\\c '\n剧集</div>");
    document.write(div + "<a href=\"/two\">t</a>");
    EXPECT_EQ(document.divOuterHtml("old"), "");
    EXPECT_EQ(document.divOuterHtml("w"), div);
    TextList links = {"kept"};
    EXPECT_EQ(document.collectLinks(links), 1);
    EXPECT_EQ(links, (TextList{"kept", "http://127.0.0.1/two"}));
}

TEST_F(PageDocumentTest, CollectImagesTakesImageInputsFirstThenImages) {
    load(R"(<html><body>
<img src="/a.png" width="10" height="20" name="n1" id="i1" title="t1">
<input type="text" src="/c.png" id="text">
<input type="image" src="/b.png" width="30" height="40" name="n2" id="i2" title="t2">
<img src="/d.png" id="i3">
<a href="/x" name="ln" id="li">link</a>
</body></html>)");
    TextList sources;
    ASSERT_EQ(document.collectImages(sources), 3);
    EXPECT_EQ(sources, (TextList{"http://127.0.0.1/b.png", "http://127.0.0.1/a.png",
                                 "http://127.0.0.1/d.png"}));

    TextList links;
    EXPECT_EQ(document.collectLinks(links), 1);
    EXPECT_EQ(links, TextList{"http://127.0.0.1/x"});

    load("<html><body></body></html>");
    TextList none;
    EXPECT_EQ(document.collectLinks(none), 0);
    EXPECT_EQ(document.collectImages(none), 0);
    EXPECT_TRUE(none.empty());
}

// keepOnlyDiv in one exchange gives what divOuterHtml, write, collectLinks and collectImages
// give one after the other, on a copy of the same page.
TEST_F(PageDocumentTest, KeepOnlyDivIsTheFourStepsInOne) {
    const std::string page = gbk(R"(<html><body>
<div class="b-mainpic" id="decoy-parent"><span>no</span></div>
<a href="/outside">outside</a><img src="/outside.png">
<div id="r"><div class="b-result"><a href="/title/1">长河</a><img src="/poster/1.jpg">
<input type="image" src="/poster/1b.jpg"><a href="/title/2">two</a></div></div>
</body></html>)");
    struct Case {
        const char* identifier;
        int skip;
    };
    for (const Case& c :
         {Case{"b-result", 0}, Case{"b-mainpic", 1}, Case{"nowhere", 0}, Case{"2", 0}}) {
        SCOPED_TRACE(c.identifier);
        load(page);
        const std::string block = document.divOuterHtml(c.identifier, c.skip);
        document.write(block);
        TextList stepLinks = {"kept"};
        TextList stepSources = {"kept"};
        document.collectLinks(stepLinks);
        document.collectImages(stepSources);

        load(page);
        TextList links = {"kept"};
        TextList sources = {"kept"};
        document.keepOnlyDiv(c.identifier, c.skip, links, sources);
        EXPECT_EQ(links, stepLinks);
        EXPECT_EQ(sources, stepSources);
        // What is left is the block alone.
        EXPECT_EQ(document.divOuterHtml("outside"), "");
        TextList again;
        document.collectLinks(again);
        EXPECT_EQ(again, TextList(stepLinks.begin() + 1, stepLinks.end()));
    }
    // The block found leaves its own links and images, and only those.
    load(page);
    TextList links;
    TextList sources;
    document.keepOnlyDiv("b-result", 0, links, sources);
    EXPECT_EQ(links, (TextList{"http://127.0.0.1/title/1", "http://127.0.0.1/title/2"}));
    EXPECT_EQ(sources,
              (TextList{"http://127.0.0.1/poster/1b.jpg", "http://127.0.0.1/poster/1.jpg"}));
}

TEST_F(PageDocumentTest, HungPageGivesEmptyResults) {
    load(
        "<html><body><div id=\"x\">x</div><a href=\"/a\">a</a>"
        "<script>function hang() { for (;;) {} }</script></body></html>");
    // The page's own script hangs its renderer before the document's first question reaches it:
    // the page runs scripts in the order they are asked, whatever the machine's load.
    browser->runJavaScript(QStringLiteral("hang()"), ScriptWorld::Page, {});
    EXPECT_EQ(document.divOuterHtml("x"), "");
    TextList links;
    EXPECT_EQ(document.collectLinks(links), 0);
    TextList images;
    document.keepOnlyDiv("x", 0, links, images);
    EXPECT_TRUE(links.empty());
    EXPECT_TRUE(images.empty());
}

// The lookup measures a loading search page again and again, each time only from where it
// stopped: the text that grew at the end and the nodes added after it count once, as in a
// measure of the finished document.
TEST_F(PageDocumentTest, TheDocumentSizeGoesOnFromTheLastMeasure) {
    auto run = [&](const QString& script, ScriptWorld world) {
        const auto answer = scriptAnswer(*browser, script, world);
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(QVariant()).toString().toStdString();
    };
    // No answer, or no number, fails the comparisons that follow rather than throwing.
    auto size = [&] {
        const std::string text = run(documentSizeScript(), ScriptWorld::Isolated);
        long long n = -1;
        std::from_chars(text.data(), text.data() + text.size(), n);
        return n;
    };
    load("<html><head></head><body><p>ab</p></body></html>");
    long long last = size();
    const char* const growth[] = {
        "document.body.lastChild.firstChild.appendData('cdef')",
        "var d = document.createElement('div'); d.textContent = 'xyz';"
        " document.body.appendChild(d)",
        "document.body.lastChild.firstChild.appendData('0123456789')",
        "document.body.appendChild(document.createElement('section'))"
        ".appendChild(document.createTextNode('deep'))",
    };
    for (const char* step : growth) {
        SCOPED_TRACE(step);
        run(QString::fromLatin1(step) + QStringLiteral("; 'done'"), ScriptWorld::Page);
        const long long now = size();
        EXPECT_GT(now, last);
        last = now;
    }
    EXPECT_EQ(size(), last);  // nothing new, nothing more

    // The same document loaded whole and measured once.
    const std::string whole =
        run(QStringLiteral("document.documentElement.outerHTML"), ScriptWorld::Page);
    load(whole);
    EXPECT_EQ(size(), last);
}

}  // namespace
}  // namespace kestrel::test
