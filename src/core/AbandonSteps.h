#pragma once

#include <functional>

// What a command must do before the program abandons it in its middle (a
// termination signal while it runs): stop a thread that uses one of the
// connections, remove a half-made file. A step is registered for as long as
// the scope that needs it lives; the window runs the steps, newest first,
// before it abandons the connections and ends the process. Registered,
// unregistered and run on the window's thread only.
class AbandonStep {
 public:
  explicit AbandonStep(std::function<void()> step);
  ~AbandonStep();
  AbandonStep(const AbandonStep&) = delete;
  AbandonStep& operator=(const AbandonStep&) = delete;

  // Runs every registered step, newest first, each at most once; an error a
  // step raises is dropped so that the others still run.
  static void runAll() noexcept;

 private:
  std::function<void()> step_;
  AbandonStep* previous_;
};
