/*
 * Reads the ready flags without changing them, so passing the rule reserves nothing for the
 * caller; a refusal opens a message box.
 */
#include "app/busy.h"

#include "app/app_state.h"
#include "ui/dialogs.h"

namespace kestrel {

const std::string kBusyMessage =
    "\xC7\xEB\xB5\xC8\xB4\xFD\xC9\xCF\xD2\xBB\xD2\xB3\xC3\xE6\xD4\xD8\xC8\xEB\xCD\xEA\xB3\xC9";

bool passesBusyRule(AppState& state, BusyGuard kind) {
    bool ready = state.listReady.load() && (kind == BusyGuard::Paging || state.detailsReady.load());
    if (!ready) messageBox(kBusyMessage);
    return ready;
}

}  // namespace kestrel
