/*
 * Runs a job on a thread of its own while the calling thread polls for its end and processes
 * window messages between polls. The worker stores its error and sets the finished flag under one
 * mutex, and wait() reads the flag under it. wait() then joins the thread and rethrows the error
 * on the caller's side; call it once at most, since joining a second time throws.
 */
#include "import/OffThread.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace importing {

struct Background::State {
  std::function<void()> work;
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::exception_ptr error;
  std::thread thread;
};

Background::Background(std::function<void()> work) : state_(new State) {
  state_->work = std::move(work);
  State* state = state_;
  state_->thread = std::thread([state] {
    std::exception_ptr error;
    try {
      state->work();
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard lock(state->mutex);
    state->error = error;
    state->finished = true;
    state->done.notify_all();
  });
}

Background::~Background() {
  // After wait() the thread is already joined. Otherwise the join here keeps the state alive until
  // the worker has finished with it.
  if (state_->thread.joinable()) state_->thread.join();
  delete state_;
}

void Background::wait(ReportingMeans& report) {
  for (;;) {
    {
      std::unique_lock lock(state_->mutex);
      // Short waits: the window repaints and takes its input in between.
      if (state_->done.wait_for(lock, std::chrono::milliseconds(10),
                                [this] { return state_->finished; }))
        break;
    }
    report.processPendingMessages();
  }
  state_->thread.join();
  if (state_->error) {
    std::exception_ptr error = state_->error;
    state_->error = nullptr;
    std::rethrow_exception(error);
  }
}

void whileWindowWaits(ReportingMeans& report,
                      const std::function<void()>& work) {
  Background job(work);
  job.wait(report);
}

}  // namespace importing
