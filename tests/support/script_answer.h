// A script's answer, awaited by a test. The callback owns the place its answer goes to: an
// answer that comes after the wait has given up (a loaded machine, a page that navigated while
// asked) lands there, not in the locals of a call that has returned, whose frame a later call
// has taken over by then.
#pragma once

#include <QString>
#include <QVariant>
#include <chrono>
#include <functional>
#include <optional>

#include "ui/browser.h"

namespace kestrel::test {

using ScriptCallback = std::function<void(const QVariant&)>;

// Runs ask, which starts a script with the callback it is handed, and waits for the answer;
// nothing when none came within the wait (a script that ends on undefined answers with an
// invalid QVariant). For an engine page of a test's own (a program's browsers link no engine).
std::optional<QVariant> awaitScriptAnswer(const std::function<void(ScriptCallback)>& ask,
                                          std::chrono::milliseconds wait);

// The answer of a script run in the browser's page.
std::optional<QVariant> scriptAnswer(Browser& browser, const QString& script, ScriptWorld world,
                                     std::chrono::milliseconds wait = std::chrono::seconds(20));

}  // namespace kestrel::test
