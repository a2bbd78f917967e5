/*
 * Keeps a thread responsive while its engine calls wait on a server, and lets other threads time,
 * cancel or cut those calls. ConnectionState::call() stamps the start time in callSince, then
 * hands the work to the connection's CallThread, while the calling thread alternates short waits
 * with its hook. attachWatched() does the same for an attachment, but on a detached thread that
 * can be left behind. The registry, guarded by registryMutex, is how the functions at the end
 * reach the connections of all threads.
 */
#include "database/CallWatch.h"

#include <algorithm>
#include <utility>

#include "database/Internal.h"

namespace database {
namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting owner runs its hook.
constexpr auto kHookInterval = std::chrono::milliseconds(10);

// Every connection state alive, for the clock of the calls in flight and for
// giving them up.
std::mutex registryMutex;
std::vector<ConnectionState*> registry;

// Per thread: a thread that installed no hook makes its calls directly and simply blocks in them.
thread_local const std::function<void()>* waitingHook = nullptr;

// Attachment attempts given up and still waiting for their server.
std::atomic<int> attemptsLeft{0};

}  // namespace

// ---------------------------------------------------------------------------
// CallInFlight

CallInFlight::CallInFlight(ConnectionState& state, bool throughServer)
    : state_(state), mine_(throughServer && state.callSince.load() == 0) {
  // A call nested in another leaves the outer start time alone, both here and on destruction. Zero
  // means no call is running, hence the minimum of 1.
  if (mine_)
    state_.callSince =
        std::max<Clock::rep>(1, Clock::now().time_since_epoch().count());
}

CallInFlight::~CallInFlight() {
  if (mine_) state_.callSince = 0;
}

// ---------------------------------------------------------------------------
// CallThread

CallThread::CallThread() : thread_([this] { loop(); }) {}

CallThread::~CallThread() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void CallThread::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || work_; });
    // Stopping is honoured only when no work is pending, so work already handed over is still run
    // before the destructor's join returns.
    if (!work_) return;
    const std::function<void()>* work = work_;
    // Unlocked during the work, so the waiting thread can time out and run its hook.
    lock.unlock();
    std::exception_ptr error;
    try {
      (*work)();
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    error_ = error;
    // Cleared before the next wait, whose condition would otherwise start the same work again.
    work_ = nullptr;
    done_ = true;
    changed_.notify_all();
  }
}

void CallThread::run(const std::function<void()>& work,
                     const std::function<void()>& whileWaiting) {
  {
    std::lock_guard lock(mutex_);
    // Only the address is kept, so run() must not leave before done_ is set; both its normal and
    // its throwing way out wait for that.
    work_ = &work;
    done_ = false;
    error_ = nullptr;
  }
  changed_.notify_all();
  try {
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        if (changed_.wait_for(lock, kHookInterval, [this] { return done_; }))
          break;
      }
      whileWaiting();
    }
  } catch (...) {
    // The work writes into the caller's objects until it returns.
    waitIdle([] {});
    // The hook's error wins; one the work raised meanwhile stays in error_ until the next run()
    // clears it.
    throw;
  }
  std::exception_ptr error;
  {
    std::lock_guard lock(mutex_);
    error = std::exchange(error_, nullptr);
  }
  if (error) std::rethrow_exception(error);
}

// Lets work already on this thread make further calls directly; handing them to the thread it
// occupies would wait forever.
bool CallThread::isCurrent() const {
  return std::this_thread::get_id() == thread_.get_id();
}

// `meanwhile` runs unlocked after each 50 ms without an end: work lasting another 120 ms gets
// about two runs of it.
void CallThread::waitIdle(const std::function<void()>& meanwhile) {
  std::unique_lock lock(mutex_);
  while (!changed_.wait_for(lock, std::chrono::milliseconds(50),
                            [this] { return done_; })) {
    lock.unlock();
    meanwhile();
    lock.lock();
  }
}

// ---------------------------------------------------------------------------
// ConnectionState: registration, calls, cancel

ConnectionState::ConnectionState() {
  std::lock_guard lock(registryMutex);
  registry.push_back(this);
}

ConnectionState::~ConnectionState() {
  {
    // Waits for a walk of the registry in progress, so a walker never meets a destroyed state.
    std::lock_guard lock(registryMutex);
    std::erase(registry, this);
  }
  callThread.reset();
}

void ConnectionState::call(const std::function<void()>& work) {
  checkHolder();
  if (givenUp) throw ServerNotAnswering();
  if (!remote || (callThread && callThread->isCurrent())) {
    work();
    return;
  }
  // Stamped before the hook is looked for, so a blocked call of a thread without a hook still
  // counts in oldestCallWaiting().
  const CallInFlight inFlight(*this, remote);
  if (!waitingHook) {
    work();
    return;
  }
  if (!callThread) callThread = std::make_unique<CallThread>();
  callThread->run(work, *waitingHook);
}

void ConnectionState::quietly(const std::function<void()>& work) noexcept {
  checkHolder();
  try {
    // Unlike call(), a connection given up still runs the work, directly and without the hook,
    // since abandon() has handles to let go.
    if (givenUp || !remote || (callThread && callThread->isCurrent()) ||
        !waitingHook) {
      const CallInFlight inFlight(*this, remote);
      work();
      return;
    }
    const CallInFlight inFlight(*this, remote);
    if (!callThread) callThread = std::make_unique<CallThread>();
    callThread->run(work, *waitingHook);
  } catch (...) {
    // A hook that gave the connections up: the next operation says so.
  }
}

bool ConnectionState::cancel(int option) {
  Firebird::IAttachment* target = nullptr;
  {
    std::lock_guard lock(cancelMutex);
    target = cancelTarget;
    // The extra reference keeps the attachment alive once the lock is released, even if its owner
    // detaches meanwhile.
    if (target) target->addRef();
  }
  if (!target) return false;
  try {
    target->cancelOperation(fb::status(), option);
  } catch (const Firebird::FbException&) {
    // Nothing running, or the attachment already gone.
  }
  target->release();
  // True means an attachment was there to receive the request, not that a statement was stopped.
  return true;
}

fb::Handle<Firebird::IAttachment> attachWatched(
    std::function<fb::Handle<Firebird::IAttachment>(Route&)> open,
    Route& route) {
  if (!waitingHook) return open(route);
  // Shared by both threads, so an attempt left behind still has valid memory to finish in after
  // the caller has gone.
  struct Attempt {
    std::function<fb::Handle<Firebird::IAttachment>(Route&)> open;
    Route route = Route::Embedded;
    fb::Handle<Firebird::IAttachment> attachment;
    std::exception_ptr error;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool givenUp = false;
  };
  // Lets go of an attachment nobody waits for any more.
  const auto letGo = [](fb::Handle<Firebird::IAttachment> opened) {
    try {
      opened->detach(fb::status());
      // A successful detach has already released the interface; the handle must not release it
      // again.
      opened.forget();
    } catch (const Firebird::FbException&) {
    }
  };
  auto attempt = std::make_shared<Attempt>();
  attempt->open = std::move(open);
  std::thread([attempt, letGo] {
    fb::Handle<Firebird::IAttachment> opened;
    std::exception_ptr error;
    try {
      opened = attempt->open(attempt->route);
    } catch (...) {
      error = std::current_exception();
    }
    std::unique_lock lock(attempt->mutex);
    // Checked under the same mutex that the caller sets it under, so exactly one side disposes of
    // an attachment that arrives too late.
    if (attempt->givenUp) {
      lock.unlock();
      if (opened) letGo(std::move(opened));
      --attemptsLeft;
      return;
    }
    attempt->attachment = std::move(opened);
    attempt->error = error;
    attempt->finished = true;
    attempt->done.notify_all();
  }).detach();
  try {
    for (;;) {
      {
        std::unique_lock lock(attempt->mutex);
        if (attempt->done.wait_for(lock, kHookInterval,
                                   [&] { return attempt->finished; }))
          break;
      }
      (*waitingHook)();
    }
  } catch (...) {
    std::lock_guard lock(attempt->mutex);
    attempt->givenUp = true;
    // Only an unfinished attempt is counted, because only that one will reach the matching
    // decrement.
    if (!attempt->finished) ++attemptsLeft;
    // One that came meanwhile is let go beside.
    if (attempt->attachment)
      std::thread(letGo, std::move(attempt->attachment)).detach();
    throw;
  }
  // Read without the lock: once finished was seen, the attempt's thread no longer touches these
  // fields.
  if (attempt->error) std::rethrow_exception(attempt->error);
  route = attempt->route;
  return std::move(attempt->attachment);
}

// ---------------------------------------------------------------------------
// The public side

WaitingHook::WaitingHook(std::function<void()> hook) {
  waitingHook = new std::function<void()>(std::move(hook));
}

WaitingHook::~WaitingHook() {
  delete waitingHook;
  waitingHook = nullptr;
}

bool WaitingHook::run() {
  if (!waitingHook) return false;
  (*waitingHook)();
  return true;
}

bool attemptsLeftWaiting() { return attemptsLeft > 0; }

Clock::duration oldestCallWaiting() {
  Clock::rep oldest = 0;
  std::lock_guard lock(registryMutex);
  for (const ConnectionState* state : registry) {
    const Clock::rep since = state->callSince.load();
    // The smallest start is the longest wait: at 50 s, starts of 0, 20 and 35 s give 20, so 30 s
    // of waiting.
    if (since != 0 && (oldest == 0 || since < oldest)) oldest = since;
  }
  if (oldest == 0) return Clock::duration::zero();
  return Clock::now() - Clock::time_point(Clock::duration(oldest));
}

void giveUpConnections() {
  std::lock_guard lock(registryMutex);
  for (ConnectionState* state : registry) {
    // Set before the cut, so that the blocked call, failing with a lost connection, is reported as
    // ServerNotAnswering.
    state->givenUp = true;
    // Through a server the port is closed under any call blocked on it;
    // embedded, a running statement is cancelled.
    state->cancel(state->remote ? fb_cancel_abort : fb_cancel_raise);
  }
}

void stopCallsInFlight() {
  std::lock_guard lock(registryMutex);
  for (ConnectionState* state : registry) {
    // Only a connection in the middle of a call is sent a cancel: one on its
    // way to being detached must not get one.
    if (state->callSince == 0) continue;
    state->cancel(fb_cancel_raise);
    // One cancel may fall between two engine calls of the same work, so it is repeated until the
    // work returns.
    if (state->callThread)
      state->callThread->waitIdle([state] { state->cancel(fb_cancel_raise); });
  }
}

}  // namespace database
