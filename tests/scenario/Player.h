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
// menu bar H", then the open menu's place, "; popup NAME at X,Y WxH", and
// those of the progress bar and of "Arrêter" when they show, "; progress at
// X,Y WxH; ButtonArreter at X,Y WxH", all in the image's coordinates).
//
// A line "click Arrêter" right after the line of a command (a click, a menu
// item, a key...) is played inside that command: "Arrêter" is clicked once
// the command offers the stop and its progress bar has made its first step
// past 0 %, or, with "click Arrêter after PREFIX", once it offers the stop
// and has shown a status line that starts with PREFIX ("click: Arrêter" is
// printed then). A line "screenshot FILE after PREFIX" there is taken
// inside the command in the same way, once it has shown a status line that
// starts with PREFIX, whether it offers the stop or not. Several such lines
// after one command are played in their order, each once its own moment has
// come and the line before it was played. The answers to what the command
// asks afterwards (the offer to take back what a stopped import committed)
// are queued before the command's line, as for any command. A command that
// ends before a line's moment fails that line. Anywhere else, "click
// Arrêter" finds the button hidden, as the user would, and "screenshot FILE
// after PREFIX" fails.
int play(const std::vector<Action>& actions, TFMain& window,
         ScriptedReporting& reporting, std::ostream& out,
         std::ostream& diagnostics);

// The "state: " lines of the window.
void dump(TFMain& window, std::ostream& out);

}  // namespace scenario
