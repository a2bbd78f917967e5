#include "core/OffThread.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "core/AbandonSteps.h"
#include "core/Stopping.h"
#include "database/CallWatch.h"

namespace {

using namespace std::chrono_literals;

// How long a side work that will not stop is waited for before it is left
// to end on its own.
constexpr auto kSideWorkGrace = 2s;
// Between two cancels of a work the user stopped: each statement it starts
// after the first cancel is cancelled in turn.
constexpr auto kCancelAgain = 100ms;

// A thread's end, told to the threads that wait for it.
struct Finish {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::exception_ptr error;

  void set(std::exception_ptr failure) {
    std::lock_guard lock(mutex);
    error = failure;
    finished = true;
    done.notify_all();
  }
  // Waits at most `time`; whether the thread has finished.
  bool waitFor(std::chrono::milliseconds time) {
    std::unique_lock lock(mutex);
    return done.wait_for(lock, time, [this] { return finished; });
  }
  // Waits with the window alive; rethrows the work's error once. A work
  // that `cancels` on `uses` is cancelled once the user asks to stop it,
  // and again while it goes on, the window alive meanwhile: the rollback
  // of what its statement wrote may take a while.
  void waitAlive(ReportingMeans& report,
                 const std::function<void()>& meanwhile = {},
                 database::Connection* cancels = nullptr) {
    std::optional<std::chrono::steady_clock::time_point> cancelled;
    // Short waits: the window repaints and takes its input in between.
    while (!waitFor(10ms)) {
      keepWindowAlive(report);
      if (meanwhile) meanwhile();
      if (!cancels || !report.stopRequested()) continue;
      const auto now = std::chrono::steady_clock::now();
      if (cancelled && now - *cancelled < kCancelAgain) continue;
      cancels->cancelStatement();
      cancelled = now;
    }
    if (meanwhile) meanwhile();
    std::lock_guard lock(mutex);
    if (std::exception_ptr failure = std::exchange(error, nullptr))
      std::rethrow_exception(failure);
  }
  // Cancels `uses`'s statement until the thread has finished: a cancel that
  // came between two statements of the work must not let the next one run.
  bool cancelUntilFinished(database::Connection& uses,
                           std::chrono::milliseconds atMost) {
    const auto until = std::chrono::steady_clock::now() + atMost;
    for (;;) {
      uses.cancelStatement();
      if (waitFor(100ms)) return true;
      if (std::chrono::steady_clock::now() >= until) return false;
    }
  }
};

template <typename Work>
void runCaught(Finish& finish, Work&& work) {
  std::exception_ptr error;
  try {
    work();
  } catch (...) {
    error = std::current_exception();
  }
  finish.set(error);
}

}  // namespace

void keepWindowAlive(ReportingMeans& report) {
  if (!database::WaitingHook::run()) report.processPendingMessages();
}

// ---------------------------------------------------------------------------
// Worker

struct Worker::State {
  Finish finish;
  database::Connection* uses = nullptr;
  OnStop onStop = OnStop::Cancel;
  std::function<void()> work;
  std::optional<database::ConnectionLoan> loan;
  std::thread thread;
  std::optional<AbandonStep> onAbandon;

  // Waits for the thread; the connection comes back.
  void join() {
    if (thread.joinable()) thread.join();
    loan.reset();
  }
};

Worker::Worker(database::Connection& uses, std::function<void()> work,
               OnStop onStop)
    : state_(std::make_shared<State>()) {
  state_->uses = &uses;
  state_->onStop = onStop;
  state_->work = std::move(work);
  State* state = state_.get();
  state_->loan.emplace(uses);
  state_->thread = std::thread([state] {
    state->loan->take();
    runCaught(state->finish, [state] { state->work(); });
  });
  // The way out stops the work before the connections go.
  state_->onAbandon.emplace([state, &uses] {
    state->finish.cancelUntilFinished(uses, std::chrono::hours(1));
    state->join();
  });
}

Worker::~Worker() {
  state_->onAbandon.reset();
  state_->join();
}

void Worker::wait(ReportingMeans& report,
                  const std::function<void()>& meanwhile) {
  try {
    state_->finish.waitAlive(
        report, meanwhile,
        state_->onStop == OnStop::Cancel ? state_->uses : nullptr);
  } catch (...) {
    state_->onAbandon.reset();
    state_->join();
    throw;
  }
  state_->onAbandon.reset();
  state_->join();
}

void whileWindowWaits(ReportingMeans& report, database::Connection& uses,
                      const std::function<void()>& work,
                      const std::function<void()>& meanwhile, OnStop onStop) {
  if (onStop == OnStop::Cancel) stopIfRequested(report);
  Worker job(uses, work, onStop);
  job.wait(report, meanwhile);
}

// ---------------------------------------------------------------------------
// SideWork

struct SideWork::State {
  Finish finish;
  database::Connection connection;
  std::thread thread;
  std::optional<AbandonStep> onAbandon;

  // Cancels the work and waits a moment; a thread still in its call (an
  // attachment to a server that stopped answering) ends on its own.
  void stop() {
    if (!thread.joinable()) return;
    if (finish.cancelUntilFinished(connection, kSideWorkGrace))
      thread.join();
    else
      thread.detach();
  }
};

SideWork::SideWork(std::function<void(database::Connection&)> work)
    : state_(std::make_shared<State>()) {
  std::shared_ptr<State> state = state_;
  state_->thread = std::thread([state, work = std::move(work)] {
    runCaught(state->finish, [&] {
      // Its connection goes with the thread that used it, before the work
      // counts as finished.
      struct LetGo {
        database::Connection& connection;
        ~LetGo() { connection.abandon(); }
      } letGo{state->connection};
      work(state->connection);
    });
  });
  state_->onAbandon.emplace([raw = state_.get()] { raw->stop(); });
}

SideWork::~SideWork() {
  state_->onAbandon.reset();
  state_->stop();
}

void SideWork::wait(ReportingMeans& report) {
  state_->finish.waitAlive(report);
  state_->onAbandon.reset();
  if (state_->thread.joinable()) state_->thread.join();
}
