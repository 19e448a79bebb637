// The tests' one way to wait: for something to happen, with a bound, letting the events of the
// application run meanwhile. Links no Qt: a test main that has an application installs the pump
// that lets its events run during a wait.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string_view>

namespace kestrel::test {

// A time limit stretched by KESTREL_TEST_TIMEOUT_SCALE (a whole factor) for instrumented builds.
std::chrono::milliseconds scaledTimeout(std::chrono::milliseconds timeout);

// Runs during every wait; nothing until installed.
void setWaitPump(std::function<void()> pump);

// Pumps until done() holds. When the (scaled) time runs out first, a failure that names what
// was awaited ("the page to load") and how long the wait lasted.
::testing::AssertionResult waitUntil(std::string_view what, const std::function<bool()>& done,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Pumps for a fixed time: a pause that is part of what a test plays (a user who waits between
// two clicks, a page given the time its own timers take). Where something the test can see ends
// (a signal, idle workers, a closed connection), wait for that instead.
void pumpFor(std::chrono::milliseconds time);

}  // namespace kestrel::test
