/*
 * Classifies URLs by scheme and host; exact comparison suffices because QUrl lower-cases schemes.
 */
#include "ui/web_address.h"

namespace kestrel {

bool isHttpUrl(const QUrl& url) {
    const QString scheme = url.scheme();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

// about:blank has no host, so it is matched by its path instead.
bool isWebAddress(const QUrl& url) {
    return isHttpUrl(url) ||
           (url.scheme() == QLatin1String("about") && url.path() == QLatin1String("blank"));
}

}  // namespace kestrel
