// Times "&Optimiser la base" on a generated database of about 100 MB against
// the engine's own tool doing the same cycle on the same file: gbak -b then
// gbak -rep, embedded. Run by hand:
//   bench_optimise [megabytes of media blobs=75] [rounds=5]
// Prints the median of each and their ratio (the command's target: <= 1.1).

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "TestDatabase.h"
#include "browse/Browse.h"
#include "core/SideView.h"
#include "core/Workspace.h"
#include "database/Connection.h"
#include "database/Settings.h"
#include "maintenance/Maintenance.h"
#include "support/RecordingReporting.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Stand-ins for the window: they keep what a command shows.
class BenchView : public SideView {
 public:
  explicit BenchView(std::string name) : name_(std::move(name)) {}
  std::string fileName() const override { return name_; }
  void setVersionLabel(const std::string&) override {}
  void setVersionHint(const std::string&) override {}
  void setCounterLabel(const std::string&) override {}
  void setFolderEntries(const std::vector<FolderListEntry>& entries) override {
    entries_ = entries;
  }
  int folderCount() const override { return static_cast<int>(entries_.size()); }
  int selectedFolder() const override { return selected_; }
  void selectFolder(int index) override {
    // An index outside the list, negative or too large, becomes -1, the value for no selection:
    // with 3 entries, 2 is kept and 3 gives -1.
    selected_ = index >= 0 && index < folderCount() ? index : -1;
  }
  std::optional<int> folderKeyAt(int index) const override {
    // The range is tested here so that a bad index, -1 included, gives an empty optional, where
    // at() would throw.
    if (index < 0 || index >= folderCount()) return std::nullopt;
    return entries_.at(index).key;
  }
  void setFolderEntry(int index, const std::string& text) override {
    // at() throws std::out_of_range on a bad index; a negative one converts to a huge unsigned
    // value and is refused the same way.
    entries_.at(index).text = text;
  }
  // Only the number of rows is kept; the rows themselves are dropped on return.
  void setGridRows(std::vector<GridRow> rows) override { rows_ = rows.size(); }
  void clearGrid() override { rows_ = 0; }

 private:
  std::string name_;
  std::vector<FolderListEntry> entries_;
  int selected_ = -1;
  std::size_t rows_ = 0;
};

class BenchMemo : public ProgressMemo {
 public:
  void clear() override { lines = 0; }
  void setVisible(bool) override {}
  void appendLine(const std::string&) override { ++lines; }
  // Lines appended since the last clear(), so the count printed for a round covers earlier rounds
  // too unless the command cleared the memo.
  int lines = 0;
};

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes a copy, so sorting leaves the caller's values in round order. An even count gives the
// upper of the two middle values: of 4, index 2, the third smallest. The list must not be empty.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs gbak with these arguments; the user name comes from the settings, the
// password is not needed embedded (and never goes on a command line).
void gbak(std::vector<std::string> args) {
  // Inserted before argv is built: argv points into these strings, and a later insertion could
  // move them and leave the pointers dangling.
  args.insert(args.begin(),
              {"gbak", "-user", database::credentialsFromSettings().user});
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  // posix_spawnp finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  pid_t pid = 0;
  // Returns an error number rather than setting errno, hence the test against 0. The child
  // inherits this process's environment through environ.
  if (posix_spawnp(&pid, "gbak", nullptr, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("gbak cannot be started");
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status, so it counts as failed too. The three strings
  // inserted in front make args[3] the caller's first argument, "-b" or "-rep".
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("gbak failed: " + args[3]);
}

struct Options {
  // About 75 MB of media blobs make a file of about 100 MB.
  double megabytes = 75;
  int rounds = 5;
};

// Throws std::invalid_argument on a bad command line; shows the help and
// exits after --help.
Options optionsOf(int argc, char** argv) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Times \"&Optimiser la base\" on a generated database against gbak -b\n"
      "then gbak -rep on the same file, embedded; prints the median of each\n"
      "and their ratio."));
  // The brackets are split over the two arguments so that the usage line joins them as [megabytes
  // [rounds]]: rounds can only follow megabytes.
  parser.addPositionalArgument(
      QStringLiteral("megabytes"),
      QStringLiteral("Megabytes of media blobs in the database (default 75, "
                     "a file of about 100 MB)."),
      QStringLiteral("[megabytes"));
  parser.addPositionalArgument(QStringLiteral("rounds"),
                               QStringLiteral("Rounds of each (default 5)."),
                               QStringLiteral("[rounds]]"));
  const QStringList positional = commandline::parse(parser, argc, argv, 2);
  Options options;
  bool ok = false;
  if (positional.size() > 0) {
    options.megabytes = positional[0].toDouble(&ok);
    if (!ok)
      throw std::invalid_argument("megabytes needs a number, not \"" +
                                  positional[0].toStdString() + "\"");
  }
  // A number below 1 is raised to 1, which keeps the lists of times from being empty when the
  // median and the best are taken.
  if (positional.size() > 1)
    options.rounds =
        std::max(1, commandline::wholeNumber(positional[1], "rounds"));
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = commandline::readOrExit(
      "bench_optimise", [&] { return optionsOf(argc, argv); });
  const double megabytes = options.megabytes;
  const int rounds = options.rounds;

  std::string pattern =
      (fs::temp_directory_path() / "bench-optimise-XXXXXX").string();
  // mkdtemp creates the directory and writes its final name over the X's in place, so pattern
  // holds the real path from here on.
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = pattern;
  const std::string path = (dir / "arbre.fdb").string();
  const std::string copy = (dir / "gbak.fbk").string();
  int rc = 0;
  try {
    const auto built = Clock::now();
    testdb::createDatabase(path);
    {
      // Scoped to this block, so the generating connection is gone before any round starts.
      database::Connection connection;
      connection.setDatabaseName(path);
      connection.connect();
      const int folder = testdb::addFolder(connection, "Famille Durand");
      // Hides the command-line options of the same name; megabytes was copied out beforehand and
      // stays reachable.
      testdb::GenerateOptions options;
      options.individuals = 5000;
      options.individualsPerMedia = 5;
      // Megabytes are decimal here and in the printed sizes: 75 gives 75,000,000 bytes.
      options.totalMediaBytes = static_cast<std::int64_t>(megabytes * 1e6);
      const auto stats = testdb::generateFolder(connection, folder, options);
      std::printf("database: %lld rows, %.1f MB of media blobs\n",
                  static_cast<long long>(stats.rows()), stats.mediaBytes / 1e6);
    }
    std::printf("file: %.1f MB, built in %.1f s\n", fs::file_size(path) / 1e6,
                secondsSince(built));

    std::string originKey, destinationKey;
    BenchView originView(""), destinationView(path);
    Side origin(SideKind::Origin, originKey, originView);
    Side destination(SideKind::Destination, destinationKey, destinationView);
    testsupport::RecordingReporting report;
    BenchMemo memo;
    Workspace ws{origin, destination, report, memo};

    // Seconds of each round, in round order; both lists gain one value per round.
    std::vector<double> command, tool;
    const auto runCommand = [&] {
      // Connecting comes before the clock starts and disconnecting after it stops, so neither
      // counts in the command's time.
      browse::connectDestination(ws);  // connected, as the user left it
      const auto start = Clock::now();
      maintenance::optimiseDatabase(ws);
      command.push_back(secondsSince(start));
      // Success needs both no message and this exact status text. Otherwise the exception leaves
      // the loop and no medians are printed.
      if (!report.messages.empty() ||
          report.status != "Optimisation de " + path + " réussie.")
        throw std::runtime_error(
            "optimisation failed: " + report.status +
            (report.messages.empty() ? "" : " / " + report.messages.front()));
      // The file must be free for the other process.
      destination.connection.disconnect();
    };
    const auto runTool = [&] {
      const auto start = Clock::now();
      // The time covers starting two processes, the backup, the restore over the original file and
      // the removal of the backup.
      gbak({"-b", path, copy});
      gbak({"-rep", copy, path});
      fs::remove(copy);
      tool.push_back(secondsSince(start));
    };
    // Alternating which goes first evens out what the page cache and the
    // other load of the machine do to one of them.
    for (int round = 0; round < rounds; ++round) {
      // Even rounds start with the command: of 5 rounds, it goes first in 3 and gbak in 2.
      if (round % 2 == 0) {
        runCommand();
        runTool();
      } else {
        runTool();
        runCommand();
      }
      std::printf("round %d: command %.2f s (%d progress lines), gbak %.2f s\n",
                  round + 1, command.back(), memo.lines, tool.back());
    }
    const double c = median(command), t = median(tool);
    const double cMin = *std::min_element(command.begin(), command.end());
    const double tMin = *std::min_element(tool.begin(), tool.end());
    // Both ratios divide the command by gbak, so below 1 the command is the faster: 10.5 s against
    // 10 s gives 1.050. The two best times may come from different rounds. The size is read again
    // here, after the last round.
    std::printf(
        "file %.1f MB: optimisation %.2f s, gbak -b + gbak -rep %.2f s "
        "(medians of %d), ratio %.3f (target <= 1.1); best of each %.2f s / "
        "%.2f s, ratio %.3f\n",
        fs::file_size(path) / 1e6, c, t, rounds, c / t, cMin, tMin,
        cMin / tMin);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_optimise: %s\n", e.what());
    rc = 1;
  }
  // Reached after success and failure alike. The error_code overload keeps a failed removal from
  // throwing outside the try block or changing the exit code.
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return rc;
}
