// Which addresses the browsers and the desktop hand-off take from outside; the engine module
// and the widget pack both check them.
#pragma once

#include <QUrl>

namespace kestrel {

// http or https with a host: the only addresses handed to the desktop or loaded from outside.
inline bool isHttpUrl(const QUrl& url) {
    const QString scheme = url.scheme();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

// What a browser may navigate to: http, https and about:blank. A page also takes the program's
// own content (data: addresses the program loads itself).
inline bool isWebAddress(const QUrl& url) {
    return isHttpUrl(url) ||
           (url.scheme() == QLatin1String("about") && url.path() == QLatin1String("blank"));
}

}  // namespace kestrel
