#include "catalogue/install.h"

#include "app/program.h"
#include "catalogue/catalogue.h"

namespace kestrel {

void installCatalogue(Program& program) {
    Handlers& h = program.handlers();
    h.mainWindowCreated = [](Program& p) { onMainWindowCreated(p); };
    h.selectCategory = [](Program& p, const std::string& code) { selectCategory(p, code); };
    h.previousPage = [](Program& p) { previousPage(p); };
    h.nextPage = [](Program& p) { nextPage(p); };
    h.jumpToPage = [](Program& p) { jumpToPage(p); };
}

}  // namespace kestrel
