#pragma once

// How a command meets the user's "Arrêter": it offers the stop (StopOffer,
// core/HeldMeans.h) while it may be stopped, and its steps look at it. A
// stop is seen at the next step: a status line or a batch of rows of a long
// run, the start of a work the window waits for (core/OffThread.h), or,
// during such a work, by cancelling the statement it runs. The command then
// ends as it ends on a failure, nothing after its last commit kept, and
// tells the stop as the user's choice rather than as an error.

#include <exception>
#include <stdexcept>

#include "core/ReportingMeans.h"

// Thrown at the step that sees the stop.
class CommandStopped : public std::runtime_error {
 public:
  CommandStopped() : std::runtime_error("Arrêté par l'utilisateur.") {}
};

// Throws CommandStopped when the user asked the command to stop.
inline void stopIfRequested(ReportingMeans& report) {
  if (report.stopRequested()) throw CommandStopped();
}

// Whether `error` ended the command because the user stopped it: the stop
// itself, or the failure of the statement the stop cancelled (or of any
// step after the stop was asked). Asked before the command releases its
// StopOffer, while the means still knows of the stop.
inline bool endedByStop(ReportingMeans& report, const std::exception& error) {
  return dynamic_cast<const CommandStopped*>(&error) != nullptr ||
         report.stopRequested();
}
