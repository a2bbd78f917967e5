// "&Optimiser la base": the destination file rebuilt by a backup and a
// restore through the services manager of the engine that opens it.
//
// Wherever this program can write the database's folder, the backup is
// restored into a new file beside the database, which takes the database's
// place by one rename once the restore has succeeded: at every instant the
// database's path holds either the old database or the new one, whole. Where
// only a server reaches the file, the server restores the backup over the
// database, and the backup, named by the date and time of the run, stays as
// its copy. The engine inside this program never restores over the database:
// killed meanwhile, it would leave nothing whole at the database's path, so
// where it cannot put a file beside the database the optimisation is refused.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <exception>
#include <filesystem>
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
#include "maintenance/CommandFrame.h"
#include "maintenance/Maintenance.h"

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

// The name of a database file without its folder and extension, as the
// server writes it (either separator).
std::string stemOf(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  std::string_view name =
      slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return name.empty() ? "base" : std::string(name);
}

// Whether this program may create, rename and delete files in a folder.
bool canWrite(const fs::path& folder) {
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// The file a plain path names: absolute (a relative path names a file of the
// program's working folder), and where the file can be seen, with its links
// resolved, so that the new file is made beside the database itself.
fs::path resolvedFile(const std::string& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) return path;
  const fs::path real = fs::canonical(absolute, error);
  return error ? absolute : real;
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
  // database; empty when a server restores over the database.
  fs::path database;
  fs::path restored;
  // Set when this program may delete the backup after a success.
  bool backupIsOurs = false;

  // How messages name the backup.
  std::string backupPlace() const {
    if (target.tcp && database.empty() && !backupIsOurs)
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
    plan.target.backupFile = "optimisation-" + stamp + ".fbk";
    return plan;
  }

  // A path the client library must not see is refused before anything
  // looks at the file.
  database::checkPlainPath(path);
  const fs::path file = resolvedFile(path);
  const database::Route route = routeOf(file.string());
  plan.target.tcp = route != database::Route::Embedded;
  plan.target.server = plan.target.tcp ? kLocalServer : "";
  plan.target.databasePath = file.string();

  std::error_code error;
  const fs::path folder = file.parent_path();
  const std::string stem = stemOf(file.string());
  if (fs::is_regular_file(file, error) && canWrite(folder)) {
    // A run of the same second (one killed just before) has its own files.
    std::string name = stem + "-optimisation-" + stamp;
    for (int n = 2; fs::exists(folder / (name + ".fbk"), error) ||
                    fs::exists(folder / (name + ".fdb"), error);
         ++n)
      name = stem + "-optimisation-" + stamp + "-" + std::to_string(n);
    plan.target.backupFile = (folder / (name + ".fbk")).string();
    plan.backupIsOurs = true;
    plan.database = file;
    plan.restored = folder / (name + ".fdb");
  } else if (route == database::Route::Embedded) {
    throw FolderNotWritable(folder.string());
  } else {
    // The server's folder, which this program may not even see into: the
    // server writes there.
    plan.target.backupFile =
        (folder / (stem + "-optimisation-" + stamp + ".fbk")).string();
  }
  return plan;
}

// Removes what a backup that did not end left of this program's files.
void discardBackup(const Plan& plan) {
  std::error_code ignored;
  if (plan.backupIsOurs) fs::remove(plan.target.backupFile, ignored);
}

// Gives the new file the owner, group and permissions of the database it
// replaces. False when this program may not: the database is then not
// replaced, so that nobody gains or loses access to it.
bool takeOverAttributes(const fs::path& from, const fs::path& to) {
  struct stat database {};
  if (::stat(from.c_str(), &database) != 0) return false;
  if (::chown(to.c_str(), database.st_uid, database.st_gid) != 0 &&
      ::chown(to.c_str(), static_cast<uid_t>(-1), database.st_gid) != 0) {
    // Checked below with the permissions.
  }
  ::chmod(to.c_str(), database.st_mode & 07777);
  struct stat made {};
  return ::stat(to.c_str(), &made) == 0 && made.st_uid == database.st_uid &&
         made.st_gid == database.st_gid &&
         (made.st_mode & 07777) == (database.st_mode & 07777);
}

// The restored file takes the database's place, provided no connection
// holds the database: shut down for everyone, it cannot be attached to
// between that check and the rename. Nothing else happens in between: a
// kill there leaves the old database whole, but shut down.
void replaceDatabase(const Plan& plan) {
  database::ServiceTarget original = plan.target;
  original.databasePath = plan.database.string();
  if (!takeOverAttributes(plan.database, plan.restored))
    throw OptimisationError(
        "Le fichier reconstruit ne peut pas recevoir le propriétaire et les "
        "droits de la base : il ne l'a pas remplacée.",
        "");
  try {
    database::shutDown(original);
  } catch (const std::exception& error) {
    throw OptimisationError(
        "La base est ouverte par une autre connexion : elle n'a pas été "
        "remplacée.",
        displayable(error.what()));
  }
  std::error_code renamed;
  fs::rename(plan.restored, plan.database, renamed);
  if (renamed) {
    try {
      database::bringOnline(original);
    } catch (...) {
      // Reported below with the rename's own cause.
    }
    throw OptimisationError("Impossible de remplacer " +
                                plan.database.string() + " par " +
                                plan.restored.string(),
                            renamed.message());
  }
}

// Restores into the new file and puts it in place, or over the database.
void restoreBackup(const Plan& plan, const database::ProgressLine& onLine) {
  if (plan.database.empty()) {
    database::runRestore(plan.target, onLine);
    return;
  }
  database::ServiceTarget into = plan.target;
  into.databasePath = plan.restored.string();
  try {
    database::runRestore(into, onLine);
    replaceDatabase(plan);
  } catch (...) {
    std::error_code ignored;
    fs::remove(plan.restored, ignored);
    throw;
  }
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
        connectedName_(disconnected(ws.destination.connection)),
        busy_(ws.report),
        memo_(ws.memo),
        // The edit's text, not the open connection: a path edited since
        // connecting is the one optimised.
        path_(ws.destination.view.fileName()),
        onLine_([this](const std::string& line) { progressLine(line); }) {
    status("Optimisation de " + path_ + " en cours.");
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
      discardBackup(plan_);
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
      std::string message = failureText(error, "La restauration a échoué.");
      if (!plan_.database.empty())
        message += "\r\nLa base n'a pas été modifiée.";
      message += "\r\nLa sauvegarde est conservée " + plan_.backupPlace();
      ws_.report.messageBox(message);
      status("Restauration avortée.");
      browse::ButtonBaseCibleClick(ws_);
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
    if (!plan_.backupIsOurs) return;
    std::error_code error;
    const fs::path backup = plan_.target.backupFile;
    if (!fs::remove(backup, error) || error) {
      hourglass_.release();
      ws_.report.messageBox("Suppression " + backup.string() + " impossible");
    }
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
    memo_.hide();
    browse::ButtonBaseCibleClick(ws_);
    busy_.release();
    status("Optimisation de " + path_ + " réussie.");
    hourglass_.release();
  }

 private:
  // JvUIBBackupVerbose / JvUIBRestoreVerbose: one progress line to the
  // memo, then let the window repaint.
  void progressLine(const std::string& line) {
    ws_.memo.appendLine(displayable(line));
    ws_.report.processPendingMessages();
  }

  void status(const std::string& text) {
    ws_.report.statusLine(text);
    ws_.report.processPendingMessages();
  }

  // A failure before the restore: the database is as it was.
  void endBeforeRestore(const std::string& message, const char* statusText) {
    ws_.report.messageBox(message);
    memo_.hide();
    browse::ButtonBaseCibleClick(ws_);
    busy_.release();
    status(statusText);
    hourglass_.release();
  }

  // A termination signal abandons the command: no half-made file of this
  // program's stays; a whole backup does, and the status line names it.
  void abandonedBySignal() {
    std::error_code ignored;
    if (!plan_.restored.empty()) fs::remove(plan_.restored, ignored);
    if (!restoring_) {
      discardBackup(plan_);
      ws_.report.statusLine("Optimisation abandonnée.");
    } else {
      ws_.report.statusLine(
          "Optimisation abandonnée. La sauvegarde est conservée " +
          plan_.backupPlace());
    }
  }

  Workspace& ws_;
  Hourglass hourglass_;
  const std::string connectedName_;
  BusyLock busy_;
  ShownMemo memo_;
  const std::string path_;
  const database::ProgressLine onLine_;
  Plan plan_;
  bool restoring_ = false;
  std::optional<AbandonStep> onSignal_;
};

}  // namespace

void MenuItemOptimiseBaseClick(Workspace& ws) {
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
