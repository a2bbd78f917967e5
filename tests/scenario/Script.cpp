/*
 * Turns the text of a scenario script into a list of actions, or throws a ScriptError naming the
 * first malformed line, so a caller gets the whole script or nothing. The parser goes line by
 * line, looks up the first word as a verb and applies that verb's own rule to the rest, with
 * helpers for answers and window sizes. Comments are cut inside those rules and not beforehand,
 * because a typed text or a chosen line may contain '#'. Separately, text with line breaks can be
 * made printable on one line.
 */
#include "Script.h"

#include <utility>

namespace scenario {
namespace {

// The result is a view into the caller's text and lives no longer than it. Only spaces and tabs
// are removed, so a '\r' has to be taken off beforehand; a text of blanks alone gives an empty
// view.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Drops a trailing comment: '#' at the start or after a blank.
std::string_view withoutComment(std::string_view line) {
  // A '#' glued to a word is ordinary text: "a#b" stays whole, while "a #b" becomes "a " with its
  // blank, which is why callers trim the result.
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t'))
      return line.substr(0, i);
  }
  return line;
}

// The OK forms are tested before any comment is removed, so "OK # x" answers with "# x". The
// remaining forms are single words, compared exactly once comment and blanks are gone.
Answer parseAnswer(std::string_view rest, int lineNumber) {
  // "OK TEXT": the text is everything after "OK ", blanks included.
  if (rest == "OK") return {Answer::Kind::Ok, ""};
  if (rest.substr(0, 3) == "OK ")
    return {Answer::Kind::Ok, std::string(rest.substr(3))};
  const std::string_view word = trim(withoutComment(rest));
  if (word == "Cancel") return {Answer::Kind::Cancel, ""};
  if (word == "Enter") return {Answer::Kind::Enter, ""};
  for (const char* button : kButtons)
    if (word == button) return {Answer::Kind::Button, std::string(word)};
  // Built from the same list that is matched above, so the message keeps up with the accepted
  // buttons.
  std::string expected;
  for (const char* button : kButtons) expected += std::string(button) + ", ";
  throw ScriptError("line " + std::to_string(lineNumber) + ": answer expects " +
                    expected + "Enter, OK TEXT or Cancel, not \"" +
                    std::string(rest) + "\"");
}

// Five digits at most keep the value within 99999, so the std::stoi calls that follow cannot
// overflow. Signs, blanks and an empty text are refused as well.
bool isNumber(std::string_view text) {
  return !text.empty() && text.size() <= 5 &&
         text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "WIDTH HEIGHT", two numbers of pixels.
void parseSize(Action& action, int lineNumber) {
  const std::string_view argument = action.argument;
  // "800 600" splits into "800" and "600". Without a blank the height stays empty and is refused;
  // a third number would remain in the height along with its blank and is refused too.
  const auto blank = argument.find_first_of(" \t");
  const std::string_view width = argument.substr(0, blank);
  const std::string_view height = blank == std::string_view::npos
                                      ? std::string_view{}
                                      : trim(argument.substr(blank + 1));
  if (!isNumber(width) || !isNumber(height))
    throw ScriptError("line " + std::to_string(lineNumber) +
                      ": resize expects a width and a height in pixels");
  action.width = std::stoi(std::string(width));
  action.height = std::stoi(std::string(height));
}

}  // namespace

std::vector<Action> parseScript(std::string_view text) {
  // Words are compared whole, so the order of the entries does not matter and "origin" cannot
  // match "edit-origin".
  static const std::pair<std::string_view, Verb> kVerbs[] = {
      {"origin", Verb::Origin},
      {"destination", Verb::Destination},
      {"edit-origin", Verb::EditOrigin},
      {"edit-destination", Verb::EditDestination},
      {"select-origin", Verb::SelectOrigin},
      {"select-destination", Verb::SelectDestination},
      {"click", Verb::Click},
      {"menu", Verb::Menu},
      {"answer", Verb::Answer},
      {"choose", Verb::Choose},
      {"check", Verb::Check},
      {"uncheck", Verb::Uncheck},
      {"dump", Verb::Dump},
      {"wait", Verb::Wait},
      {"resize", Verb::Resize},
      {"focus", Verb::Focus},
      {"key", Verb::Key},
      {"show-menu", Verb::ShowMenu},
      {"screenshot", Verb::Screenshot},
  };
  std::vector<Action> actions;
  int lineNumber = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{}
                                         : text.substr(end + 1);
    // Counted before blank and comment lines are skipped, so that error messages and actions give
    // the real position in the script.
    ++lineNumber;
    // Done on the line itself, not just on the trimmed content, because the answer rule reads the
    // raw line and would otherwise keep the '\r' in a typed text.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view content = trim(line);
    if (content.empty() || content.front() == '#') continue;

    const auto blank = content.find_first_of(" \t");
    const std::string_view word = content.substr(0, blank);
    Verb verb{};
    bool known = false;
    for (const auto& [name, value] : kVerbs) {
      if (word == name) {
        verb = value;
        known = true;
      }
    }
    if (!known)
      throw ScriptError("line " + std::to_string(lineNumber) +
                        ": unknown action \"" + std::string(word) + "\"");

    Action action;
    action.verb = verb;
    action.line = lineNumber;
    // The rest of the line after the action word and one blank.
    const std::string_view rest = blank == std::string_view::npos
                                      ? std::string_view{}
                                      : content.substr(blank + 1);
    if (verb == Verb::Answer) {
      // Taken from the raw line so that trailing blanks of a typed text stay.
      const auto at = line.find("answer");
      // The verb is the first word of the line, so the first match is the verb itself, and 6 is
      // its length.
      std::string_view raw = line.substr(at + 6);
      // Blanks between the verb and the answer are dropped, but those after "OK " are left for
      // parseAnswer: "answer   OK  a " gives " a ".
      while (!raw.empty() && (raw.front() == ' ' || raw.front() == '\t'))
        raw.remove_prefix(1);
      if (trim(raw).empty())
        throw ScriptError("line " + std::to_string(lineNumber) +
                          ": answer needs a result");
      action.answer = parseAnswer(raw, lineNumber);
    } else if (verb == Verb::Choose) {
      // The line as listed, blanks inside it kept; no comment.
      const std::string_view chosen = trim(rest);
      if (chosen.empty())
        throw ScriptError("line " + std::to_string(lineNumber) +
                          ": choose needs a line");
      action.answer = {Answer::Kind::Choice, std::string(chosen)};
    } else if (verb == Verb::Check || verb == Verb::Uncheck) {
      const std::string_view key = trim(withoutComment(rest));
      // The key is checked but stays text, so ten digits need not fit in an int.
      if (key.empty() || key.size() > 10 ||
          key.find_first_not_of("0123456789") != std::string_view::npos)
        throw ScriptError("line " + std::to_string(lineNumber) + ": " +
                          std::string(word) + " expects an origin key");
      action.answer = {
          verb == Verb::Check ? Answer::Kind::Check : Answer::Kind::Uncheck,
          std::string(key)};
    } else if (verb == Verb::Dump) {
      // A comment is still allowed: "dump # end" passes, "dump now" does not.
      if (!trim(withoutComment(rest)).empty())
        throw ScriptError("line " + std::to_string(lineNumber) +
                          ": dump takes no argument");
    } else {
      action.argument = std::string(trim(withoutComment(rest)));
      // Must come before the digit check for wait, which an empty text would pass.
      if (action.argument.empty())
        throw ScriptError("line " + std::to_string(lineNumber) + ": " +
                          std::string(word) + " needs an argument");
      if (verb == Verb::Wait &&
          action.argument.find_first_not_of("0123456789") != std::string::npos)
        throw ScriptError("line " + std::to_string(lineNumber) +
                          ": wait expects milliseconds");
      if (verb == Verb::Resize) parseSize(action, lineNumber);
      // "click Arrêter after PREFIX": the prefix, blanks inside it kept.
      const std::string stopAfter = std::string(kStopButton) + " after";
      // The keyword must end the argument or be followed by a blank, so a name that merely begins
      // with "Arrêter after" stays an ordinary button. Comparing against a shorter argument is
      // simply unequal.
      if (verb == Verb::Click &&
          action.argument.compare(0, stopAfter.size(), stopAfter) == 0 &&
          (action.argument.size() == stopAfter.size() ||
           action.argument[stopAfter.size()] == ' ')) {
        const std::string_view prefix =
            trim(std::string_view(action.argument).substr(stopAfter.size()));
        if (prefix.empty())
          throw ScriptError("line " + std::to_string(lineNumber) +
                            ": click Arrêter after expects a status prefix");
        // The prefix is a view into the argument, so it is copied out before the argument is
        // overwritten.
        action.after = std::string(prefix);
        action.argument = kStopButton;
      }
      // "screenshot FILE after PREFIX": the file before the first " after ".
      if (verb == Verb::Screenshot) {
        // The first " after" separates file from prefix: "x.png after A after B" gives the file
        // "x.png" and the prefix "A after B". The 6 below is the length of " after".
        const auto after = action.argument.find(" after");
        if (after != std::string::npos &&
            (after + 6 == action.argument.size() ||
             action.argument[after + 6] == ' ' ||
             action.argument[after + 6] == '\t')) {
          const std::string_view prefix =
              trim(std::string_view(action.argument).substr(after + 6));
          if (prefix.empty())
            throw ScriptError("line " + std::to_string(lineNumber) +
                              ": screenshot after expects a status prefix");
          action.after = std::string(prefix);
          action.argument = std::string(
              trim(std::string_view(action.argument).substr(0, after)));
        }
      }
    }
    actions.push_back(std::move(action));
  }
  return actions;
}

// Keeps a text with line breaks on one output line, where tests can match it by prefix. A '\r'
// without a '\n' behind it is copied as it is.
std::string printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      shown += "\\r\\n";
      // The '\n' of the pair is already written; without this step it would appear a second time.
      ++i;
    } else if (text[i] == '\n') {
      shown += "\\n";
    } else {
      shown += text[i];
    }
  }
  return shown;
}

}  // namespace scenario
