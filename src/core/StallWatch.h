#pragma once

#include <chrono>
#include <functional>

#include "core/ReportingMeans.h"

// Watches, while the window waits, the calls made through a server: once the
// oldest has had no answer for a while, the status line counts the seconds of
// silence and the user is asked whether to wait on or to give up. A server
// that answers again gets its command's status line back.
class StallWatch {
 public:
  // Silence before the first question, and between two questions.
  static constexpr std::chrono::seconds kSilenceLimit{30};

  // `restoreStatus` puts the command's own status line back.
  StallWatch(ReportingMeans& report, std::function<void()> restoreStatus);

  // Only tests shorten it.
  void setSilenceLimit(std::chrono::seconds limit) { limit_ = limit; }

  // Looks at the oldest call in flight. "Abandonner" gives every connection
  // up and throws database::ServerNotAnswering.
  void check();

 private:
  ReportingMeans& report_;
  std::function<void()> restoreStatus_;
  std::chrono::steady_clock::duration limit_ = kSilenceLimit;
  std::chrono::steady_clock::duration nextQuestion_ = kSilenceLimit;
  long long shownSeconds_ = -1;  // -1 while the status line is the command's
  bool asking_ = false;
};
