#include "lookup/page_document.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>

#include "lookup/page_scripts.h"
#include "ui/convert.h"
#include "ui/ui_thread.h"
#include "ui/wait_loop.h"

namespace kestrel {

namespace {

constexpr std::chrono::milliseconds kWakeEvery{1};

Browser* firstBrowser(QWidget* widget) {
    if (auto* b = qobject_cast<Browser*>(widget)) return b;
    for (QObject* child : widget->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w == nullptr) continue;
        if (Browser* b = firstBrowser(w)) return b;
    }
    return nullptr;
}

// Appends the texts of a list answer; an answer that is not a list (no answer, or the page's
// own value) gives none.
int appendTexts(const std::optional<QVariant>& answer, TextList& texts) {
    if (!answer || answer->typeId() != QMetaType::QVariantList) return 0;
    const QVariantList values = answer->toList();
    for (const QVariant& value : values) texts.push_back(fromQString(value.toString()));
    return static_cast<int>(values.size());
}

std::string textOf(const std::optional<QVariant>& answer) {
    if (!answer || answer->typeId() != QMetaType::QString) return {};
    return fromQString(answer->toString());
}

}  // namespace

long long leadingNumber(const std::string& identifier) {
    const char* first = identifier.data();
    const char* const last = first + identifier.size();
    bool negative = false;
    if (first != last && (*first == '-' || *first == '+')) {
        negative = *first == '-';
        ++first;
    }
    const char* digitsEnd = std::find_if_not(
        first, last, [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
    if (digitsEnd == first) return 0;
    // Leading zeros count for nothing, and only the first 15 digits that follow are read: a
    // longer run of digits names no div anyway and must not overflow.
    first = std::find_if(first, digitsEnd, [](char c) { return c != '0'; });
    long long value = 0;
    std::from_chars(first, std::min(digitsEnd, first + 15), value);
    return negative ? -value : value;
}

PageDocument::PageDocument(PageDocumentOptions options) : options_(options) {}

bool PageDocument::bind(QWidget* widget) {
    unresponsive_ = false;
    if (widget != nullptr) {
        if (Browser* b = firstBrowser(widget)) browser_ = b;
    }
    return !browser_.isNull();
}

std::optional<QVariant> PageDocument::evaluate(const QString& script) {
    if (unresponsive_) return std::nullopt;
    // On a page that has just finished loading, the engine now and then drops a script's answer;
    // one more short try tells that apart from a page that is hung. Every script may run twice.
    if (auto answer = runScript(script, options_.scriptWait)) return answer;
    if (auto answer = runScript(script, options_.retryWait)) return answer;
    unresponsive_ = browser_ != nullptr;
    return std::nullopt;
}

std::optional<QVariant> PageDocument::runScript(const QString& script,
                                                std::chrono::milliseconds wait) {
    Browser* browser = browser_.data();
    if (browser == nullptr || !onUiThread()) return std::nullopt;
    struct Pending {
        bool done = false;
        QVariant answer;
        QPointer<QEventLoop> loop;
    };
    auto pending = std::make_shared<Pending>();
    QEventLoop loop;
    pending->loop = &loop;
    // The isolated world: the page's own scripts cannot replace the functions ours call.
    browser->runJavaScript(script, ScriptWorld::Isolated, [pending](const QVariant& value) {
        pending->done = true;
        pending->answer = value;
        if (pending->loop) pending->loop->quit();
    });
    if (!pending->done) {
        QTimer::singleShot(wait, &loop, &QEventLoop::quit);
        // The engine hands the answer to this thread as work posted to its own queue. In a local
        // loop that runs inside the delivery of another event, the dispatcher was seen to sleep
        // with that work queued until its next timer, up to 15 ms later. A short tick that wakes
        // the dispatcher while the answer is awaited lets it run as soon as it is in.
        QTimer wake;
        QObject::connect(&wake, &QTimer::timeout, &loop,
                         [] { QAbstractEventDispatcher::instance()->wakeUp(); });
        wake.start(kWakeEvery);
        runWaitLoop(loop);
    }
    pending->loop = nullptr;
    if (!pending->done) return std::nullopt;
    return pending->answer;
}

DivRef PageDocument::findDiv(const std::string& identifier, int skip, int& position) {
    const auto answer =
        evaluate(findDivScript(toQString(identifier), skip, position, leadingNumber(identifier)));
    const QVariantMap r = answer ? answer->toMap() : QVariantMap();
    const int index = r.value(QStringLiteral("index"), -1).toInt();
    if (index < 0) {
        position = -1;
        return {};
    }
    position = r.value(QStringLiteral("position"), -1).toInt();
    return DivRef{index};
}

std::string PageDocument::divOuterHtml(const std::string& identifier, int skip) {
    return textOf(
        evaluate(divOuterHtmlScript(toQString(identifier), skip, leadingNumber(identifier))));
}

std::string PageDocument::divOuterHtml(DivRef div) {
    if (!div) return {};
    return textOf(evaluate(divOuterHtmlAtScript(div.index)));
}

void PageDocument::write(const std::string& markup) { evaluate(writeScript(toQString(markup))); }

int PageDocument::collectLinks(TextList& addresses) {
    return appendTexts(evaluate(collectLinksScript()), addresses);
}

int PageDocument::collectImages(TextList& sources) {
    return appendTexts(evaluate(collectImagesScript()), sources);
}

void PageDocument::keepOnlyDiv(const std::string& identifier, int skip, TextList& addresses,
                               TextList& sources) {
    const auto answer =
        evaluate(keepOnlyDivScript(toQString(identifier), skip, leadingNumber(identifier)));
    if (!answer || answer->typeId() != QMetaType::QVariantList) return;
    const QVariantList both = answer->toList();
    if (both.size() != 2) return;
    appendTexts(both[0], addresses);
    appendTexts(both[1], sources);
}

}  // namespace kestrel
