// The busy rule: a guarded command goes on only when the flags it tests are true; otherwise it
// tells the user to wait and changes nothing.
#pragma once

#include <string>

namespace kestrel {

struct AppState;

enum class BusyGuard {
    BothFlags,  // category buttons, search, manual entry: listReady and detailsReady
    Paging,     // previous, next, jump: listReady only
};

// "请等待上一页面载入完成" in GBK.
extern const std::string kBusyMessage;

// True when the command may go on. When it may not, shows kBusyMessage in the pack's message
// box (caption "信息：", OK, no icon) and returns false.
bool passesBusyRule(AppState& state, BusyGuard kind);

}  // namespace kestrel
