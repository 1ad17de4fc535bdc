#pragma once

#include <QString>

namespace vm::test {

// An X server of this test process's own, for tests that drive real windows with the pointer and
// keyboard: tests run in parallel, and two of them moving one pointer (or starting a compositing
// manager on one screen) would disturb each other. Started on first use (Xvfb, 1920 × 1080) and
// stopped when the process ends. Empty when the run has no X (VELMARIN_TEST_DISPLAY unset: the
// test session sets it where Xvfb is installed) or the server would not start. `screens` X screens
// of that size (":N.0", ":N.1", ...) for a test that puts two desktops on one server; the first
// call decides.
QString privateXDisplay(int screens = 1);

} // namespace vm::test
