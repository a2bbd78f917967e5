#include "import/copy/RunProgress.h"

#include <algorithm>

#include "core/Stopping.h"

namespace importing {

namespace {

// An estimate of the time left needs this much of the run behind it.
constexpr int kEstimateFromPercent = 3;
constexpr auto kEstimateAfter = std::chrono::seconds(2);
// The time left moves by steps of this many seconds, so that its text does
// not change at every row.
constexpr int kSecondsStep = 5;
// A pace this much slower than the one told is told again.
constexpr double kSlowerBy = 1.5;

}  // namespace

RunProgress::RunProgress(ReportingMeans& means) : means_(means) {}

void RunProgress::start(std::int64_t total) {
  *total_ = total;
  read_ = 0;
  nextCheck_ = 0;
  started_ = now_();
  shownPercent_ = -1;
  shownSecondsLeft_ = -1;
  estimated_.reset();
  show(0);
}

void RunProgress::rowsRead(std::int64_t rows) {
  stopIfRequested(means_);
  reached(read_ + rows);
}

void RunProgress::reached(std::int64_t done) {
  read_ = std::max(read_, done);
  // A thousandth of the whole, or a few steps, between two looks: a whole
  // of a few dozen steps is looked at every step.
  if (read_ < nextCheck_) return;
  const std::int64_t total = *total_;
  nextCheck_ = read_ + std::max(std::clamp<std::int64_t>(total / 100, 1, 16),
                                total / 1000);
  if (total <= 0) return;
  // Below 100 until complete(): counts and reads may differ by a row.
  show(static_cast<int>(std::min<std::int64_t>(99, 100 * read_ / total)));
}

void RunProgress::complete() { show(100); }

void RunProgress::hide() {
  if (!shown_) return;
  shown_ = false;
  means_.hideProgress();
}

void RunProgress::show(int percent) {
  percent = std::max(percent, shownPercent_);
  int secondsLeft = -1;
  const auto now = now_();
  const auto elapsed = now - started_;
  if (percent >= 100) {
    secondsLeft = 0;
  } else if (const std::int64_t total = *total_;
             percent >= kEstimateFromPercent && elapsed >= kEstimateAfter &&
             total > 0) {
    // The run's own pace so far.
    const double done = static_cast<double>(read_) / total;
    double left =
        std::chrono::duration<double>(elapsed).count() * (1 - done) / done;
    // It counts down: what was told goes down with the time gone since,
    // and goes up again only for a pace that has truly slowed.
    if (estimated_) {
      const double since =
          std::chrono::duration<double>(now - estimatedAt_).count();
      const double countedDown = std::max(0.0, *estimated_ - since);
      if (left < countedDown * kSlowerBy) left = std::min(left, countedDown);
    }
    estimated_ = left;
    estimatedAt_ = now;
    secondsLeft = (static_cast<int>(left) / kSecondsStep + 1) * kSecondsStep;
  }
  if (shown_ && percent == shownPercent_ && secondsLeft == shownSecondsLeft_)
    return;
  shown_ = true;
  shownPercent_ = percent;
  shownSecondsLeft_ = secondsLeft;
  means_.progress(percent, secondsLeft);
}

}  // namespace importing
