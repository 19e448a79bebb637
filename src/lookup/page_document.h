// PageDocument: read and write access to the document that an embedded browser shows. It binds
// to a widget, takes the first Browser among that widget and its descendants, and drives the
// page's DOM through scripts (lookup/page_scripts.h). Every operation runs on the UI thread and
// waits for the page in the UI thread's wait loop (ui/wait_loop.h), at most scriptWait per call: a
// page that does not answer gives the empty result. Texts are GBK bytes.
#pragma once

#include <QPointer>
#include <chrono>
#include <optional>
#include <string>

#include "text/extract.h"
#include "ui/browser.h"

class QWidget;
class QString;
class QVariant;

namespace kestrel {

// A div found by findDiv: its 0-based place among the body's divs, -1 for none.
struct DivRef {
    int index = -1;
    explicit operator bool() const { return index >= 0; }
};

struct PageDocumentOptions {
    // How long one call waits for the page to answer.
    std::chrono::milliseconds scriptWait{1000};
    // How long the one further try waits when the first got no answer.
    std::chrono::milliseconds retryWait{250};
};

class PageDocument {
  public:
    explicit PageDocument(PageDocumentOptions options = {});
    PageDocument(const PageDocument&) = delete;
    PageDocument& operator=(const PageDocument&) = delete;

    // Takes the first Browser in depth-first order, widget itself first. Without one (or for a
    // null widget) the browser held before stays. True when a browser is held after the call.
    bool bind(QWidget* widget);
    // The browser held, or nullptr (also once it has been deleted).
    Browser* browser() const { return browser_.data(); }

    // The first div whose className, innerText, name, id or title equals identifier exactly,
    // after passing over skip such matches; failing a match, the div whose place, counted on
    // from position, equals the identifier's leading number. position is advanced once per div
    // looked at and is -1 when nothing was found.
    DivRef findDiv(const std::string& identifier, int skip, int& position);
    // The outer markup of the div findDiv gives from position 0; empty when none.
    std::string divOuterHtml(const std::string& identifier, int skip = 0);
    // The outer markup of a div findDiv returned; empty when the page no longer has it.
    std::string divOuterHtml(DivRef div);
    // Writes markup into the document; after the page has loaded this replaces the document.
    void write(const std::string& markup);
    // Appends each a element's href; returns the number of links. (Of a link the lookup reads
    // only its address, so its text, name and id are not asked for.)
    int collectLinks(TextList& addresses);
    // Appends the src of every input whose type occurs inside "image", then of every img
    // element; returns the number collected.
    int collectImages(TextList& sources);
    // Writes the outer markup of the div that divOuterHtml(identifier, skip) gives in place of
    // the document (an empty document when there is none), then appends the links and images
    // of what is left as collectLinks and collectImages would: the four steps in one exchange
    // with the page. Each list is left as it was when the page gives no answer.
    void keepOnlyDiv(const std::string& identifier, int skip, TextList& addresses,
                     TextList& sources);

  private:
    // The script's answer, or nothing when unbound or when the page did not answer in time.
    std::optional<QVariant> evaluate(const QString& script);
    std::optional<QVariant> runScript(const QString& script, std::chrono::milliseconds wait);

    PageDocumentOptions options_;
    QPointer<Browser> browser_;
    // Set when the bound page answered neither try; every call then gives up at once until the
    // next bind, so a hung page costs about one wait, not one per call.
    bool unresponsive_ = false;
};

// The leading decimal number of an identifier, truncated toward zero; 0 without one.
long long leadingNumber(const std::string& identifier);

}  // namespace kestrel
