#include "core/AbandonSteps.h"

#include <utility>

namespace {

// The newest step; each step links to the one registered before it.
AbandonStep* newest = nullptr;

}  // namespace

AbandonStep::AbandonStep(std::function<void()> step)
    : step_(std::move(step)), previous_(newest) {
  newest = this;
}

AbandonStep::~AbandonStep() {
  // Usually the newest (scopes end in the reverse order of their start);
  // otherwise unlinked where it stands.
  for (AbandonStep** link = &newest; *link; link = &(*link)->previous_)
    if (*link == this) {
      *link = previous_;
      return;
    }
}

void AbandonStep::runAll() noexcept {
  while (AbandonStep* step = newest) {
    newest = step->previous_;
    try {
      if (step->step_) step->step_();
    } catch (...) {
    }
  }
}
