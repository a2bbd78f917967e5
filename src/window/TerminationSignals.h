#pragma once

// SIGTERM, SIGINT and SIGHUP (a log-out, kill, Ctrl+C) read as data rather
// than caught. The Firebird client installs its own handler at the first
// attachment, which shuts every connection down under the window, or does
// nothing at all when its shutdown thread lost a start-up race; and a
// handler interrupting the embedded engine can leave it spinning in its next
// detach. Blocked in every thread and read from a descriptor, the signals
// never reach a handler: the window decides what they do.
#include <chrono>

namespace terminationsignals {

// Blocks the three signals in this thread and every thread started after
// it, and opens the descriptor they are read from. Call first in main(),
// before Qt or the Firebird client start any thread. False (after saying why
// on the standard error) when they could not be blocked and read: they then
// keep their usual action.
bool block();

// The descriptor the signals are read from, -1 when block() was not called.
int descriptor();

// The next signal waiting on the descriptor, 0 when none.
int take();

// Whether a signal waits on the descriptor, asked at every row of a long
// command: the descriptor itself is looked at once every few milliseconds,
// so that a signal is taken at once, even between two repaints, at no cost
// a row would feel.
class Watch {
 public:
  bool signalWaiting();

 private:
  std::chrono::steady_clock::time_point next_{};
};

}  // namespace terminationsignals
