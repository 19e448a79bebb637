/*
 * Connects the catalogue's functions to the program's handlers. The start and window-created
 * handlers share one prefetch object, which the first fills and the second empties; the program
 * keeps it, so the references they capture stay valid between the two calls.
 */
#include "catalogue/install.h"

#include "app/program.h"
#include "catalogue/catalogue.h"
#include "catalogue/list_prefetch.h"

namespace kestrel {

void installCatalogue(Program& program) {
    Handlers& h = program.handlers();
    ListPagePrefetch& first = program.keepFeature(std::make_unique<ListPagePrefetch>());
    h.programStarting = [&first](Program& p) { prefetchFirstListPage(p, first); };
    h.mainWindowCreated = [&first](Program& p) { onMainWindowCreated(p, &first); };
    h.selectCategory = [](Program& p, const std::string& code) { selectCategory(p, code); };
    h.previousPage = [](Program& p) { previousPage(p); };
    h.nextPage = [](Program& p) { nextPage(p); };
    h.jumpToPage = [](Program& p) { jumpToPage(p); };
}

}  // namespace kestrel
