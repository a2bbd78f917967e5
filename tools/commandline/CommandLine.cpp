/*
 * Turns a raw argv into positional arguments and bounded whole numbers, and reports what it
 * refuses by exception. parse() collects the words, lets the parser sort them, answers a help
 * request and then hands the rest to refuseArgumentsPast(). A refusal ends the process once a
 * caller passes its message to exitRefusing().
 */
#include "CommandLine.h"

#include <QCoreApplication>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>

namespace commandline {

QStringList parse(QCommandLineParser& parser, int argc, char** argv,
                  qsizetype mostPositional) {
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Shows this help."));
  parser.addOption(help);
  QStringList arguments;
  // argv[0] has to stay in the list: QCommandLineParser::parse() takes the first word for the
  // program name and skips it.
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  if (!parser.parse(arguments))
    throw std::invalid_argument(parser.errorText().toStdString());
  // Help comes before the positional count, so "--help extra" still shows the help when no
  // positional argument is allowed.
  if (parser.isSet(help)) {
    // The usage line names the program from the application's arguments;
    // a program that made its application already keeps it.
    std::optional<QCoreApplication> application;
    if (!QCoreApplication::instance()) application.emplace(argc, argv);
    parser.showHelp();  // exits with 0
  }
  const QStringList positional = parser.positionalArguments();
  if (mostPositional >= 0) refuseArgumentsPast(positional, mostPositional);
  return positional;
}

void refuseArgumentsPast(const QStringList& positional, qsizetype most) {
  // `most` is also the index of the first argument too many: with a, b, c and most 2,
  // positional[2] is c.
  if (positional.size() > most)
    throw std::invalid_argument("unexpected argument " +
                                positional[most].toStdString());
}

long long wholeNumberBetween(const QString& text, const std::string& what,
                             long long least, long long most) {
  bool ok = false;
  // Digits beyond the range of long long fail here too, and get the "whole number" message.
  const long long value = text.toLongLong(&ok);
  if (!ok)
    throw std::invalid_argument(what + " needs a whole number, not \"" +
                                text.toStdString() + "\"");
  if (value < least)
    throw std::invalid_argument(what + " must be at least " +
                                std::to_string(least));
  if (value > most)
    throw std::invalid_argument(what + " must be at most " +
                                std::to_string(most));
  return value;
}

void exitRefusing(std::string_view program, std::string_view why) {
  std::cerr << program << ": " << why << "\nSee " << program << " --help.\n";
  std::exit(2);
}

}  // namespace commandline
