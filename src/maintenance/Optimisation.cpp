// "&Optimiser la base": the destination file rebuilt by a backup and a
// restore through the services manager of the engine that opens it.
//
// Wherever this program can write the database's folder, the backup is
// restored into a new file beside the database, which takes the database's
// place by one rename once the restore has succeeded: at every instant the
// database's path holds either the old database or the new one, whole. Where
// only a server reaches the file, the backup is restored over the database,
// and the backup, named by the date and time of the run, stays as its copy.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "browse/Browse.h"
#include "core/FolderEntry.h"
#include "database/Connection.h"
#include "database/Error.h"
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

// The folder for temporary files ($TMPDIR, else /tmp), which must exist.
fs::path temporaryFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  const fs::path folder = tmpdir && *tmpdir ? tmpdir : "/tmp";
  std::error_code error;
  if (!fs::is_directory(folder, error))
    throw OptimisationError(
        "Dossier temporaire introuvable : " + folder.string(),
        std::generic_category().message(fs::exists(folder, error) ? ENOTDIR
                                                                  : ENOENT));
  return folder;
}

// A directory made for one run in the temporary folder, readable by this
// user only: a fixed name in a shared folder could be pre-created by others.
fs::path privateDirectory() {
  std::string pattern = (temporaryFolder() / "importation-XXXXXX").string();
  if (!::mkdtemp(pattern.data()))
    throw OptimisationError(
        "Impossible de créer le dossier temporaire " + pattern,
        std::generic_category().message(errno));
  return pattern;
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
  // database; empty when the restore replaces the database in place.
  fs::path database;
  fs::path restored;
  // Set when this program may delete the backup after a success.
  bool backupIsOurs = false;
  fs::path privateDirectory;  // made for the backup, removed with it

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

  const database::Route route = routeOf(path);
  plan.target.tcp = route != database::Route::Embedded;
  plan.target.server = plan.target.tcp ? kLocalServer : "";
  plan.target.databasePath = path;
  const std::string backupName =
      stemOf(path) + "-optimisation-" + stamp + ".fbk";

  // A relative path or an alias names what the engine finds, not
  // necessarily a file here: only an absolute path is worked on as a file.
  const fs::path file = path;
  std::error_code error;
  const bool isFile = file.is_absolute() && fs::is_regular_file(file, error);
  const fs::path folder = file.parent_path();
  if (isFile && canWrite(folder)) {
    // A run of the same second (one killed just before) has its own files.
    std::string name = stemOf(path) + "-optimisation-" + stamp;
    for (int n = 2; fs::exists(folder / (name + ".fbk"), error) ||
                    fs::exists(folder / (name + ".fdb"), error);
         ++n)
      name = stemOf(path) + "-optimisation-" + stamp + "-" + std::to_string(n);
    plan.target.backupFile = (folder / (name + ".fbk")).string();
    plan.backupIsOurs = true;
    plan.database = file;
    plan.restored = folder / (name + ".fdb");
  } else if (route == database::Route::Embedded) {
    plan.privateDirectory = privateDirectory();
    plan.target.backupFile = (plan.privateDirectory / backupName).string();
    plan.backupIsOurs = true;
  } else if (file.is_absolute()) {
    // The server's folder, which this program may not even see into: the
    // server writes there.
    plan.target.backupFile = (folder / backupName).string();
  } else {
    plan.target.backupFile = backupName;
  }
  return plan;
}

// Removes what a failed backup left of this program's files.
void discardBackup(const Plan& plan) {
  std::error_code ignored;
  if (!plan.privateDirectory.empty())
    fs::remove_all(plan.privateDirectory, ignored);
  else if (plan.backupIsOurs)
    fs::remove(plan.target.backupFile, ignored);
}

// Gives the new file the owner and permissions of the database it replaces,
// as far as this program may.
void takeOverAttributes(const fs::path& from, const fs::path& to) {
  struct stat info {};
  if (::stat(from.c_str(), &info) != 0) return;
  if (::chown(to.c_str(), info.st_uid, info.st_gid) != 0) {
    // Only the owner changes hands when this user may not give it away.
  }
  ::chmod(to.c_str(), info.st_mode & 07777);
}

// The restored file takes the database's place, provided no connection
// holds the database: shut down for everyone, it cannot be attached to
// between that check and the rename. Nothing else happens in between: a
// kill there leaves the old database whole, but shut down.
void replaceDatabase(const Plan& plan) {
  database::ServiceTarget original = plan.target;
  original.databasePath = plan.database.string();
  takeOverAttributes(plan.database, plan.restored);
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
void restore(const Plan& plan, const database::ProgressLine& onLine) {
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

// JvUIBBackupVerbose / JvUIBRestoreVerbose: one progress line to the memo,
// then let the window repaint.
void progressLine(Workspace& ws, const std::string& line) {
  ws.memo.appendLine(displayable(line));
  ws.report.processPendingMessages();
}

}  // namespace

void MenuItemOptimiseBaseClick(Workspace& ws) {
  Side& side = ws.destination;
  if (!side.connection.isConnected()) {
    ws.report.messageBox(
        "Opération interdite\r\nBase de destination non définie");
    return;
  }
  Hourglass hourglass(ws.report);
  const std::string connectedName = side.connection.databaseName();
  side.connection.disconnect();
  BusyLock busy(ws.report);
  ShownMemo memo(ws.memo);
  // The edit's text, not the open connection: a path edited since
  // connecting is the one optimised.
  const std::string path = side.view.fileName();
  ws.report.statusLine("Optimisation de " + path + " en cours.");
  ws.report.processPendingMessages();
  const database::ProgressLine onLine = [&ws](const std::string& line) {
    progressLine(ws, line);
  };

  // Backup. Its failure leaves the database untouched.
  Plan plan;
  try {
    plan = planFor(path);
    database::runBackup(plan.target, onLine);
  } catch (const std::exception& error) {
    discardBackup(plan);
    ws.report.messageBox(dynamic_cast<const OptimisationError*>(&error)
                             ? std::string(error.what())
                             : "La sauvegarde a échoué.\r\n" +
                                   displayable(error.what()));
    memo.hide();
    browse::ButtonBaseCibleClick(ws);
    busy.release();
    ws.report.statusLine("Sauvegarde avortée.");
    ws.report.processPendingMessages();
    hourglass.release();
    return;
  }

  // Restore. The backup may now be the only whole copy of the database: a
  // failed restore keeps it and says where.
  try {
    restore(plan, onLine);
  } catch (const std::exception& error) {
    hourglass.release();
    std::string message =
        dynamic_cast<const OptimisationError*>(&error)
            ? std::string(error.what())
            : "La restauration a échoué.\r\n" + displayable(error.what());
    if (!plan.database.empty()) message += "\r\nLa base n'a pas été modifiée.";
    message += "\r\nLa sauvegarde est conservée " + plan.backupPlace();
    ws.report.messageBox(message);
    ws.report.statusLine("Restauration avortée.");
    ws.report.processPendingMessages();
    browse::ButtonBaseCibleClick(ws);
    memo.hide();
    busy.release();
    // The reconnection said "connected": the failure is what stays shown.
    ws.report.statusLine("Restauration avortée.");
    ws.report.processPendingMessages();
    return;
  }

  // The backup is no longer needed where it is ours; a server's is left
  // where the server put it.
  if (plan.backupIsOurs) {
    std::error_code error;
    const fs::path backup = plan.target.backupFile;
    const bool removed = fs::remove(backup, error);
    if (!removed || error) {
      hourglass.release();
      ws.report.messageBox("Suppression " + backup.string() + " impossible");
    } else if (!plan.privateDirectory.empty() &&
               (!fs::remove(plan.privateDirectory, error) || error)) {
      hourglass.release();
      ws.report.messageBox("Suppression " + plan.privateDirectory.string() +
                           " impossible");
    }
  }

  // The stored file size is stale after the rebuild. Cleared on the
  // database that was connected, under the name it had.
  side.connection.setDatabaseName(connectedName);
  side.connection.connect();
  {
    database::Query work(side.connection);
    work.setText("update t_version_base set octets_fichier=null");
    try {
      work.execute();
    } catch (const std::exception&) {
      // A database without the column keeps working; the failure has
      // already rolled the transaction back.
    }
    work.close();
  }
  side.connection.commit();
  side.connection.disconnect();

  memo.hide();
  browse::ButtonBaseCibleClick(ws);
  busy.release();
  ws.report.statusLine("Optimisation de " + path + " réussie.");
  ws.report.processPendingMessages();
  hourglass.release();
}

}  // namespace maintenance
