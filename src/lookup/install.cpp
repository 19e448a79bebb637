#include "lookup/install.h"

#include <memory>

#include "lookup/title_library.h"
#include "lookup/title_lookup.h"
#include "net/fetch_failure.h"

namespace kestrel {

Lookup& installLookup(Program& program, const SearchPageBounds& bounds) {
    // The document binds to 超文本浏览框1 when a search page is isolated; the window is not built
    // yet.
    auto owned = std::make_unique<Lookup>();
    owned->context = std::make_shared<LookupContext>();
    owned->context->bounds = bounds;
    // Program keeps the Lookup as long as it dispatches to these slots.
    Lookup& lookup = program.keepFeature(std::move(owned));
    Handlers& h = program.handlers();
    h.search = [&lookup](Program& p) { searchClicked(p, lookup.context); };
    h.posterPressed = [&lookup](Program& p, int index) { posterClicked(p, lookup.context, index); };
    h.resumeWatch = [](Program& p) { resumeWatch(p); };
    h.toggleFavourite = [](Program& p) { toggleFavourite(p); };
    h.hiddenPageLoaded = [&lookup](Program& p, const std::string& address) {
        isolateSearchResult(p, lookup.document, lookup.context, address);
    };
    // The search page never came: the synopsis label names why, beside the lookup's own end
    // (nothing found), as it names a synopsis that did not load.
    h.hiddenPageCertificateRefused = [](Program& p, const std::string& server) {
        FetchFailure failure{.kind = FailureKind::BadCertificate, .server = server};
        p.mainWindow().剧情标签->setCaption(failureWords(failure));
    };
    return lookup;
}

}  // namespace kestrel
