// One measure per process, for comparing two builds of the program on the
// same databases (bench/import/compare-builds.sh runs it from each build,
// round by round):
//
//   bench_import_once make DIR INDIVIDUALS  (DIR/origin.fdb,
//                                            DIR/destination.fdb)
//   bench_import_once import ORIGIN DESTINATION
//   bench_import_once floor ORIGIN DESTINATION
//
// "import" presses "Importer" in the real window (the platform Qt picks;
// QT_QPA_PLATFORM=offscreen without a display) and prints
// "import SECONDS ROWS"; "floor" runs the floor loop and prints
// "floor SECONDS ROWS". Built against an older tree as well, its reporting
// means follow that tree's interface (BENCH_CONFIRM_INTERFACE).

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "BenchData.h"
#include "CommandLine.h"
#include "core/ReportingMeans.h"
// Built against older trees too (compare-builds.sh), whose window stood
// loose in src/.
#if __has_include("window/F_Main.h")
#include "window/F_Main.h"
#include "window/FileNameEdit.h"
#include "window/QtReporting.h"
#else
#include "F_Main.h"
#include "FileNameEdit.h"
#include "QtReporting.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// The window's own reporting, every question answered by its first button
// and every report kept out of sight.
class Answering : public ReportingMeans {
 public:
  ReportingMeans* inner = nullptr;
  void statusLine(const std::string& text) override { inner->statusLine(text); }
  void rowStatus(const std::string& prefix, int number) override {
    inner->rowStatus(prefix, number);
  }
  void processPendingMessages() override { inner->processPendingMessages(); }
  void messageBox(const std::string& text, const std::string&) override {
    std::fprintf(stderr, "message: %s\n", text.c_str());
  }
#ifdef BENCH_CONFIRM_INTERFACE
  bool confirm(const std::string&, const std::string&, Default) override {
    return true;
  }
#else
  int question(const std::string&, const std::string&,
               const std::vector<std::string>&, int, int) override {
    return 0;
  }
  std::optional<std::size_t> choose(
      const std::string&, const std::vector<std::string>& lines) override {
    if (lines.empty()) return std::nullopt;
    return 0;
  }
#endif
  std::optional<std::string> inputBox(const std::string&, const std::string&,
                                      const std::string&) override {
    return std::nullopt;
  }
  void hourglass(bool on) override { inner->hourglass(on); }
  void busyLock(bool on) override { inner->busyLock(on); }
  void errorReport(const std::string& text) override {
    std::fprintf(stderr, "error: %s\n", text.c_str());
  }
  void progress(int percent, int secondsLeft) override {
    inner->progress(percent, secondsLeft);
  }
  void hideProgress() override { inner->hideProgress(); }
  void showReport(const std::string&,
                  const std::vector<std::string>&) override {}
};

double importOnce(const std::string& origin, const std::string& destination) {
  Answering answering;
  TFMain window(&answering);
  QtReporting real(window);
  answering.inner = &real;
  window.show();
  QCoreApplication::processEvents();
  window.fileNameEdit(SideKind::Origin)
      ->setText(QString::fromStdString(origin));
  window.ButtonBaseSourceClick();
  window.fileNameEdit(SideKind::Destination)
      ->setText(QString::fromStdString(destination));
  window.ButtonBaseCibleClick();
  const auto start = Clock::now();
  window.ButtonImporterClick();
  const double took =
      std::chrono::duration<double>(Clock::now() - start).count();
  window.close();
  return took;
}

struct Command {
  std::string what;  // make, import or floor
  std::string first, second;
  int individuals = 0;  // of make
};

// Throws std::invalid_argument on a bad command line; shows the help and
// exits after --help.
Command commandOf(int argc, char** argv) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "One measure per process, for comparing two builds on the same\n"
      "databases (compare-builds.sh). import prints \"import SECONDS ROWS\",\n"
      "floor prints \"floor SECONDS ROWS\"."));
  // Three forms of one command line; each syntax is a part of the usage line.
  parser.addPositionalArgument(
      QStringLiteral("make"),
      QStringLiteral("make DIR INDIVIDUALS: makes DIR/origin.fdb of "
                     "INDIVIDUALS individuals and "
                     "DIR/destination.fdb of half as many."),
      QStringLiteral("make DIR INDIVIDUALS |"));
  parser.addPositionalArgument(
      QStringLiteral("import"),
      QStringLiteral("import ORIGIN DESTINATION: presses \"Importer\" in the "
                     "real window, from ORIGIN "
                     "into DESTINATION."),
      QStringLiteral("import ORIGIN DESTINATION |"));
  parser.addPositionalArgument(
      QStringLiteral("floor"),
      QStringLiteral("floor ORIGIN DESTINATION: runs the floor loop from "
                     "ORIGIN into DESTINATION."),
      QStringLiteral("floor ORIGIN DESTINATION"));
  const QStringList positional = commandline::parse(parser, argc, argv, -1);
  if (positional.isEmpty()) throw std::invalid_argument("no command");
  Command command;
  command.what = positional[0].toStdString();
  if (command.what != "make" && command.what != "import" &&
      command.what != "floor")
    throw std::invalid_argument("unknown command " + command.what);
  if (positional.size() != 3)
    throw std::invalid_argument(command.what + " needs two arguments");
  command.first = positional[1].toLocal8Bit().toStdString();
  command.second = positional[2].toLocal8Bit().toStdString();
  if (command.what == "make")
    command.individuals =
        commandline::wholeNumber(positional[2], "INDIVIDUALS");
  return command;
}

int run(const Command& command, int argc, char** argv) {
  if (command.what == "make") {
    const std::filesystem::path dir = command.first;
    const int individuals = command.individuals;
    benchdata::makeDatabase((dir / "origin.fdb").string(), {}, individuals);
    benchdata::makeDestination((dir / "destination.fdb").string(),
                               individuals / 2);
    std::printf("made %d individuals, %lld rows\n", individuals,
                static_cast<long long>(
                    benchdata::folderRows((dir / "origin.fdb").string())));
    return 0;
  }
  QApplication app(argc, argv);
  double took = 0;
  if (command.what == "import") {
    took = importOnce(command.first, command.second);
  } else {
    const auto start = Clock::now();
    benchdata::bareCopy(command.first, command.second, true, false);
    took = std::chrono::duration<double>(Clock::now() - start).count();
  }
  std::printf("%s %.3f %lld\n", command.what.c_str(), took,
              static_cast<long long>(benchdata::folderRows(command.second)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Command command = commandline::readOrExit(
      "bench_import_once", [&] { return commandOf(argc, argv); });
  try {
    return run(command, argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_import_once: %s\n", error.what());
    return 1;
  }
}
