#pragma once

#include <ostream>
#include <vector>

#include "Script.h"

class TFMain;

namespace scenario {

class ScriptedReporting;

// Exit codes of the player.
enum ExitCode { kRanToEnd = 0, kActionFailed = 1, kMalformedScript = 2 };

// Plays the actions on the window through the handlers a click runs, then
// closes the window as its close box does. Stops after the first action
// that could not be performed. Returns kRanToEnd or kActionFailed. A popup
// menu that a key opens is printed ("popup: NAME: CAPTION | ...") and
// closed; a screenshot is told ("screenshot: FILE WxH; window at X,Y WxH;
// menu bar H", and the open menu's place).
int play(const std::vector<Action>& actions, TFMain& window,
         ScriptedReporting& reporting, std::ostream& out,
         std::ostream& diagnostics);

// The "state: " lines of the window.
void dump(TFMain& window, std::ostream& out);

}  // namespace scenario
