// importation-scenario SCRIPT: plays a script of user actions on the real
// main window (offscreen) and prints what the user would see. See Script.h
// for the actions and Player.h for the exit codes.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "Player.h"
#include "ScriptedReporting.h"
#include "database/CallWatch.h"
#include "window/F_Main.h"
#include "window/TerminationSignals.h"
#include "window/WindowSettings.h"

int main(int argc, char* argv[]) {
  // As the program does, before any thread starts.
  terminationsignals::block();
  if (argc != 2) {
    std::cerr << "usage: importation-scenario SCRIPT\n";
    return scenario::kMalformedScript;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::cerr << "importation-scenario: cannot read " << argv[1] << '\n';
    return scenario::kMalformedScript;
  }
  std::stringstream content;
  content << file.rdbuf();
  std::vector<scenario::Action> actions;
  try {
    actions = scenario::parseScript(content.str());
  } catch (const scenario::ScriptError& error) {
    std::cerr << "importation-scenario: " << error.what() << '\n';
    return scenario::kMalformedScript;
  }

  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (!getenv("XDG_RUNTIME_DIR")) {
    // Qt's own fallback, made beforehand so that every run does not warn.
    const std::string runtime = "/tmp/runtime-" + std::to_string(getuid());
    mkdir(runtime.c_str(), 0700);
    struct stat info {};
    if (stat(runtime.c_str(), &info) == 0 && info.st_uid == getuid() &&
        (info.st_mode & 0777) == 0700)
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  // The application's title. Not the display name: on X11 Qt would append
  // that to the window's caption.
  QApplication::setApplicationName(
      QStringLiteral("Importation dossier de généalogie Lignora"));
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  scenario::ScriptedReporting reporting(std::cout, std::cerr);
  int result = scenario::kRanToEnd;
  {
    // The player never keeps the user's settings: a script's run keeps them
    // in the file a test names, or nowhere.
    const char* settingsFile = std::getenv("IMPORTATION_SCENARIO_SETTINGS");
    TFMain window(&reporting, settingsFile && *settingsFile
                                  ? WindowSettings::inFile(
                                        QString::fromLocal8Bit(settingsFile))
                                  : WindowSettings::none());
    // Tests of a silent server shorten its wait; the program has no such
    // setting.
    if (const char* seconds = std::getenv("IMPORTATION_STALL_SECONDS"))
      window.setServerSilenceLimit(std::chrono::seconds(std::atoi(seconds)));
    reporting.setWindow(&window);
    window.show();
    QCoreApplication::processEvents();
    result = scenario::play(actions, window, reporting, std::cout, std::cerr);
    reporting.setWindow(nullptr);
  }
  std::cout.flush();
  // As the program does.
  if (database::attemptsLeftWaiting()) {
    std::fflush(nullptr);
    std::_Exit(result);
  }
  return result;
}
