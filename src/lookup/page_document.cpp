#include "lookup/page_document.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWidget>
#include <cctype>
#include <memory>

#include "lookup/page_scripts.h"
#include "ui/convert.h"
#include "ui/ui_thread.h"

namespace kestrel {

namespace {

Browser* firstBrowser(QWidget* widget) {
    if (auto* b = qobject_cast<Browser*>(widget)) return b;
    for (QObject* child : widget->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w == nullptr) continue;
        if (Browser* b = firstBrowser(w)) return b;
    }
    return nullptr;
}

std::string textAt(const QJsonArray& row, int i) { return fromQString(row.at(i).toString()); }

QJsonArray rowsOf(const std::optional<QString>& json) {
    if (!json) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(json->toUtf8());
    return doc.isArray() ? doc.array() : QJsonArray{};
}

QJsonObject objectOf(const std::optional<QString>& json) {
    if (!json) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(json->toUtf8());
    return doc.isObject() ? doc.object() : QJsonObject{};
}

}  // namespace

long long leadingNumber(const std::string& identifier) {
    size_t i = 0;
    bool negative = false;
    if (i < identifier.size() && (identifier[i] == '-' || identifier[i] == '+')) {
        negative = identifier[i] == '-';
        ++i;
    }
    long long value = 0;
    bool any = false;
    for (; i < identifier.size() && std::isdigit(static_cast<unsigned char>(identifier[i])); ++i) {
        any = true;
        if (value < 100000000000000LL) value = value * 10 + (identifier[i] - '0');
    }
    if (!any) return 0;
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

std::optional<QString> PageDocument::evaluate(const QString& script) {
    if (unresponsive_) return std::nullopt;
    // On a page that has just finished loading, the engine now and then drops a script's answer;
    // one more short try tells that apart from a page that is hung. Every script may run twice.
    if (auto answer = runScript(script, options_.scriptWait)) return answer;
    if (auto answer = runScript(script, options_.retryWait)) return answer;
    unresponsive_ = browser_ != nullptr;
    return std::nullopt;
}

std::optional<QString> PageDocument::runScript(const QString& script,
                                               std::chrono::milliseconds wait) {
    Browser* browser = browser_.data();
    if (browser == nullptr || !onUiThread()) return std::nullopt;
    struct Pending {
        bool done = false;
        QString json;
        QPointer<QEventLoop> loop;
    };
    auto pending = std::make_shared<Pending>();
    QEventLoop loop;
    pending->loop = &loop;
    // The isolated world: the page's own scripts cannot replace the functions ours call.
    browser->runJavaScript(script, ScriptWorld::Isolated, [pending](const QVariant& value) {
        pending->done = true;
        pending->json = value.toString();
        if (pending->loop) pending->loop->quit();
    });
    if (!pending->done) {
        QTimer::singleShot(wait, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    pending->loop = nullptr;
    if (!pending->done) return std::nullopt;
    return pending->json;
}

DivRef PageDocument::findDiv(const std::string& identifier, int skip, int& position) {
    const QJsonObject r = objectOf(
        evaluate(findDivScript(toQString(identifier), skip, position, leadingNumber(identifier))));
    const int index = r.value(QStringLiteral("index")).toInt(-1);
    if (index < 0) {
        position = -1;
        return {};
    }
    position = r.value(QStringLiteral("position")).toInt(-1);
    return DivRef{index};
}

std::string PageDocument::divOuterHtml(const std::string& identifier, int skip) {
    const QJsonObject r = objectOf(
        evaluate(divOuterHtmlScript(toQString(identifier), skip, leadingNumber(identifier))));
    return fromQString(r.value(QStringLiteral("html")).toString());
}

std::string PageDocument::divOuterHtml(DivRef div) {
    if (!div) return {};
    const QJsonObject r = objectOf(evaluate(divOuterHtmlAtScript(div.index)));
    return fromQString(r.value(QStringLiteral("html")).toString());
}

void PageDocument::write(const std::string& markup) { evaluate(writeScript(toQString(markup))); }

int PageDocument::collectLinks(TextList& texts, TextList& addresses, TextList& names,
                               TextList& ids) {
    const QJsonArray rows = rowsOf(evaluate(collectLinksScript()));
    for (const auto& value : rows) {
        const QJsonArray row = value.toArray();
        texts.push_back(textAt(row, 0));
        addresses.push_back(textAt(row, 1));
        names.push_back(textAt(row, 2));
        ids.push_back(textAt(row, 3));
    }
    return static_cast<int>(rows.size());
}

int PageDocument::collectImages(TextList& sources, TextList& widths, TextList& heights,
                                TextList& names, TextList& ids, TextList& titles) {
    const QJsonArray rows = rowsOf(evaluate(collectImagesScript()));
    for (const auto& value : rows) {
        const QJsonArray row = value.toArray();
        sources.push_back(textAt(row, 0));
        widths.push_back(textAt(row, 1));
        heights.push_back(textAt(row, 2));
        names.push_back(textAt(row, 3));
        ids.push_back(textAt(row, 4));
        titles.push_back(textAt(row, 5));
    }
    return static_cast<int>(rows.size());
}

}  // namespace kestrel
