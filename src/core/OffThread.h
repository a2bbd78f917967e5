#pragma once

#include <functional>
#include <memory>

#include "core/ReportingMeans.h"
#include "database/Connection.h"

// How a work off the window's thread meets the user's "Arrêter" (see
// core/Stopping.h) while its command offers it.
enum class OnStop {
  // Not started once the stop is asked (CommandStopped); while it runs, the
  // statement it runs is cancelled, and so is each one after, so that it
  // ends with the engine's "operation was cancelled".
  Cancel,
  // Runs to its end, whatever is asked meanwhile: a commit, which a cancel
  // must not leave half-told. The command's next step sees the stop.
  Finish,
};

// Runs `work` on a thread of its own while this thread keeps the window
// alive (pending messages at the human rate, the watch over a silent
// server), and returns once the work is done, rethrowing its error. A long
// statement then holds the engine, not the window. The work makes its calls
// on `uses` only, which this thread leaves alone until it returns; a signal
// that abandons the command cancels the statement running there and waits
// for the work before the connections go. `meanwhile`, when given, runs on
// this thread at each look at the work: the progress bar follows what the
// work counts (atomically) as it goes.
void whileWindowWaits(ReportingMeans& report, database::Connection& uses,
                      const std::function<void()>& work,
                      const std::function<void()>& meanwhile = {},
                      OnStop onStop = OnStop::Cancel);

// The same, started now and waited for later: the command goes on with
// other work in between (on other connections), then calls wait(). A stop
// asked before the start or during the wait cancels it as whileWindowWaits
// does; the start itself does not look.
class Worker {
 public:
  Worker(database::Connection& uses, std::function<void()> work,
         OnStop onStop = OnStop::Cancel);
  ~Worker();  // waits, dropping the work's error
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Waits for the work, the window kept alive, `meanwhile` run at each
  // look; rethrows its error.
  void wait(ReportingMeans& report,
            const std::function<void()>& meanwhile = {});

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Work whose result is only a bonus (a count beside the copy), on an
// attachment of its own: it is never in the run's way. It receives its own
// connection, not yet connected, and must own everything else it uses (it
// captures values, never references), since a thread whose server stops
// answering is left to end on its own rather than waited for.
class SideWork {
 public:
  explicit SideWork(std::function<void(database::Connection&)> work);
  // Cancels the work's statement and waits a moment for it.
  ~SideWork();
  SideWork(const SideWork&) = delete;
  SideWork& operator=(const SideWork&) = delete;

  // Waits for the work, the window kept alive; rethrows its error.
  void wait(ReportingMeans& report);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Waits a little with the window alive: the window's own way of waiting
// when it has one, else pending messages.
void keepWindowAlive(ReportingMeans& report);
