#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/ReportingMeans.h"

namespace importing {

// The progress bar of a run: the rows read so far against the rows the
// stages will read, counted on the origin at the start, with the time left
// once enough of the run has gone by to estimate it from its own pace: that
// counts down, going up only for a pace that truly slowed. Never goes back,
// stays below 100 until the run completes.
class RunProgress {
 public:
  explicit RunProgress(ReportingMeans& means);
  // The clock it reads (a test's own).
  using Clock = std::chrono::steady_clock;
  void setClock(std::function<Clock::time_point()> now) {
    now_ = std::move(now);
  }

  // Shows 0 %. The whole may come later, from a count that runs beside the
  // copy: until then the bar stays at 0.
  void start();
  // Where that count, which may outlive the run (see SideWork), puts the
  // whole, from its own thread.
  std::shared_ptr<std::atomic<std::int64_t>> totalSink() const {
    return total_;
  }
  void rowsRead(std::int64_t rows = 1);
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
