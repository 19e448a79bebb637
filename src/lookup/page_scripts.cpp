#include "lookup/page_scripts.h"

#include "engine/js_string.h"

namespace kestrel {

namespace {

// Shared helpers at the head of every script. Reads that fail or give nothing become "".
const char* const kPrelude = R"JS(
var kText = function (v) { return (v === undefined || v === null) ? '' : String(v); };
var kAttr = function (e, name) { return e.getAttribute ? kText(e.getAttribute(name)) : ''; };
var kClass = function (e) {
  return typeof e.className === 'string' ? e.className : kAttr(e, 'class');
};
var kTags = function (name) {
  return document.body ? document.body.getElementsByTagName(name) : [];
};
var kFindDiv = function (ident, skip, pos, target) {
  var divs = kTags('div');
  for (var i = 0; i < divs.length; i++) {
    var e = divs[i];
    pos++;
    var props = [kClass(e), kText(e.innerText), kAttr(e, 'name'), kText(e.id), kText(e.title)];
    var hit = false;
    for (var k = 0; k < props.length; k++) {
      if (props[k] === ident) { hit = true; break; }
    }
    if (hit) {
      if (skip > 0) { skip--; continue; }
      return {index: i, position: pos};
    }
    if (pos === target) return {index: i, position: pos};
  }
  return {index: -1, position: -1};
};
)JS";

// The strict directive has to stay the first statement, or it has no effect. Bodies arrive with
// their arguments already filled in, so a percent sign in the helpers is never taken for a
// placeholder.
QString wrap(const QString& body) {
    return QStringLiteral("(function () {\n'use strict';\n") + QString::fromLatin1(kPrelude) +
           body + QStringLiteral("\n})();");
}

QString number(long long n) { return QString::number(n); }

// The outer markup of a div and the write, as functions that the reading and writing scripts
// share: divOuterHtml and write alone, and both in keepOnlyDiv.
const char* const kOuterHtml = R"JS(
var kOuterHtml = function (ident, skip, target) {
  var r = kFindDiv(ident, skip, 0, target);
  return r.index < 0 ? '' : kText(kTags('div')[r.index].outerHTML);
};
)JS";
// close() ends the written document so that it is parsed completely before it is read.
const char* const kWrite = R"JS(
var kWrite = function (markup) {
  document.write(markup);
  document.close();
};
)JS";

// The collections, as functions that the collecting scripts share.
const char* const kLinks = R"JS(
var kLinks = function () {
  var out = [];
  var links = kTags('a');
  for (var i = 0; i < links.length; i++) out.push(kText(links[i].href));
  return out;
};
)JS";
const char* const kImages = R"JS(
var kImages = function () {
  var out = [];
  var take = function (e) { out.push(kText(e.src)); };
  var inputs = kTags('input');
  for (var i = 0; i < inputs.length; i++) {
    if ('image'.indexOf(kText(inputs[i].type)) >= 0) take(inputs[i]);
  }
  var imgs = kTags('img');
  for (var j = 0; j < imgs.length; j++) take(imgs[j]);
  return out;
};
)JS";

}  // namespace

// One walk tests both text and number, and the first div to meet either wins. The position is
// raised before the comparison: from position 0, target 3 picks the third div, giving index 2 and
// position 3, while target 0 picks none. A text match passed over by skip is not tested by number.
// All arguments are filled in by one arg call, so a %2 inside the identifier stays as text.
QString findDivScript(const QString& identifier, int skip, int position, long long target) {
    return wrap(
        QStringLiteral("return kFindDiv(%1, %2, %3, %4);")
            .arg(jsStringLiteral(identifier), number(skip), number(position), number(target)));
}

QString divOuterHtmlScript(const QString& identifier, int skip, long long target) {
    return wrap(QString::fromLatin1(kOuterHtml) +
                QStringLiteral("return kOuterHtml(%1, %2, %3);")
                    .arg(jsStringLiteral(identifier), number(skip), number(target)));
}

// An index past the end reads as undefined and gives the empty string.
QString divOuterHtmlAtScript(int index) {
    return wrap(QStringLiteral("var d = kTags('div')[%1];\n"
                               "return d ? kText(d.outerHTML) : '';")
                    .arg(number(index)));
}

QString writeScript(const QString& markup) {
    return wrap(QString::fromLatin1(kWrite) +
                QStringLiteral("kWrite(%1);\nreturn true;").arg(jsStringLiteral(markup)));
}

QString collectLinksScript() {
    return wrap(QString::fromLatin1(kLinks) + QStringLiteral("return kLinks();"));
}

QString collectImagesScript() {
    return wrap(QString::fromLatin1(kImages) + QStringLiteral("return kImages();"));
}

QString keepOnlyDivScript(const QString& identifier, int skip, long long target) {
    // As divOuterHtml, write and the two collections one after the other, with no chance for
    // the page to run in between.
    return wrap(QString::fromLatin1(kOuterHtml) + QString::fromLatin1(kWrite) +
                QString::fromLatin1(kLinks) + QString::fromLatin1(kImages) +
                QStringLiteral("kWrite(kOuterHtml(%1, %2, %3));\n"
                               "return [kLinks(), kImages()];")
                    .arg(jsStringLiteral(identifier), number(skip), number(target)));
}

QString documentSizeScript() {
    // The last node counted may be text that has grown since: counted again by its growth. A
    // node the page took away ends the walk's thread, and the count goes on from the top (a
    // page that does so is only measured larger).
    return QStringLiteral(R"JS((function () {
  if (location.protocol !== 'http:' && location.protocol !== 'https:') return -1;
  var root = document.documentElement;
  if (!root) return 0;
  var s = window.kestrelDocumentSize;
  if (!s || s.doc !== document) {
    s = window.kestrelDocumentSize = {doc: document, last: null, lastLength: 0, total: 0};
  }
  var size = function (n) { return n.nodeType === 3 ? n.length : 2 * n.nodeName.length + 5; };
  var walker = document.createTreeWalker(root, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
  var node = root;
  if (s.last && s.last.isConnected) {
    if (s.last.nodeType === 3) {
      s.total += s.last.length - s.lastLength;
      s.lastLength = s.last.length;
    }
    walker.currentNode = s.last;
    node = walker.nextNode();
  }
  for (; node; node = walker.nextNode()) {
    s.total += size(node);
    s.last = node;
    s.lastLength = node.nodeType === 3 ? node.length : 0;
  }
  return s.total;
})();)JS");
}

}  // namespace kestrel
