// "&Optimiser la base": the destination file rebuilt by a backup and a
// restore through the services manager of the engine that opens it.
//
// Wherever this program can write the database's folder, the backup is
// restored into a new file beside the database, which takes the database's
// place by one rename once the restore has succeeded: at every instant the
// database's path holds either the old database or the new one, whole. A
// journal beside them (rebuild/Journal.h) lets the next connection finish or
// undo a run stopped at any moment, the database shut down for the swap
// included. Where only a server reaches the file, the server restores the
// backup over the database, and the backup, named by the date and time of
// the run, stays as its copy. The engine inside this program never restores
// over the database: killed meanwhile, it would leave nothing whole at the
// database's path, so where it cannot put a file beside the database the
// optimisation is refused.

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "browse/Browse.h"
#include "core/AbandonSteps.h"
#include "core/ErrorText.h"
#include "database/Connection.h"
#include "database/Error.h"
#include "database/LocalFile.h"
#include "database/Query.h"
#include "database/Service.h"
#include "import/copy/RunProgress.h"
#include "maintenance/CommandFrame.h"
#include "maintenance/Maintenance.h"
#include "rebuild/Journal.h"

namespace maintenance {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kServerPathLength = 200;  // characters
constexpr const char* kLocalServer = "localhost";

// A failure of the optimisation told in French, the system's own text on a
// line of its own.
class OptimisationError : public std::runtime_error {
 public:
  OptimisationError(const std::string& what, const std::string& detail)
      : std::runtime_error(detail.empty() ? what : what + "\r\n" + detail) {}
};

// The optimisation cannot be done without risk to the database: refused
// before anything is written. what() is the folder the engine of this
// program would have to write.
class FolderNotWritable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The progress memo shown while the optimisation runs; hidden again when an
// error the command does not catch ends it.
class ShownMemo {
 public:
  explicit ShownMemo(ProgressMemo& memo) : memo_(memo) {
    memo_.clear();
    memo_.setVisible(true);
  }
  ~ShownMemo() {
    if (shown_) memo_.setVisible(false);
  }
  void hide() {
    if (shown_) memo_.setVisible(false);
    shown_ = false;
  }
  ShownMemo(const ShownMemo&) = delete;
  ShownMemo& operator=(const ShownMemo&) = delete;

 private:
  ProgressMemo& memo_;
  bool shown_ = true;
};

// The tables of a database that hold rows (not views, not the engine's
// own), read where it is connected; 0 when it cannot be read.
std::int64_t tablesOf(database::Connection& connection) {
  try {
    database::Query query(connection);
    query.setText(
        "select count(*) from RDB$RELATIONS where "
        "coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$VIEW_BLR is null");
    query.open();
    const std::int64_t tables = query.eof() ? 0 : query.field(0).asInt64();
    query.close();
    return tables;
  } catch (const std::exception&) {
    return 0;
  }
}

// The progress bar of an optimisation, from the server's own progress
// lines. The backup writes the tables' data one table after another: it is
// counted by tables, against the tables the database had when the command
// began. Its lines tell the rows of each table and its indexes, so the
// restore is counted exactly: its rows, then each index it builds, weighed
// by the rows per index. The backup is the smaller part of the work.
class ServiceProgress {
 public:
  ServiceProgress(ReportingMeans& report, std::int64_t tables)
      : bar_(report), tables_(tables) {
    bar_.start(kWhole);
  }

  void backupLine(const std::string& line) {
    const std::string_view text = content(line);
    if (const auto rows = countBefore(text, " records written")) {
      ++tablesWritten_;
      rowsWritten_ += *rows;
      if (tables_ > 0)
        show(kBackupShare * std::min(tablesWritten_, tables_) / tables_);
    } else if (startsWith(text, "writing index ")) {
      ++indexes_;
    } else if (startsWith(text, "closing file, committing, and finishing")) {
      show(kBackupShare);
    }
  }

  void restoreLine(const std::string& line) {
    const std::string_view text = content(line);
    if (const auto rows = countBefore(text, " records restored"))
      rowsRestored_ += *rows;
    else if (startsWith(text, "activating and creating deferred index "))
      ++indexesBuilt_;
    else
      return;
    // All the rows weigh as much as all the index builds.
    const double rows =
        static_cast<double>(std::max<std::int64_t>(1, rowsWritten_));
    const double perIndex =
        indexes_ > 0 ? rows / static_cast<double>(indexes_) : 0;
    const double done =
        static_cast<double>(std::min(rowsRestored_, rowsWritten_)) +
        perIndex * static_cast<double>(std::min(indexesBuilt_, indexes_));
    const double whole = rows + perIndex * static_cast<double>(indexes_);
    show(kBackupShare +
         static_cast<std::int64_t>((kWhole - kBackupShare) * done / whole));
  }

  void complete() { bar_.complete(); }
  void hide() { bar_.hide(); }

 private:
  static constexpr std::int64_t kWhole = 10000;
  static constexpr std::int64_t kBackupShare = 3500;

  // A line without the "gbak:" that starts it and the blanks around it.
  static std::string_view content(std::string_view line) {
    if (startsWith(line, "gbak:")) line.remove_prefix(5);
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = line.find_last_not_of(" \t\r\n");
    return line.substr(first, last - first + 1);
  }
  static bool startsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
  }
  // The number that starts a line ending with `end` ("15 records written").
  static std::optional<std::int64_t> countBefore(std::string_view text,
                                                 std::string_view end) {
    if (text.size() <= end.size() ||
        text.substr(text.size() - end.size()) != end)
      return std::nullopt;
    const std::string_view number = text.substr(0, text.size() - end.size());
    if (number.empty() || number.size() > 18 ||
        number.find_first_not_of("0123456789") != std::string_view::npos)
      return std::nullopt;
    return std::stoll(std::string(number));
  }
  void show(std::int64_t done) { bar_.reached(done); }

  importing::RunProgress bar_;
  const std::int64_t tables_;
  std::int64_t tablesWritten_ = 0;
  std::int64_t rowsWritten_ = 0;
  std::int64_t indexes_ = 0;
  std::int64_t rowsRestored_ = 0;
  std::int64_t indexesBuilt_ = 0;
};

// The date and time of the run, which no earlier run's files can carry.
std::string runStamp() {
  const std::time_t now =
      std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// Whether this program may create, rename and delete files in a folder.
bool canWrite(const fs::path& folder) {
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// How the database of the edit's text is reached, asked of the engine by
// opening it: a plain path goes through the local server when one takes it.
database::Route routeOf(const std::string& path) {
  database::Connection probe;
  probe.setDatabaseName(path);
  probe.connect();
  const database::Route route = probe.route();
  probe.disconnect();
  return route;
}

// Where one optimisation puts its files and how it restores.
struct Plan {
  database::ServiceTarget target;  // the backup, and the restore over it
  // Set when the restore goes into a new file that then replaces the
  // database, with the backup this program deletes after a success; empty
  // when a server restores over the database.
  std::unique_ptr<rebuild::Journal> journal;
  fs::path database;

  // How messages name the backup.
  std::string backupPlace() const {
    if (target.tcp && !journal)
      return "sur le serveur " + target.server + " : " + target.backupFile;
    return "dans " + target.backupFile;
  }
};

Plan planFor(const std::string& path) {
  Plan plan;
  const std::string stamp = runStamp();
  const std::size_t colon = path.find(':');
  // c, the position of the first colon counting from 1 (0 when none).
  const std::size_t c = colon == std::string::npos
                            ? 0
                            : characterCount(path.substr(0, colon)) + 1;
  if (c >= 3) {
    // Only the server reaches the file: its own names, a bare backup name
    // in its working folder, left there.
    plan.target.tcp = true;
    plan.target.server = path.substr(0, colon);
    plan.target.databasePath = std::string(firstCharacters(
        std::string_view(path).substr(colon + 1), kServerPathLength));
    // A backup that could not be restored would cost the database: the
    // restore replaces it.
    rebuild::checkEngineName(plan.target.databasePath);
    plan.target.backupFile = "optimisation-" + stamp + ".fbk";
    return plan;
  }

  // A path the client library must not see is refused before anything
  // looks at the file.
  database::checkPlainPath(path);
  const fs::path file = rebuild::resolvedFile(path);
  const database::Route route = routeOf(file.string());
  plan.target.tcp = route != database::Route::Embedded;
  plan.target.server = plan.target.tcp ? kLocalServer : "";
  plan.target.databasePath = file.string();

  // The engine's backup records the database's path.
  rebuild::checkEngineName(file.string());
  std::error_code error;
  const fs::path folder = file.parent_path();
  if (fs::is_regular_file(file, error) && canWrite(folder)) {
    plan.journal =
        std::make_unique<rebuild::Journal>(file, plan.target.tcp, stamp);
    plan.target.backupFile = plan.journal->backupFile().string();
    plan.database = file;
  } else if (route == database::Route::Embedded) {
    throw FolderNotWritable(folder.string());
  } else {
    // The server's folder, which this program may not even see into: the
    // server writes there.
    plan.target.backupFile =
        (folder / rebuild::backupName(file, stamp)).string();
  }
  return plan;
}

// The restored file takes the database's place, provided no connection
// holds the database: shut down for everyone, it cannot be attached to
// between that check and the rename. Nothing else happens in between: a
// kill there leaves the old database whole, but shut down, and the journal
// lets the next connection bring it online.
void replaceDatabase(const Plan& plan) {
  rebuild::Journal& journal = *plan.journal;
  database::ServiceTarget original = plan.target;
  original.databasePath = plan.database.string();
  if (!journal.restored())
    throw OptimisationError(
        "Le fichier reconstruit ne peut pas recevoir le propriétaire et les "
        "droits de la base : il ne l'a pas remplacée.",
        "");
  try {
    journal.shuttingDown();
    database::shutDown(original);
  } catch (const std::exception& error) {
    throw OptimisationError(
        "La base est ouverte par une autre connexion : elle n'a pas été "
        "remplacée.",
        displayable(error.what()));
  }
  try {
    journal.swapIn();
  } catch (const std::system_error& renamed) {
    try {
      database::bringOnline(original);
    } catch (...) {
      // Reported below with the rename's own cause; the journal stays for
      // the next connection.
    }
    throw OptimisationError("Impossible de remplacer " +
                                plan.database.string() + " par " +
                                journal.rebuiltFile().string(),
                            renamed.code().message());
  }
}

// Restores into the new file and puts it in place, or over the database.
void restoreBackup(const Plan& plan, const database::ProgressLine& onLine) {
  if (!plan.journal) {
    database::runRestore(plan.target, onLine);
    return;
  }
  database::ServiceTarget into = plan.target;
  into.databasePath = plan.journal->rebuiltFile().string();
  database::runRestore(into, onLine);
  replaceDatabase(plan);
}

// Whether the run's files were settled leaving the database as it was
// before the run, online.
bool isAsBefore(const rebuild::Settlement& settled) {
  return settled.outcome == rebuild::Outcome::Cleaned ||
         settled.outcome == rebuild::Outcome::BroughtOnline;
}

// A failure the command tells: its own French text, or the system's below
// the step that failed.
std::string failureText(const std::exception& error, const char* step) {
  if (dynamic_cast<const OptimisationError*>(&error)) return error.what();
  return std::string(step) + "\r\n" + displayable(explainedText(error));
}

// The destination disconnected (its transaction ends with commit); the name
// it had.
std::string disconnected(database::Connection& destination) {
  std::string name = destination.databaseName();
  destination.disconnect();
  return name;
}

// One run of the command, step by step; each step that can fail ends the
// run itself and says so.
class Optimisation {
 public:
  explicit Optimisation(Workspace& ws)
      : ws_(ws),
        hourglass_(ws.report),
        // The bar's whole, while the destination is still connected.
        tables_(tablesOf(ws.destination.connection)),
        connectedName_(disconnected(ws.destination.connection)),
        busy_(ws.report),
        memo_(ws.memo),
        // The edit's text, not the open connection: a path edited since
        // connecting is the one optimised.
        path_(ws.destination.view.fileName()),
        onLine_([this](const std::string& line) { progressLine(line); }) {
    status("Optimisation de " + path_ + " en cours.");
    progress_.emplace(ws.report, tables_);
  }

  // Where the files go and which engine does the work. False when the
  // optimisation is refused or cannot start.
  bool plan() {
    try {
      plan_ = planFor(path_);
      return true;
    } catch (const FolderNotWritable& folder) {
      endBeforeRestore(
          std::string("Optimisation impossible\r\nLe dossier de la base ne "
                      "peut pas être écrit :\r\n") +
              folder.what(),
          "Optimisation abandonnée.");
    } catch (const rebuild::Refusal& refusal) {
      endBeforeRestore(
          std::string("Optimisation impossible\r\n") + refusal.what(),
          "Optimisation abandonnée.");
    } catch (const std::exception& error) {
      endBeforeRestore(failureText(error, "La sauvegarde a échoué."),
                       "Sauvegarde avortée.");
    }
    return false;
  }

  // The backup. Its failure leaves the database untouched.
  bool backUp() {
    onSignal_.emplace([this] { abandonedBySignal(); });
    try {
      database::runBackup(plan_.target, onLine_);
      return true;
    } catch (const std::exception& error) {
      // The database was not touched: nothing of the run is worth keeping.
      if (plan_.journal) plan_.journal->settle();
      endBeforeRestore(failureText(error, "La sauvegarde a échoué."),
                       "Sauvegarde avortée.");
    }
    return false;
  }

  // The restore. The backup may now be the only whole copy of the database:
  // a failed restore keeps it and says where.
  bool restore() {
    restoring_ = true;
    try {
      restoreBackup(plan_, onLine_);
      return true;
    } catch (const std::exception& error) {
      hourglass_.release();
      progress_->hide();
      std::string message = failureText(error, "La restauration a échoué.");
      if (plan_.journal) {
        // Settled before anything reconnects: the new file goes, and the
        // database is online again where the swap had shut it down.
        plan_.journal->keepBackup();
        const rebuild::Settlement settled = plan_.journal->settle();
        message += isAsBefore(settled) ? "\r\nLa base n'a pas été modifiée."
                                       : "\r\n" + settled.text;
      }
      message += "\r\nLa sauvegarde est conservée " + plan_.backupPlace();
      ws_.report.messageBox(message);
      status("Restauration avortée.");
      browse::connectDestination(ws_);
      memo_.hide();
      busy_.release();
      // The reconnection said "connected": the failure is what stays shown.
      status("Restauration avortée.");
    }
    return false;
  }

  // The backup is no longer needed where it is ours; a server's is left
  // where the server put it.
  void removeBackup() {
    onSignal_.reset();
    if (!plan_.journal) return;
    const fs::path backup = plan_.target.backupFile;
    if (!plan_.journal->removeBackup()) {
      hourglass_.release();
      ws_.report.messageBox("Suppression " + backup.string() + " impossible");
    }
    plan_.journal->finish();
  }

  // The stored file size is stale after the rebuild. Cleared on the
  // database that was connected, under the name it had.
  void clearStoredSize() {
    database::Connection& destination = ws_.destination.connection;
    destination.setDatabaseName(connectedName_);
    destination.connect();
    {
      database::Query work(destination);
      work.setText("update t_version_base set octets_fichier=null");
      try {
        work.execute();
      } catch (const std::exception&) {
        // A database without the column keeps working; the failure has
        // already rolled the transaction back.
      }
      work.close();
    }
    destination.commit();
    destination.disconnect();
  }

  void succeed() {
    progress_->complete();
    memo_.hide();
    progress_->hide();
    browse::connectDestination(ws_);
    busy_.release();
    status("Optimisation de " + path_ + " réussie.");
    hourglass_.release();
  }

 private:
  // JvUIBBackupVerbose / JvUIBRestoreVerbose: one progress line to the
  // memo, then let the window repaint.
  void progressLine(const std::string& line) {
    ws_.memo.appendLine(displayable(line));
    if (restoring_)
      progress_->restoreLine(line);
    else
      progress_->backupLine(line);
    ws_.report.processPendingMessages();
  }

  void status(const std::string& text) {
    ws_.report.statusLine(text);
    ws_.report.processPendingMessages();
  }

  // A failure before the restore: the database is as it was.
  void endBeforeRestore(const std::string& message, const char* statusText) {
    progress_->hide();
    ws_.report.messageBox(message);
    memo_.hide();
    browse::connectDestination(ws_);
    busy_.release();
    status(statusText);
    hourglass_.release();
  }

  // A termination signal abandons the command. Beside the database, the
  // run's files are settled as the next connection would settle them: the
  // database as it was, online, and nothing of the run left. Where a server
  // restores over the database, a whole backup stays, and the status line
  // names it.
  void abandonedBySignal() {
    if (plan_.journal) {
      const rebuild::Settlement settled = plan_.journal->settle();
      ws_.report.statusLine(isAsBefore(settled) ? "Optimisation abandonnée."
                                                : settled.text);
    } else if (!restoring_) {
      ws_.report.statusLine("Optimisation abandonnée.");
    } else {
      ws_.report.statusLine(
          "Optimisation abandonnée. La sauvegarde est conservée " +
          plan_.backupPlace());
    }
  }

  Workspace& ws_;
  Hourglass hourglass_;
  const std::int64_t tables_;
  const std::string connectedName_;
  BusyLock busy_;
  ShownMemo memo_;
  const std::string path_;
  const database::ProgressLine onLine_;
  Plan plan_;
  bool restoring_ = false;
  std::optional<AbandonStep> onSignal_;
  std::optional<ServiceProgress> progress_;
};

}  // namespace

void optimiseDatabase(Workspace& ws) {
  if (!ws.destination.connection.isConnected()) {
    ws.report.messageBox(
        "Opération interdite\r\nBase de destination non définie");
    return;
  }
  Optimisation run(ws);
  if (!run.plan() || !run.backUp() || !run.restore()) return;
  run.removeBackup();
  run.clearStoredSize();
  run.succeed();
}

}  // namespace maintenance
