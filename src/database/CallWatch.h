#pragma once

// A call through a server that stops answering without closing the
// connection (a network that drops, a server machine switched off) blocks
// for as long as TCP keeps the connection: hours. What lets the window stay
// alive meanwhile, tell how long the server has been silent, and give the
// connections up when the user says so.

#include <chrono>
#include <functional>

namespace database {

// While alive, each call this thread makes on a connection through a server
// runs on a thread of that connection, and this thread runs `hook` every few
// milliseconds until the call returns (calls on an embedded connection stay
// direct). The hook keeps the thread's own work going (a window's pending
// messages) and may end the wait by throwing: the call waits for its thread
// to return, then ends with that error. One per thread; the window installs
// it for its own thread.
class WaitingHook {
 public:
  explicit WaitingHook(std::function<void()> hook);
  ~WaitingHook();
  WaitingHook(const WaitingHook&) = delete;
  WaitingHook& operator=(const WaitingHook&) = delete;

  // Runs this thread's hook, for a thread that waits on another one in its
  // own way; false when the thread has none.
  static bool run();
};

// How long the oldest call through a server now in flight, on any thread,
// has been waiting for its answer; zero when none is.
std::chrono::steady_clock::duration oldestCallWaiting();

// Gives every connection up: those through a server are cut at once, so that
// a call blocked on one returns with an error, and every later operation of
// any connection throws ServerNotAnswering, making no call, until the
// connection is abandoned or disconnected (which make none either) and
// connected again. Any thread.
void giveUpConnections();

// Whether an attachment attempt given up is still waiting for its server:
// the client library's clean-up at exit would wait for it too, for minutes,
// so the program then ends without it.
bool attemptsLeftWaiting();

// For the way out of the program: cancels the statement each connection is
// running and waits until the calls that connection threads run for their
// owners have returned.
void stopCallsInFlight();

}  // namespace database
