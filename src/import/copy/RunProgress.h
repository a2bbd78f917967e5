#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/ReportingMeans.h"

namespace importing {

// The progress bar of a long command: the steps done so far against the
// whole (for an import, the rows read against the rows the stages will
// read, counted on the origin beside the copy), with the time left once
// enough of the command has gone by to estimate it from its own pace: that
// counts down, going up only for a pace that truly slowed. Never goes back,
// stays below 100 until the command completes; no time left is told before
// it can be estimated.
class RunProgress {
 public:
  explicit RunProgress(ReportingMeans& means);
  // The clock it reads (a test's own).
  using Clock = std::chrono::steady_clock;
  void setClock(std::function<Clock::time_point()> now) {
    now_ = std::move(now);
  }

  // Shows 0 %, with the whole when it is known. It may come later, from a
  // count that runs beside the copy: until then the bar stays at 0.
  void start(std::int64_t total = 0);
  // Where that count, which may outlive the run (see SideWork), puts the
  // whole, from its own thread.
  std::shared_ptr<std::atomic<std::int64_t>> totalSink() const {
    return total_;
  }
  // Rows read (steps done) on the window's thread. Where a command offers
  // "Arrêter", this is also where it sees the stop: CommandStopped.
  void rowsRead(std::int64_t rows = 1);
  // The steps a work off the window's thread has counted so far, shown
  // from the window's thread while it waits (core/OffThread.h).
  void reached(std::int64_t done);
  void complete();  // 100 %
  void hide();

  int percent() const { return shownPercent_; }

 private:
  void show(int percent);

  ReportingMeans& means_;
  std::function<Clock::time_point()> now_ = [] { return Clock::now(); };
  std::shared_ptr<std::atomic<std::int64_t>> total_ =
      std::make_shared<std::atomic<std::int64_t>>(0);
  std::int64_t read_ = 0;
  std::int64_t nextCheck_ = 0;  // rows read when the bar is next looked at
  std::chrono::steady_clock::time_point started_;
  // The time left last told, and when.
  std::optional<double> estimated_;
  std::chrono::steady_clock::time_point estimatedAt_;
  int shownPercent_ = -1;
  int shownSecondsLeft_ = -1;
  bool shown_ = false;
};

}  // namespace importing
