// Which addresses the browsers and the desktop hand-off take from outside.
#pragma once

#include <QUrl>

namespace kestrel {

// http or https with a host: the only addresses handed to the desktop or loaded from outside.
bool isHttpUrl(const QUrl& url);
// What a browser may navigate to: http, https and about:blank. A page also takes the program's
// own content (data: addresses the program loads itself).
bool isWebAddress(const QUrl& url);

}  // namespace kestrel
