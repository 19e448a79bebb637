// Every script that the program runs inside a page. Each function builds the text of one script;
// arguments go in as JavaScript string literals (jsStringLiteral), so page or user text can never
// become code. Each script hands back plain values (strings, numbers, arrays, objects), which
// arrive as the QVariant of the engine's script call.
#pragma once

#include <QString>

namespace kestrel {

// {index: i, position: p}: the 0-based index of the div among the body's divs (-1 when none)
// and the position counter after the search (-1 when none).
QString findDivScript(const QString& identifier, int skip, int position, long long target);
// The outer markup of the div found as by findDivScript from position 0, or "".
QString divOuterHtmlScript(const QString& identifier, int skip, long long target);
// The outer markup of the div at index i among the body's divs, or "".
QString divOuterHtmlAtScript(int index);
// Writes markup into the document (which replaces it when the page has finished loading).
QString writeScript(const QString& markup);
// [href, ...] of every a element in the body.
QString collectLinksScript();
// [src, ...]: inputs whose type occurs in "image", then every img element, each in document
// order.
QString collectImagesScript();
// [[href, ...], [src, ...]]: writes the outer markup of the div found as by divOuterHtmlScript
// (nothing when none) in place of the document, then gives both collections above of what it
// wrote.
QString keepOnlyDivScript(const QString& identifier, int skip, long long target);

// The size in characters of the document parsed so far: its text, and each element as its two
// tags, the page still loading as far as it has been parsed. Run in the isolated world: each run
// walks on from the node where the one before stopped, so it costs what arrived in between,
// however large the document has grown. -1 for a document that is no web page (the blank page
// before the one asked for has come).
QString documentSizeScript();

}  // namespace kestrel
