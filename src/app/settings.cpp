#include "app/settings.h"

#include "app/build_settings.h"
#include "text/codepage.h"

namespace kestrel {

Settings defaultSettings(Edition edition) {
    // The cache variables are UTF-8 like every source text; the program speaks GBK.
    Settings s;
    s.catalogueServerBase = utf8ToGbk(build::kCatalogueServerBase);
    s.searchServerBase = utf8ToGbk(build::kSearchServerBase);
    s.publisherSiteUrl = utf8ToGbk(build::kPublisherSiteUrl);
    s.displayName = utf8ToGbk(build::kDisplayName);
    s.publisherName = utf8ToGbk(build::kPublisherName);
    s.edition = edition;
    s.builtInInterface = utf8ToGbk(build::kBuiltInInterface);
    s.listingUrl = utf8ToGbk(build::kListingUrl);
    s.listingCookie = utf8ToGbk(build::kListingCookie);
    s.fallbackListUrl = utf8ToGbk(build::kFallbackListUrl);
    s.forumUrl = utf8ToGbk(build::kForumUrl);
    return s;
}

std::string versionText(Edition edition) { return edition == Edition::V13 ? " v1.3" : " v1.4"; }

}  // namespace kestrel
