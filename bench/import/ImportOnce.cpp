// One measure per process, for comparing two builds of the program on the
// same databases (bench/import/compare-builds.sh runs it from each build,
// round by round):
//
//   bench_import_once make DIR INDIVIDUALS   DIR/origin.fdb,
//   DIR/destination.fdb bench_import_once import ORIGIN DESTINATION
//   bench_import_once floor ORIGIN DESTINATION
//
// "import" presses "Importer" in the real window (the platform Qt picks;
// QT_QPA_PLATFORM=offscreen without a display) and prints
// "import SECONDS ROWS"; "floor" runs the floor loop and prints
// "floor SECONDS ROWS". Built against an older tree as well, its reporting
// means follow that tree's interface (BENCH_CONFIRM_INTERFACE).

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchData.h"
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

int run(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "make" && argc == 4) {
    const std::filesystem::path dir = argv[2];
    const int individuals = std::atoi(argv[3]);
    benchdata::makeDatabase((dir / "origin.fdb").string(), {}, individuals);
    benchdata::makeDestination((dir / "destination.fdb").string(),
                               individuals / 2);
    std::printf("made %d individuals, %lld rows\n", individuals,
                static_cast<long long>(
                    benchdata::folderRows((dir / "origin.fdb").string())));
    return 0;
  }
  if ((what == "import" || what == "floor") && argc == 4) {
    QApplication app(argc, argv);
    double took = 0;
    if (what == "import") {
      took = importOnce(argv[2], argv[3]);
    } else {
      const auto start = Clock::now();
      benchdata::bareCopy(argv[2], argv[3], true, false);
      took = std::chrono::duration<double>(Clock::now() - start).count();
    }
    std::printf("%s %.3f %lld\n", what.c_str(), took,
                static_cast<long long>(benchdata::folderRows(argv[3])));
    return 0;
  }
  std::fprintf(stderr,
               "usage: bench_import_once make DIR INDIVIDUALS | import ORIGIN "
               "DESTINATION | floor ORIGIN DESTINATION\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_import_once: %s\n", error.what());
    return 1;
  }
}
