#pragma once

#include "core/ReportingMeans.h"

// The hourglass and the busy lock taken for a command; given back in the
// command's own order on its normal paths, and in any case when an error the
// command does not catch ends it, so the window never stays locked.
template <void (ReportingMeans::*Means)(bool)>
class HeldMeans {
 public:
  explicit HeldMeans(ReportingMeans& report) : report_(report) {
    (report_.*Means)(true);
  }
  ~HeldMeans() { release(); }
  void release() {
    if (on_) (report_.*Means)(false);
    on_ = false;
  }
  HeldMeans(const HeldMeans&) = delete;
  HeldMeans& operator=(const HeldMeans&) = delete;

 private:
  ReportingMeans& report_;
  bool on_ = true;
};

using Hourglass = HeldMeans<&ReportingMeans::hourglass>;
using BusyLock = HeldMeans<&ReportingMeans::busyLock>;
// "Arrêter" offered for as long as the command may be stopped: released
// before the steps a stop must not cut (a commit that makes the work whole)
// and before the command tells how it ended.
using StopOffer = HeldMeans<&ReportingMeans::stoppable>;

// The default cursor for a while inside a command that holds the hourglass
// (a message the user reads), the hourglass again at the end of the scope.
class DefaultCursor {
 public:
  explicit DefaultCursor(ReportingMeans& report) : report_(report) {
    report_.hourglass(false);
  }
  ~DefaultCursor() { report_.hourglass(true); }
  DefaultCursor(const DefaultCursor&) = delete;
  DefaultCursor& operator=(const DefaultCursor&) = delete;

 private:
  ReportingMeans& report_;
};
