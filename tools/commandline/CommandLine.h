#pragma once

// The command lines of the tools and benches: one help option, one way of
// reading positional arguments and whole numbers, and one wording for the
// lines they refuse. The refusals are std::invalid_argument, so that each
// program's main() can tell a bad line (exit 2, "See PROGRAM --help.") from a
// failed run.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <concepts>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace commandline {

// Adds "-h, --help" to `parser` (after the options already given), parses
// argv and returns the positional arguments. After --help it prints the help
// and exits with 0, before the program makes anything. Throws
// std::invalid_argument with the parser's own text on a line it refuses, and
// "unexpected argument X" on the first positional argument past
// `mostPositional` (negative: any number).
QStringList parse(QCommandLineParser& parser, int argc, char** argv,
                  qsizetype mostPositional);

// Throws std::invalid_argument "unexpected argument X" on the first of
// `positional` past `most`: for a program whose count depends on a command
// it has to read first.
void refuseArgumentsPast(const QStringList& positional, qsizetype most);

// The whole number `text` spells, between `least` and `most`; `what` names
// it in the error: "WHAT needs a whole number, not "TEXT"", "WHAT must be at
// least N", "WHAT must be at most N".
long long wholeNumberBetween(const QString& text, const std::string& what,
                             long long least, long long most);

// The whole number `text` spells, at least `least` and within T.
template <std::integral T = int>
requires(std::numeric_limits<T>::max() <=
         std::numeric_limits<long long>::max()) T
    wholeNumber(const QString& text, const std::string& what,
                T least = std::numeric_limits<T>::min()) {
  return static_cast<T>(
      wholeNumberBetween(text, what, least, std::numeric_limits<T>::max()));
}

// The same for the value of `option`, named "--NAME" in the error.
template <std::integral T = int>
T wholeNumber(const QCommandLineParser& parser,
              const QCommandLineOption& option,
              T least = std::numeric_limits<T>::min()) {
  return wholeNumber<T>(parser.value(option),
                        "--" + option.names().constFirst().toStdString(),
                        least);
}

// Prints "PROGRAM: WHY" and "See PROGRAM --help." on the standard error and
// exits with 2, the status of a refused command line.
[[noreturn]] void exitRefusing(std::string_view program, std::string_view why);

// What `read` (a program's reading of its command line) gives; on a line it
// refuses, exits through exitRefusing() before the program makes anything.
template <std::invocable Read>
std::invoke_result_t<Read> readOrExit(std::string_view program, Read&& read) {
  try {
    return std::forward<Read>(read)();
  } catch (const std::invalid_argument& refusal) {
    exitRefusing(program, refusal.what());
  }
}

}  // namespace commandline
