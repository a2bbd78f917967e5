#pragma once

#include <functional>

#include "core/ReportingMeans.h"

namespace importing {

// Runs `work` on a thread of its own while this thread keeps the window
// alive (pending messages at the human rate, nothing else), and returns
// once the work is done, rethrowing its error. A long statement then holds
// the engine, not the window. The work may only use what this thread leaves
// alone meanwhile: a connection the command does not touch until it
// returns.
void whileWindowWaits(ReportingMeans& report,
                      const std::function<void()>& work);

// The same, started now and waited for later: the command goes on with
// other work in between (on other connections), then calls wait().
class Background {
 public:
  explicit Background(std::function<void()> work);
  ~Background();  // waits, dropping the work's error
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // Waits for the work, the window kept alive; rethrows its error.
  void wait(ReportingMeans& report);

 private:
  struct State;
  State* state_;
};

}  // namespace importing
