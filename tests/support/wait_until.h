// Waiting in tests for something to happen, never for a fixed time. Links no Qt: a test main
// that has an application installs the pump that lets its events run during a wait.
#pragma once

#include <chrono>
#include <functional>

namespace kestrel::test {

// A time limit stretched by KESTREL_TEST_TIMEOUT_SCALE (a whole factor) for instrumented builds.
std::chrono::milliseconds scaledTimeout(std::chrono::milliseconds timeout);

// Runs during every wait; nothing until installed.
void setWaitPump(std::function<void()> pump);

// Pumps until done() holds or the (scaled) time runs out; returns done()'s last value.
bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace kestrel::test
