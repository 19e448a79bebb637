#include "lookup/install.h"

#include <memory>

#include "app/program.h"
#include "lookup/page_document.h"
#include "lookup/title_lookup.h"

namespace kestrel {

void installLookup(Program& program, const SearchPageBounds& bounds) {
    program.state().pageDocument = makePageDocument<PageDocument>();
    static_cast<PageDocument*>(program.state().pageDocument.get())
        ->bind(program.mainWindow().超文本浏览框1);
    auto context = std::make_shared<LookupContext>();
    context->bounds = bounds;
    Handlers& h = program.handlers();
    h.search = [context](Program& p) { searchClicked(p, context); };
    h.posterPressed = [context](Program& p, int index) { posterClicked(p, context, index); };
    h.hiddenPageLoaded = [context](Program& p, const std::string& address) {
        isolateSearchResult(p, context, address);
    };
}

}  // namespace kestrel
