// The import measured where it matters, in one run:
//  1. the import (the real window, embedded) beside its references, run
//     interleaved round by round on copies of one destination: a bare
//     prepared-insert loop over the same rows; a floor loop, the bare loop
//     plus the key procedure calls and mapping rows an import cannot skip;
//     and the engine's own limit, the same work done by statements on the
//     server from rows staged in the destination beforehand, each stage of
//     the import beside the engine's time for the same table. Around each
//     import, in its window, the preview before it, and the verification
//     and the take-back of the run after it. Every ratio is the median of
//     the rounds' own ratios, with its spread: on a shared machine the same
//     import takes 21 s in one round and 28 s in the next, and a best-of
//     taken for each figure apart pairs a lucky run with an unlucky one.
//     Beside them the size of the run's record (under a data folder of the
//     bench's own) and the preview's estimate against the real time, again
//     at a second size;
//  2. the share of the run spent in status updates and pending messages,
//     and the longest time the event loop went without running, under a
//     real X server (Xvfb :99 is started when DISPLAY is unset);
//  3. the messages sent per copied row through the server on loopback
//     (the test run's that IMPORTATION_TEST_SERVER names, as under
//     scripts/with-test-server.sh; skipped without one), counted on the
//     process's own sockets to its port, and the estimate by that route;
//  4. a destination without the TQ_CONSANG (ID, INDI) index beside one with
//     it, at a size where a look-up scanning the table would show;
//  5. in every round, the import as users get it: through the window into a
//     new destination (its index statistics those of its creation, forced
//     writes on), with its preview's estimate, against the engine's limit,
//     and again from a smaller tree, for the growth of the cost of a row;
//     then the same folder merged into it again: the pairing of its people
//     and their review, and the run that links them, against the import.
// The ratios come last, one per line; the load average is printed with
// every round.
//
// bench_import [--rounds=5] [--estimate-size=20000] [--estimate-rounds=3]
//              [--growth-size=20000]
//              [individuals=100000] [server individuals=5000]
//              [cliff individuals=20000] [eager repaint individuals=2000]
// (0 skips a part)

#include <dirent.h>
#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BenchData.h"
#include "CommandLine.h"
#include "EngineLimit.h"
#include "TestDatabase.h"
#include "core/ReportingMeans.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "window/F_Main.h"
#include "window/FileNameEdit.h"
#include "window/QtReporting.h"

namespace {

using benchdata::bareCopy;
using benchdata::folderRows;
using benchdata::makeDatabase;
using benchdata::makeDestination;
using benchdata::makeNewDestination;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// ---------------------------------------------------------------------------
// An X server for the run when none is given.

class XServer {
 public:
  XServer() {
    if (const char* display = std::getenv("DISPLAY"); display && *display)
      return;
    if (::access("/usr/bin/Xvfb", X_OK) != 0) return;
    const char* socket = "/tmp/.X11-unix/X99";
    if (::access(socket, F_OK) != 0) {
      pid_ = ::fork();
      if (pid_ == 0) {
        // Not the bench's output: a pipe reader must see its end.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl("/usr/bin/Xvfb", "Xvfb", ":99", "-screen", "0", "1280x1024x24",
                "-nolisten", "tcp", static_cast<char*>(nullptr));
        ::_exit(127);
      }
      for (int i = 0; i < 100 && ::access(socket, F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::setenv("DISPLAY", ":99", 1);
  }
  ~XServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
};

// ---------------------------------------------------------------------------
// The window's own reporting means, timed; dialogs answered without showing.

class TimedReporting : public ReportingMeans {
 public:
  ReportingMeans* inner = nullptr;
  Clock::duration spent{};
  long statusCalls = 0;

  // Time per stage: a status text without a row number starts one.
  std::vector<std::pair<std::string, Clock::duration>> stages;
  Clock::time_point stageStart;

  void endStage() {
    if (!stages.empty()) stages.back().second += Clock::now() - stageStart;
    stageStart = Clock::now();
  }
  void statusLine(const std::string& text) override {
    if (text.find_first_of("0123456789") == std::string::npos) {
      endStage();
      if (stages.empty() || stages.back().first != text)
        stages.push_back({text, {}});
    }
    const auto start = Clock::now();
    inner->statusLine(text);
    spent += Clock::now() - start;
    ++statusCalls;
  }
  void rowStatus(const std::string& prefix, int number) override {
    const auto start = Clock::now();
    inner->rowStatus(prefix, number);
    spent += Clock::now() - start;
    ++statusCalls;
  }
  void processPendingMessages() override {
    const auto start = Clock::now();
    inner->processPendingMessages();
    spent += Clock::now() - start;
  }
  void messageBox(const std::string& text, const std::string&) override {
    std::fprintf(stderr, "message: %s\n", text.c_str());
  }
  int question(const std::string&, const std::string&,
               const std::vector<std::string>&, int, int) override {
    return 0;
  }
  // The run to verify or take back: the folder holds the bench's only.
  std::optional<std::size_t> choose(
      const std::string&, const std::vector<std::string>& lines) override {
    if (lines.empty()) return std::nullopt;
    return 0;
  }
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
    const auto start = Clock::now();
    inner->progress(percent, secondsLeft);
    spent += Clock::now() - start;
    if (secondsLeft >= 0 && percent < 100 &&
        (timesLeft.empty() || timesLeft.back().second != secondsLeft))
      timesLeft.emplace_back(start, secondsLeft);
  }
  // Each time left the bar told, and when.
  std::vector<std::pair<Clock::time_point, int>> timesLeft;
  void hideProgress() override { inner->hideProgress(); }
  void showReport(const std::string& caption,
                  const std::vector<std::string>& lines) override {
    report = lines;
    reports[caption] = lines;
  }
  std::vector<std::string> report;
  std::map<std::string, std::vector<std::string>> reports;  // by caption
  // A merge's review, answered with its own checks: when it came, when it
  // was answered, how many pairs it showed.
  std::optional<std::vector<bool>> reviewPairs(
      const std::string&, const std::string&,
      const std::vector<PairToReview>& pairs) override {
    reviewedAt = Clock::now();
    reviewed = pairs.size();
    std::vector<bool> checked;
    for (const PairToReview& pair : pairs) checked.push_back(pair.checked);
    reviewDone = Clock::now();
    return checked;
  }
  Clock::time_point reviewedAt, reviewDone;
  std::size_t reviewed = 0;
};

// Every status line painted and every event processed at once: what a
// window without a human repaint rate costs.
class EagerReporting : public ReportingMeans {
 public:
  explicit EagerReporting(TFMain& window) : window_(window) {}
  void statusLine(const std::string& text) override {
    window_.setStatusText(QString::fromStdString(text));
    window_.repaint();
  }
  void processPendingMessages() override { QCoreApplication::processEvents(); }
  void messageBox(const std::string&, const std::string&) override {}
  int question(const std::string&, const std::string&,
               const std::vector<std::string>&, int, int) override {
    return 0;
  }
  std::optional<std::size_t> choose(const std::string&,
                                    const std::vector<std::string>&) override {
    return std::nullopt;
  }
  std::optional<std::string> inputBox(const std::string&, const std::string&,
                                      const std::string&) override {
    return std::nullopt;
  }
  void hourglass(bool) override {}
  void busyLock(bool) override {}
  void errorReport(const std::string&) override {}
  void progress(int, int) override {}
  void hideProgress() override {}
  void showReport(const std::string&,
                  const std::vector<std::string>&) override {}

 private:
  TFMain& window_;
};

// ---------------------------------------------------------------------------
// The server on loopback: "localhost/port" of a test run; "" without one
// (this computer's own server is never used).

std::string loopbackServer() {
  const char* server = std::getenv("IMPORTATION_TEST_SERVER");
  return server && *server ? server : "";
}

int loopbackPort() {
  const std::string server = loopbackServer();
  if (server.empty()) return 0;
  const std::size_t slash = server.find('/');
  return slash == std::string::npos ? 3050 : std::atoi(&server[slash + 1]);
}

// Messages this process sent to that server.
long segmentsToServer() {
  static const int serverPort = loopbackPort();
  long total = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return -1;
  while (dirent* entry = ::readdir(dir)) {
    const int fd = std::atoi(entry->d_name);
    struct stat info {};
    if (fd <= 2 || ::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
      continue;
    int port = 0;
    if (peer.ss_family == AF_INET)
      port = ntohs(reinterpret_cast<sockaddr_in*>(&peer)->sin_port);
    else if (peer.ss_family == AF_INET6)
      port = ntohs(reinterpret_cast<sockaddr_in6*>(&peer)->sin6_port);
    if (port != serverPort) continue;
    tcp_info tcp{};
    socklen_t size = sizeof tcp;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &tcp, &size) == 0)
      total += tcp.tcpi_data_segs_out;
  }
  ::closedir(dir);
  return total;
}

// ---------------------------------------------------------------------------

struct ImportResult {
  double seconds = 0;
  double uiSeconds = 0;
  long statusCalls = 0;
  long segments = 0;
  double longestGap = 0;  // seconds without the event loop running
  std::vector<std::pair<std::string, Clock::duration>> stages;
  std::vector<std::string> report;
  std::int64_t rows = 0;  // written in the destination folder
  // With the commands around the import (0 / -1 where not run):
  double previewSeconds = 0;
  double estimateSeconds = -1;  // the preview's "Durée estimée"
  std::string estimateText;
  double verifySeconds = 0;
  std::string verifyLine;  // the verification's first report line
  double withdrawSeconds = 0;
  std::int64_t rowsAfterWithdrawal = -1;
  std::int64_t recordBytes = -1;  // the run's record file
  // The progress bar's times left, each as the run's whole it foretold
  // against the run's real time; and how often it went up.
  std::vector<double> timeLeftRatios;
  int timeLeftRises = 0;
  // A merge of the same folder again, after the import: the pairing and
  // its review, then the run; the pairs shown and the rows it added.
  double matchSeconds = 0;
  double mergeSeconds = 0;
  std::size_t pairs = 0;
  std::int64_t rowsAddedByMerge = -1;
};

// What runs around the import in the same window: the preview before it,
// the verification and the take-back after it.
struct AroundImport {
  bool preview = false;
  bool verify = false;
  bool withdraw = false;
  bool merge = false;
};

// The longest time the event loop went without running, seen by a timer
// that asks to fire every few milliseconds.
class EventLoopWatch {
 public:
  EventLoopWatch() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { beat(); });
  }
  void start() {
    last_ = Clock::now();
    longest_ = {};
    timer_.start(5);
  }
  double stop() {
    beat();
    timer_.stop();
    return seconds(longest_);
  }

 private:
  void beat() {
    const auto now = Clock::now();
    longest_ = std::max(longest_, now - last_);
    last_ = now;
  }
  QTimer timer_;
  Clock::time_point last_;
  Clock::duration longest_{};
};

// The seconds of a "Durée estimée : environ 40 s" (or "3 min") line.
std::optional<double> estimateOf(const std::vector<std::string>& lines,
                                 std::string& text) {
  const std::string prefix = "Durée estimée : ";
  for (const std::string& line : lines) {
    if (line.rfind(prefix, 0) != 0) continue;
    text = line.substr(prefix.size());
    const std::size_t digit = text.find_first_of("0123456789");
    if (digit == std::string::npos) return std::nullopt;
    const double value = std::atof(text.c_str() + digit);
    return text.find("min") != std::string::npos ? 60 * value : value;
  }
  return std::nullopt;
}

// The run records written under the data folder, and their bytes.
std::vector<std::filesystem::path> runRecords() {
  std::vector<std::filesystem::path> found;
  const char* home = std::getenv("XDG_DATA_HOME");
  std::error_code error;
  if (!home || !std::filesystem::exists(home, error)) return found;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(home, error))
    if (entry.is_regular_file() && entry.path().extension() == ".releve")
      found.push_back(entry.path());
  return found;
}

void removeRunRecords() {
  std::error_code ignored;
  for (const auto& record : runRecords())
    std::filesystem::remove(record, ignored);
}

// One import through the real window: connect both sides, press "Importer";
// with `around`, the menu commands before and after it, each timed.
ImportResult importThroughWindow(const std::string& origin,
                                 const std::string& destination,
                                 bool eager = false, AroundImport around = {}) {
  TimedReporting timed;
  TFMain window(&timed);
  QtReporting real(window);
  EagerReporting eagerMeans(window);
  timed.inner = eager ? static_cast<ReportingMeans*>(&eagerMeans) : &real;
  window.show();
  QCoreApplication::processEvents();
  window.fileNameEdit(SideKind::Origin)
      ->setText(QString::fromStdString(origin));
  window.ButtonBaseSourceClick();
  window.fileNameEdit(SideKind::Destination)
      ->setText(QString::fromStdString(destination));
  window.ButtonBaseCibleClick();
  removeRunRecords();
  ImportResult result;
  if (around.preview) {
    const auto start = Clock::now();
    window.MenuItemApercuImportationClick();
    result.previewSeconds = seconds(Clock::now() - start);
    if (const auto estimate = estimateOf(
            timed.reports["Aperçu de l'importation"], result.estimateText))
      result.estimateSeconds = *estimate;
    timed.stages.clear();
  }
  timed.spent = {};
  timed.statusCalls = 0;
  const long segmentsBefore = segmentsToServer();
  EventLoopWatch watch;
  watch.start();
  timed.timesLeft.clear();
  const auto start = Clock::now();
  window.ButtonImporterClick();
  result.seconds = seconds(Clock::now() - start);
  for (std::size_t i = 0; i < timed.timesLeft.size(); ++i) {
    const auto& [when, left] = timed.timesLeft[i];
    result.timeLeftRatios.push_back((seconds(when - start) + left) /
                                    result.seconds);
    if (i > 0 && left > timed.timesLeft[i - 1].second) ++result.timeLeftRises;
  }
  result.longestGap = watch.stop();
  result.report = timed.report;
  result.segments = segmentsToServer() - segmentsBefore;
  result.uiSeconds = seconds(timed.spent);
  result.statusCalls = timed.statusCalls;
  timed.endStage();
  result.stages = timed.stages;
  // Outside every clock.
  result.rows = folderRows(destination);
  for (const auto& record : runRecords())
    result.recordBytes = std::max<std::int64_t>(
        result.recordBytes,
        static_cast<std::int64_t>(std::filesystem::file_size(record)));
  if (around.verify) {
    timed.reports.erase("Vérification de l'importation");
    const auto start = Clock::now();
    window.MenuItemVerifierImportationClick();
    result.verifySeconds = seconds(Clock::now() - start);
    const auto& lines = timed.reports["Vérification de l'importation"];
    result.verifyLine = lines.empty() ? "(no report)" : lines.front();
  }
  if (around.merge) {
    const auto start = Clock::now();
    window.MenuItemImporterFusionClick();
    const auto end = Clock::now();
    result.matchSeconds = seconds(timed.reviewedAt - start);
    result.mergeSeconds = seconds(end - timed.reviewDone);
    result.pairs = timed.reviewed;
    result.rowsAddedByMerge = folderRows(destination) - result.rows;
  }
  if (around.withdraw) {
    const auto start = Clock::now();
    window.MenuItemRetirerImportationClick();
    result.withdrawSeconds = seconds(Clock::now() - start);
    result.rowsAfterWithdrawal = folderRows(destination);
  }
  window.close();
  removeRunRecords();
  return result;
}

// Where the engine's limit finds the origin's rows in its destination.
constexpr int kStagingFolder = 9;

// A fresh folder for the run's databases: `mode` 0700 keeps the loopback
// server out (plain paths then open embedded), 0777 lets it in.
std::filesystem::path folder(const char* name, mode_t mode) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / name).string() + "-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  ::chmod(pattern.c_str(), mode);
  return pattern;
}

// ---------------------------------------------------------------------------
// Figures taken once per round: their median and spread. One run of a
// figure says little on a shared machine (the same import takes 21 s in one
// round and 28 s in the next), and a best-of taken for each figure on its
// own pairs a lucky run with an unlucky one; a ratio taken within a round,
// between runs made side by side, cancels what the machine was doing then.

struct Spread {
  double median = 0, min = 0, max = 0;
  std::size_t count = 0;
};

Spread spreadOf(std::vector<double> values) {
  Spread spread;
  std::erase_if(values, [](double v) { return !(v >= 0); });
  if (values.empty()) return spread;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  spread.median =
      n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  spread.min = values.front();
  spread.max = values.back();
  spread.count = n;
  return spread;
}

std::string shown(const Spread& spread) {
  char text[160];
  std::snprintf(text, sizeof text, "%.2f (min %.2f, max %.2f, %zu round%s)",
                spread.median, spread.min, spread.max, spread.count,
                spread.count == 1 ? "" : "s");
  return text;
}

std::string loadAverage() {
  char text[64] = "?";
  if (FILE* file = std::fopen("/proc/loadavg", "r")) {
    double one = 0, five = 0, fifteen = 0;
    if (std::fscanf(file, "%lf %lf %lf", &one, &five, &fifteen) == 3)
      std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
    std::fclose(file);
  }
  return text;
}

// The table an import stage's status line names, among the engine's.
std::string stageTable(const std::string& status,
                       const std::vector<std::string>& tables) {
  for (const std::string& table : tables) {
    const std::size_t at = status.find(" " + table + " ");
    if (at != std::string::npos) return table;
  }
  return status;
}

struct Options {
  int individuals = 100000;
  int serverIndividuals = 5000;
  int cliffIndividuals = 20000;
  int eagerIndividuals = -1;  // min(individuals, 2000)
  int rounds = 5;
  int secondSize = 20000;  // the estimate checked again at this size
  int secondRounds = 3;
  int growthSize = 20000;  // the smaller tree the growth is measured from
};

// Throws std::invalid_argument on a bad command line; shows the help and
// exits after --help, before any X server or database is made.
Options optionsOf(int argc, char** argv) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "The import measured beside its references (bare loop, floor loop,\n"
      "the engine's limit), its status share and event-loop gaps, the\n"
      "server's messages per row, the TQ_CONSANG index and the import into a\n"
      "new destination, round by round."));
  const QCommandLineOption rounds(
      QStringLiteral("rounds"),
      QStringLiteral("Rounds of the import and its references (default 5)."),
      QStringLiteral("N"));
  const QCommandLineOption estimateSize(
      QStringLiteral("estimate-size"),
      QStringLiteral("Individuals of the second size the preview's estimate "
                     "is checked at (default 20000; 0 skips it)."),
      QStringLiteral("N"));
  const QCommandLineOption estimateRounds(
      QStringLiteral("estimate-rounds"),
      QStringLiteral("Rounds at that second size (default 3)."),
      QStringLiteral("N"));
  const QCommandLineOption growthSize(
      QStringLiteral("growth-size"),
      QStringLiteral("Individuals of the smaller tree the growth of a row's "
                     "cost is measured from (default 20000; 0 skips it)."),
      QStringLiteral("N"));
  parser.addOptions({rounds, estimateSize, estimateRounds, growthSize});
  parser.addPositionalArgument(
      QStringLiteral("individuals"),
      QStringLiteral("Individuals of the origin tree (default 100000)."),
      QStringLiteral("[individuals"));
  parser.addPositionalArgument(
      QStringLiteral("server"),
      QStringLiteral("Individuals imported through the test server (default "
                     "5000; 0 skips it)."),
      QStringLiteral("[server"));
  parser.addPositionalArgument(
      QStringLiteral("cliff"),
      QStringLiteral("Individuals of the destinations with and without the "
                     "TQ_CONSANG index (default 20000; 0 skips them)."),
      QStringLiteral("[cliff"));
  parser.addPositionalArgument(
      QStringLiteral("eager"),
      QStringLiteral(
          "Individuals of the import repainting at every row "
          "(default the smaller of individuals and 2000; 0 skips it)."),
      QStringLiteral("[eager]]]]"));
  const QStringList positional = commandline::parse(parser, argc, argv, 4);

  Options options;
  auto number = [&](const QCommandLineOption& option, int& value) {
    if (parser.isSet(option)) value = commandline::wholeNumber(parser, option);
  };
  number(rounds, options.rounds);
  number(estimateSize, options.secondSize);
  number(estimateRounds, options.secondRounds);
  number(growthSize, options.growthSize);
  options.rounds = std::max(1, options.rounds);
  options.secondRounds = std::max(1, options.secondRounds);

  const std::pair<const char*, int*> positions[] = {
      {"individuals", &options.individuals},
      {"server individuals", &options.serverIndividuals},
      {"cliff individuals", &options.cliffIndividuals},
      {"eager individuals", &options.eagerIndividuals}};
  for (qsizetype i = 0; i < positional.size(); ++i)
    *positions[i].second =
        commandline::wholeNumber(positional[i], positions[i].first);
  if (options.eagerIndividuals < 0)
    options.eagerIndividuals = std::min(options.individuals, 2000);
  return options;
}

// The bytes of the media blobs of the origin folder, which the estimate
// counts apart from the rows.
std::int64_t mediaBytes(const std::string& path) {
  database::Connection connection;
  connection.setDatabaseName(path);
  connection.connect();
  database::Query query(connection);
  query.add(
      "select sum(coalesce(octet_length(MULTI_MEDIA),0) + "
      "coalesce(octet_length(MULTI_REDUITE),0) + "
      "coalesce(octet_length(MULTI_MEMO),0)) from MULTIMEDIA where "
      "MULTI_DOSSIER=1");
  query.open();
  const std::int64_t bytes =
      query.field(0).isNull() ? 0 : query.field(0).asInteger();
  query.close();
  connection.disconnect();
  return bytes;
}

struct Round {
  double bare = 0, floor = 0, engine = 0;
  std::vector<std::pair<std::string, double>> engineStages;
  ImportResult run;
  // Into a new destination, as users have it; and from the smaller tree.
  ImportResult users, smaller;
};

int run(const Options& options, int argc, char** argv) {
  const int individuals = options.individuals;

  // Embedded databases where the server cannot reach them; the server's own
  // in a folder it can write.
  const std::filesystem::path dir = folder("bench-import", 0700);
  const std::filesystem::path serverDir = folder("bench-import-server", 0777);
  auto file = [&](const std::string& name) { return (dir / name).string(); };
  // The run records go to a data folder of the bench's own.
  std::filesystem::create_directories(dir / "data");
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);

  QApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  std::printf("display: %s (%s)\n", std::getenv("DISPLAY"),
              QGuiApplication::platformName().toStdString().c_str());
  std::printf("load average at start: %s\n", loadAverage().c_str());

  // 1 and 2: the import beside its references (bare loop, floor loop,
  // engine limit), embedded, under X, interleaved round by round on copies
  // of one destination; around the import, in its window, the preview, the
  // verification and the take-back.
  const auto generated = Clock::now();
  makeDatabase(file("origin.fdb"), {}, individuals);
  makeDestination(file("destination.fdb"), individuals / 2);
  std::printf(
      "destinations: folder 2 holds %d individuals, index statistics "
      "fresh\n",
      individuals / 2);
  std::printf(
      "origin: %d individuals, %lld rows in the folder (generated in "
      "%.1f s)\n",
      individuals, static_cast<long long>(folderRows(file("origin.fdb"))),
      seconds(Clock::now() - generated));
  const std::int64_t originMediaBytes = mediaBytes(file("origin.fdb"));
  makeNewDestination(file("new-destination.fdb"));
  if (options.growthSize > 0)
    makeDatabase(file("smaller-origin.fdb"), {}, options.growthSize);

  std::vector<Round> rounds;
  std::int64_t bareRows = 0, engineRows = 0;
  for (int round = 1; round <= options.rounds; ++round) {
    const std::string bare = file("bare.fdb");
    const std::string floor = file("floor.fdb");
    const std::string target = file("import.fdb");
    const std::string engine = file("engine.fdb");
    for (const std::string& copy : {bare, floor, target, engine})
      std::filesystem::copy_file(file("destination.fdb"), copy);
    // Staged in a folder of its own, outside the clocks.
    enginelimit::stageFolder(file("origin.fdb"), engine, kStagingFolder);
    // The copies on disk before any clock starts: no run pays for them.
    ::sync();
    const std::string loadBefore = loadAverage();
    Round r;
    const auto bareStart = Clock::now();
    bareRows = bareCopy(file("origin.fdb"), bare);
    r.bare = seconds(Clock::now() - bareStart);
    std::filesystem::remove(bare);
    const auto floorStart = Clock::now();
    bareCopy(file("origin.fdb"), floor, true);
    r.floor = seconds(Clock::now() - floorStart);
    std::filesystem::remove(floor);
    const auto engineStart = Clock::now();
    r.engineStages = enginelimit::copyOnServer(engine, kStagingFolder, 1);
    r.engine = seconds(Clock::now() - engineStart);
    engineRows = folderRows(engine);
    std::filesystem::remove(engine);
    r.run = importThroughWindow(
        file("origin.fdb"), target, false,
        {.preview = true, .verify = true, .withdraw = true});
    std::filesystem::remove(target);
    // As users get it: a new destination, never restored.
    for (const auto& [origin, result] :
         {std::pair{file("origin.fdb"), &r.users},
          {file("smaller-origin.fdb"), &r.smaller}}) {
      if (result == &r.smaller && options.growthSize <= 0) continue;
      std::filesystem::copy_file(file("new-destination.fdb"), target);
      ::sync();
      *result =
          importThroughWindow(origin, target, false,
                              {.preview = true, .merge = result == &r.users});
      std::filesystem::remove(target);
    }
    std::printf(
        "round %d: bare %.2f s, floor %.2f s, engine %.2f s, import %.2f s, "
        "preview %.2f s, verify %.2f s, withdraw %.2f s (load %s, then %s)\n",
        round, r.bare, r.floor, r.engine, r.run.seconds, r.run.previewSeconds,
        r.run.verifySeconds, r.run.withdrawSeconds, loadBefore.c_str(),
        loadAverage().c_str());
    std::printf("  verification: %s; rows left after the take-back: %lld\n",
                r.run.verifyLine.c_str(),
                static_cast<long long>(r.run.rowsAfterWithdrawal));
    std::printf(
        "  into a new destination: %.2f s (estimate %s), %d individuals "
        "%.2f s (estimate %s)\n",
        r.users.seconds, r.users.estimateText.c_str(), options.growthSize,
        r.smaller.seconds, r.smaller.estimateText.c_str());
    std::printf(
        "  the same folder merged again: pairing and review %.2f s (%zu "
        "pairs), its run %.2f s, %lld rows added\n",
        r.users.matchSeconds, r.users.pairs, r.users.mergeSeconds,
        static_cast<long long>(r.users.rowsAddedByMerge));
    if (!r.users.timeLeftRatios.empty()) {
      const auto [lowest, highest] = std::minmax_element(
          r.users.timeLeftRatios.begin(), r.users.timeLeftRatios.end());
      std::printf(
          "  its time left, as the whole it foretold: first %.2f, from %.2f "
          "to %.2f over %zu values, up %d times\n",
          r.users.timeLeftRatios.front(), *lowest, *highest,
          r.users.timeLeftRatios.size(), r.users.timeLeftRises);
    }
    rounds.push_back(std::move(r));
  }

  auto each = [&](const auto& figure) {
    std::vector<double> values;
    for (const Round& r : rounds) values.push_back(figure(r));
    return spreadOf(values);
  };
  const std::int64_t importRows = rounds.back().run.rows;
  const Spread importTime = each([](const Round& r) { return r.run.seconds; });
  const Spread bareTime = each([](const Round& r) { return r.bare; });
  const Spread floorTime = each([](const Round& r) { return r.floor; });
  const Spread engineTime = each([](const Round& r) { return r.engine; });
  std::printf("import:    %lld rows, %s s = %.0f rows/s (median)\n",
              static_cast<long long>(importRows), shown(importTime).c_str(),
              importRows / importTime.median);
  std::printf("bare loop: %lld rows, %s s\n", static_cast<long long>(bareRows),
              shown(bareTime).c_str());
  std::printf(
      "floor loop: %s s, the bare loop plus a key procedure call and a "
      "mapping row per row where the import must make them, and the "
      "mapping table emptied\n",
      shown(floorTime).c_str());
  std::printf(
      "engine limit: %lld rows, %s s, the same rows written by statements "
      "on the server from rows staged beforehand\n",
      static_cast<long long>(engineRows), shown(engineTime).c_str());

  // Each stage beside the engine's statements for the same table's rows.
  // The engine's end of the run (the mappings emptied, the tags refreshed)
  // goes with its last table: the import's last stage holds its own.
  const auto endOfRun = [](const std::string& table) {
    return table == "TQ_CONSANG" || table == "PROC_MAJ_TAGS";
  };
  std::vector<std::string> engineTables;
  for (const auto& [table, took] : rounds.front().engineStages)
    if (!endOfRun(table)) engineTables.push_back(table);
  const std::string lastTable = engineTables.empty() ? "" : engineTables.back();
  std::vector<std::string> stageOrder;
  std::vector<std::map<std::string, double>> importByStage, engineByStage;
  for (const Round& r : rounds) {
    std::map<std::string, double> stages, engine;
    for (const auto& [status, took] : r.run.stages) {
      const std::string table = stageTable(status, engineTables);
      if (std::find(stageOrder.begin(), stageOrder.end(), table) ==
          stageOrder.end())
        stageOrder.push_back(table);
      stages[table] += seconds(took);
    }
    for (const auto& [table, took] : r.engineStages)
      engine[endOfRun(table) ? lastTable : table] += took;
    importByStage.push_back(stages);
    engineByStage.push_back(engine);
  }
  std::string worstStage;
  Spread worst;
  std::printf("stages, median over the rounds (import, engine, ratio):\n");
  for (const std::string& stage : stageOrder) {
    std::vector<double> own, engine, ratio;
    for (std::size_t i = 0; i < rounds.size(); ++i) {
      own.push_back(importByStage[i][stage]);
      const auto found = engineByStage[i].find(stage);
      if (found == engineByStage[i].end()) continue;
      engine.push_back(found->second);
      if (found->second > 0) ratio.push_back(own.back() / found->second);
    }
    if (engine.empty()) {
      std::printf("  %7.2f s  %9s  %6s  %s\n", spreadOf(own).median, "", "",
                  stage.c_str());
      continue;
    }
    const Spread ratios = spreadOf(ratio);
    std::printf("  %7.2f s  %7.2f s  %6.2f  %s%s\n", spreadOf(own).median,
                spreadOf(engine).median, ratios.median, stage.c_str(),
                stage == lastTable ? " and the run's end" : "");
    if (ratios.count && ratios.median > worst.median) {
      worst = ratios;
      worstStage = stage;
    }
  }

  const Spread statusShare = each([](const Round& r) {
    return r.run.seconds > 0 ? r.run.uiSeconds / r.run.seconds : 0;
  });
  double longestGap = 0;
  for (const Round& r : rounds)
    longestGap = std::max(longestGap, r.run.longestGap);
  std::printf(
      "status + pending messages: %.1f %% of the import (median), %ld "
      "status lines, longest event-loop gap %.0f ms\n",
      100 * statusShare.median, rounds.back().run.statusCalls,
      1000 * longestGap);

  // The commands around the import.
  const Spread withdrawTime =
      each([](const Round& r) { return r.run.withdrawSeconds; });
  const Spread previewTime =
      each([](const Round& r) { return r.run.previewSeconds; });
  const Spread verifyTime =
      each([](const Round& r) { return r.run.verifySeconds; });
  std::printf("preview: %s s\nverify: %s s\nwithdraw: %s s\n",
              shown(previewTime).c_str(), shown(verifyTime).c_str(),
              shown(withdrawTime).c_str());
  const std::int64_t recordBytes = rounds.back().run.recordBytes;
  if (recordBytes >= 0)
    std::printf(
        "run record: %lld bytes for %lld rows = %.1f bytes/row\n",
        static_cast<long long>(recordBytes), static_cast<long long>(importRows),
        importRows ? static_cast<double>(recordBytes) / importRows : 0.0);
  else
    std::printf("run record: none found under %s\n",
                std::getenv("XDG_DATA_HOME"));
  std::printf(
      "estimate: %s (the preview's \"Durée estimée\") against the import's "
      "%.2f s (median); %lld rows and %lld media bytes: %.1f µs a row\n",
      rounds.back().run.estimateText.c_str(), importTime.median,
      static_cast<long long>(importRows),
      static_cast<long long>(originMediaBytes),
      1e6 * importTime.median / std::max<std::int64_t>(importRows, 1));

  // The same without a human repaint rate, on a smaller folder.
  if (options.eagerIndividuals > 0) {
    const int small = options.eagerIndividuals;
    makeDatabase(file("eager-origin.fdb"), {}, small);
    makeDatabase(file("eager.fdb"), {}, 0);
    const ImportResult eager =
        importThroughWindow(file("eager-origin.fdb"), file("eager.fdb"), true);
    std::printf(
        "  (repainting every row instead, %d individuals: %.1f%% of "
        "%.2f s)\n",
        small, 100 * eager.uiSeconds / eager.seconds, eager.seconds);
  }

  // The estimate at a second size, embedded, a few rounds.
  Spread secondEstimate;
  if (options.secondSize > 0) {
    makeDatabase(file("second-origin.fdb"), {}, options.secondSize);
    makeDestination(file("second-destination.fdb"), options.secondSize / 2);
    std::vector<double> ratios;
    for (int round = 1; round <= options.secondRounds; ++round) {
      std::filesystem::copy_file(file("second-destination.fdb"),
                                 file("second.fdb"));
      ::sync();
      const ImportResult second =
          importThroughWindow(file("second-origin.fdb"), file("second.fdb"),
                              false, {.preview = true});
      std::filesystem::remove(file("second.fdb"));
      std::printf(
          "%d individuals, round %d: estimate %s, import %.2f s, %lld rows "
          "(load %s)\n",
          options.secondSize, round, second.estimateText.c_str(),
          second.seconds, static_cast<long long>(second.rows),
          loadAverage().c_str());
      if (second.estimateSeconds >= 0)
        ratios.push_back(second.estimateSeconds / second.seconds);
    }
    secondEstimate = spreadOf(ratios);
  }

  // 3: messages per copied row through the loopback server, and the
  // estimate by that route.
  double messagesPerRow = -1;
  double serverEstimate = -1;
  if (options.serverIndividuals > 0 && loopbackServer().empty())
    std::printf(
        "server on loopback: skipped (IMPORTATION_TEST_SERVER unset)\n");
  else if (options.serverIndividuals > 0) {
    const std::string origin =
        loopbackServer() + ":" + (serverDir / "server-origin.fdb").string();
    const std::string destination =
        loopbackServer() + ":" + (serverDir / "server-import.fdb").string();
    try {
      makeDatabase(origin, {}, options.serverIndividuals);
      makeDatabase(destination, {}, 0);
      const ImportResult server =
          importThroughWindow(origin, destination, false, {.preview = true});
      const std::int64_t rows = server.rows;
      messagesPerRow = static_cast<double>(server.segments) / rows;
      if (server.estimateSeconds >= 0)
        serverEstimate = server.estimateSeconds / server.seconds;
      std::printf(
          "server on loopback: %lld rows in %.2f s = %.0f rows/s, %ld "
          "messages sent; estimate %s (load %s)\n",
          static_cast<long long>(rows), server.seconds, rows / server.seconds,
          server.segments, server.estimateText.c_str(), loadAverage().c_str());
    } catch (const std::exception& error) {
      std::printf("server on loopback: skipped (%s)\n", error.what());
    }
  }

  // 4: the mapping table without its index, beside one with it.
  double withIndex = 0, withoutIndex = 0;
  for (const bool indexed : {true, false}) {
    if (options.cliffIndividuals <= 0) break;
    testdb::Options database;
    database.mappingIndex = indexed;
    const std::string tag = indexed ? "i" : "n";
    makeDatabase(file("cliff-origin-" + tag + ".fdb"), {},
                 options.cliffIndividuals);
    makeDatabase(file("cliff-" + tag + ".fdb"), database, 0);
    const ImportResult cliff = importThroughWindow(
        file("cliff-origin-" + tag + ".fdb"), file("cliff-" + tag + ".fdb"));
    std::printf("%s TQ_CONSANG (ID, INDI) index, %d individuals: %.2f s\n",
                indexed ? "with   " : "without", options.cliffIndividuals,
                cliff.seconds);
    (indexed ? withIndex : withoutIndex) = cliff.seconds;
  }

  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  std::filesystem::remove_all(serverDir, ignored);

  // The ratios, last: each the median of the rounds' own ratios.
  std::printf("load average at the end: %s\n", loadAverage().c_str());
  // In rows a second: the import writes a few rows the bare loop does not.
  std::printf("import/bare: %s\n", shown(each([&](const Round& r) {
                                     return (bareRows / r.bare) /
                                            (r.run.rows / r.run.seconds);
                                   })).c_str());
  std::printf("import/floor: %s\n", shown(each([](const Round& r) {
                                      return r.run.seconds / r.floor;
                                    })).c_str());
  std::printf("import/engine: %s\n", shown(each([](const Round& r) {
                                       return r.run.seconds / r.engine;
                                     })).c_str());
  if (!worstStage.empty())
    std::printf("stage/engine: %s, worst stage %s\n", shown(worst).c_str(),
                worstStage.c_str());
  std::printf("withdraw/import: %s\n", shown(each([](const Round& r) {
                                         return r.run.withdrawSeconds /
                                                r.run.seconds;
                                       })).c_str());
  std::printf("preview/import: %s\n", shown(each([](const Round& r) {
                                        return r.run.previewSeconds /
                                               r.run.seconds;
                                      })).c_str());
  std::printf("verify/import: %s\n", shown(each([](const Round& r) {
                                       return r.run.verifySeconds /
                                              r.run.seconds;
                                     })).c_str());
  // The pairing of every person of the folder with its copy, and its
  // review, against the import that made the copies (into a new
  // destination, as users get it); then the run that links them all.
  std::printf("match/import: %s (%zu pairs)\n",
              shown(each([](const Round& r) {
                return r.users.matchSeconds / r.users.seconds;
              })).c_str(),
              rounds.back().users.pairs);
  std::printf("merge/import: %s (the same folder merged again)\n",
              shown(each([](const Round& r) {
                return r.users.mergeSeconds / r.users.seconds;
              })).c_str());
  if (recordBytes >= 0 && importRows > 0)
    std::printf("record bytes/row: %.1f (%lld bytes, %lld rows)\n",
                static_cast<double>(recordBytes) / importRows,
                static_cast<long long>(recordBytes),
                static_cast<long long>(importRows));
  std::printf("estimate/import: %s\n", shown(each([](const Round& r) {
                                         return r.run.estimateSeconds /
                                                r.run.seconds;
                                       })).c_str());
  std::printf("window/engine: %s (into a new destination)\n",
              shown(each([](const Round& r) {
                return r.users.seconds / r.engine;
              })).c_str());
  std::printf("time-left/import: %s lowest, %s highest (new destination)\n",
              shown(each([](const Round& r) {
                const auto& v = r.users.timeLeftRatios;
                return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
              })).c_str(),
              shown(each([](const Round& r) {
                const auto& v = r.users.timeLeftRatios;
                return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
              })).c_str());
  std::printf("estimate/import (new destination): %s\n",
              shown(each([](const Round& r) {
                return r.users.estimateSeconds / r.users.seconds;
              })).c_str());
  if (options.growthSize > 0)
    std::printf("growth: %s (a row at %d individuals against one at %d)\n",
                shown(each([](const Round& r) {
                  return (r.users.seconds / r.users.rows) /
                         (r.smaller.seconds / r.smaller.rows);
                })).c_str(),
                individuals, options.growthSize);
  if (secondEstimate.count)
    std::printf("estimate/import (%d individuals): %s\n", options.secondSize,
                shown(secondEstimate).c_str());
  if (serverEstimate >= 0)
    std::printf("estimate/import (server, %d individuals): %.2f\n",
                options.serverIndividuals, serverEstimate);
  if (messagesPerRow >= 0)
    std::printf("server messages/row: %.2f\n", messagesPerRow);
  if (withIndex > 0)
    std::printf("no-index/index: %.2f\n", withoutIndex / withIndex);
  std::printf("longest event-loop gap: %.0f ms\n", 1000 * longestGap);
  std::printf("status share: %.1f %%\n", 100 * statusShare.median);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = commandline::readOrExit(
      "bench_import", [&] { return optionsOf(argc, argv); });
  XServer xserver;
  try {
    return run(options, argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_import: %s\n", error.what());
    return 1;
  }
}
