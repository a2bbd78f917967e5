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
//
// A line "click Arrêter" right after the line of a command (a click, a menu
// item, a key...) is played inside that command: "Arrêter" is clicked once
// the command offers the stop and its progress bar has made its first step
// past 0 %, or, with "click Arrêter after PREFIX", once it offers the stop
// and has shown a status line that starts with PREFIX ("click: Arrêter" is
// printed then). The answers to what
// the command asks afterwards (the offer to take back what a stopped import
// committed) are queued before the command's line, as for any command. A
// command that ends before that moment fails the line. Anywhere else,
// "click Arrêter" finds the button hidden, as the user would.
int play(const std::vector<Action>& actions, TFMain& window,
         ScriptedReporting& reporting, std::ostream& out,
         std::ostream& diagnostics);

// The "state: " lines of the window.
void dump(TFMain& window, std::ostream& out);

}  // namespace scenario
