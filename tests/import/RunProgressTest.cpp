// The progress bar's time left, on a clock of the test's own: told from the
// run's own pace once enough of it has gone by, counting down while the pace
// holds or quickens, told again when the pace truly slows.

#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

#include "import/copy/RunProgress.h"
#include "support/RecordingReporting.h"

namespace {

using namespace std::chrono_literals;

class Bar : public testsupport::RecordingReporting {
 public:
  std::vector<std::pair<int, int>> shown;  // (percent, seconds left)
  void progress(int percent, int secondsLeft) override {
    shown.emplace_back(percent, secondsLeft);
  }
};

TEST(RunProgress, TheTimeLeftCountsDownAndFollowsATrueSlowdown) {
  Bar bar;
  importing::RunProgress progress(bar);
  auto now = importing::RunProgress::Clock::time_point{};
  progress.setClock([&now] { return now; });
  progress.start();
  *progress.totalSink() = 1000;
  const auto readUntil = [&](std::chrono::seconds at, int rows) {
    now = importing::RunProgress::Clock::time_point{} + at;
    progress.rowsRead(rows);
    return bar.shown.back();
  };
  // 10 % in 3 s: 27 s left, told by steps of 5 s.
  EXPECT_EQ(readUntil(3s, 100), std::pair(10, 30));
  // A slower stretch, within the margin: the count goes on down.
  EXPECT_EQ(readUntil(6s, 50), std::pair(15, 25));
  // Faster: lower at once.
  EXPECT_EQ(readUntil(9s, 150), std::pair(30, 25));
  EXPECT_EQ(readUntil(12s, 200), std::pair(50, 15));
  // Truly slower: the whole it foretold was wrong, the time left goes up.
  EXPECT_EQ(readUntil(40s, 20), std::pair(52, 40));
  progress.complete();
  EXPECT_EQ(bar.shown.back(), std::pair(100, 0));
  // Before 3 % and 2 s, no time left is told.
  EXPECT_EQ(bar.shown.front(), std::pair(0, -1));
}

}  // namespace
