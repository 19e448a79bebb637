/*
 * Turns a script's asynchronous callback into a blocking call with a time limit.
 */
#include "tests/support/script_answer.h"

#include <memory>

#include "tests/support/wait_until.h"

namespace kestrel::test {

std::optional<QVariant> awaitScriptAnswer(const std::function<void(ScriptCallback)>& ask,
                                          std::chrono::milliseconds wait) {
    auto answer = std::make_shared<std::optional<QVariant>>();
    ask([answer](const QVariant& value) { *answer = value; });
    // An invalid QVariant still fills the optional, so has_value() tells an undefined answer from
    // none.
    if (!waitUntil(
            "the script's answer", [&] { return answer->has_value(); }, wait)) {
        return std::nullopt;
    }
    return *answer;
}

std::optional<QVariant> scriptAnswer(Browser& browser, const QString& script, ScriptWorld world,
                                     std::chrono::milliseconds wait) {
    // Capturing by reference is enough, as ask runs before awaitScriptAnswer returns.
    return awaitScriptAnswer(
        [&](ScriptCallback callback) { browser.runJavaScript(script, world, callback); }, wait);
}

}  // namespace kestrel::test
