#pragma once

// The scenario player's script: one user action per line (see
// importation-scenario's usage), parsed before anything runs.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace scenario {

enum class Verb {
  Origin,             // origin PATH
  Destination,        // destination PATH
  EditOrigin,         // edit-origin PATH
  EditDestination,    // edit-destination PATH
  SelectOrigin,       // select-origin KEY
  SelectDestination,  // select-destination KEY
  Click,              // click NAME; "click Arrêter [after PREFIX]" right
                      // after a command's line stops that command (see
                      // play() in Player.h)
  Menu,               // menu CAPTION, or menu TITLE > CAPTION: an item of
                      // a popup menu, else of the menu bar
  Answer,             // answer RESULT [TEXT]
  Choose,             // choose TEXT: the first line of the next list that
                      // starts with TEXT, or else the first that holds it
  Check,              // check KEY: in the next review of pairs, the pair of
                      // that origin person checked
  Uncheck,            // uncheck KEY: unchecked
  Dump,               // dump
  Wait,               // wait MILLISECONDS: the user does nothing meanwhile
  Resize,             // resize WIDTH HEIGHT: the client area, in pixels
  Focus,              // focus NAME: the control of that object name
  Key,                // key KEYS: pressed on the control that has the focus
                      // ("Return", "Shift+F10", "Alt+C")
  ShowMenu,           // show-menu TITLE: a menu of the menu bar, left open
  Screenshot,         // screenshot FILE [after PREFIX]: the window as the
                      // screen shows it, with the menu left open, as a PNG
                      // file; "after PREFIX" right after a command's line
                      // takes it inside that command (see play())
};

// The queued answer to the next dialog.
struct Answer {
  enum class Kind {
    Button,  // a question's button, by its text ("Poursuivre", "Annuler"...)
    Ok,      // an input box's OK, with the text typed
    Cancel,  // an input box's Cancel
    Choice,  // the line picked from a list ("Annuler" picks none)
    Enter,   // a question's button that Enter presses, its default
    Check,   // a pair of the review checked, by its origin key
    Uncheck,
  };
  Kind kind = Kind::Cancel;
  std::string text;  // the button, the text typed or the line chosen
};

// The buttons of the program's questions, which "answer" may name.
inline constexpr const char* kButtons[] = {
    "Poursuivre", "Annuler",   "Retirer",  "Attendre",
    "Abandonner", "Fusionner", "Importer", "Garder"};

// The button "click" names to stop a running command.
inline constexpr const char* kStopButton = "Arrêter";

struct Action {
  Verb verb = Verb::Dump;
  std::string argument;
  int width = 0, height = 0;  // Verb::Resize only
  Answer answer;  // Verb::Answer, Verb::Choose, Verb::Check, Verb::Uncheck
  // "click Arrêter after PREFIX", "screenshot FILE after PREFIX": the status
  // prefix the line waits for inside the command.
  std::string after;
  int line = 0;  // in the script, from 1
};

// A line the player cannot read: unknown action or missing argument.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Blank lines and lines whose first non-blank character is '#' are skipped.
// Outside "answer" lines, a '#' after a blank also starts a comment. Throws
// ScriptError naming the line.
std::vector<Action> parseScript(std::string_view text);

// A text as printed: CR LF as the four characters \r\n, a lone LF as \n.
std::string printable(std::string_view text);

}  // namespace scenario
