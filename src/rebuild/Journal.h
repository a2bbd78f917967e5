#pragma once

// The files of an optimisation that rebuilds a database beside itself, and
// how what an interrupted one left is settled.
//
// Beside the database D, a file F of a folder P, a run keeps:
//   P/F.optimisation/           its folder (workFolderOf), made first;
//   P/F.optimisation/journal    written before anything else and locked for
//                               as long as the run goes on;
//   P/F.optimisation/base.fdb   the new database, restored from the backup;
//   P/<stem>-optimisation-<date and time>.fbk   the backup.
// Each is made with D's owner and permissions while still empty
// (LikeDatabase.h); the folder also keeps out whoever may not use D while
// the engine restores the new file with permissions of its own (0660).
// The journal names D with the file it was when the run began (device and
// inode), the backup, the engine that works on D and, once made, the new
// file with its own identity. The new file takes D's place by one rename,
// after D was shut down for everyone. So whenever a run stopped, what D's
// path holds tells what was done:
//   - the file the run began with: nothing was replaced. D is whole, and
//     brought online again where it was left shut down; the copies go.
//   - the new file: the swap was done; the backup goes.
//   - anything else (D replaced or removed since): nothing is touched, and
//     the files are named to the user.
// What a run that still goes on holds locked is left alone. A folder of that
// name is acted on only when this program made it: a real folder of the
// account that makes the run's files, that no other account may write in,
// holding that account's journal, whose names are those the program gives.
// Anything else is left as it is, and said.

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "database/LocalFile.h"
#include "rebuild/LikeDatabase.h"

namespace rebuild {

// The longest database path the engine's backup records whole: a longer one
// gives a backup that cannot be restored, and a longer backup file name
// upsets the embedded engine.
constexpr std::size_t kEngineNameBytes = 255;

// An optimisation refused before anything was written; what() is the reason
// in French.
class Refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file a plain path names: absolute (relative to the working folder),
// its links resolved where it can be seen.
std::filesystem::path resolvedFile(const std::string& path);

// Refuses a database path longer than the engine's backup takes.
void checkEngineName(const std::string& path);

// The folder beside the database that holds a run's journal and new file.
std::filesystem::path workFolderOf(const std::filesystem::path& database);

// The name of a backup of the database made at `stamp`, the `n`th of that
// second, its stem shortened where the file system or the engine would not
// take the whole name. Refusal when the folder's path leaves no room for
// one.
std::string backupName(const std::filesystem::path& database,
                       const std::string& stamp, int n = 1);

// How the files a run left were settled.
enum class Outcome {
  Nothing,        // nothing was left
  Cleaned,        // the database was as before, the copies are gone
  BroughtOnline,  // the same, and the database was brought online again
  Finished,       // the new database was in place; the backup is gone
  Kept,           // the database changed since: everything stays
  StillDown,      // the database could not be brought online: all stays
};

struct Settlement {
  Outcome outcome = Outcome::Nothing;
  std::string text;  // for the status line; empty for Nothing
};

// The journal of a run, held by the run.
class Journal {
 public:
  // Begins the run's journal for `database` (resolved, a regular file)
  // reached through a server or by the engine of this program, with its
  // folder, its backup (empty) and its new file (empty). What an earlier run
  // left is settled first. Refusal when the run cannot go on safely: another
  // run holds the files, a name too long, files that could not take the
  // database's owner. Other failures: std::system_error, with nothing left.
  Journal(const std::filesystem::path& database, bool throughServer,
          const std::string& stamp);
  ~Journal();  // lets the lock go; the files stay for settle() or a later run
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  const std::filesystem::path& backupFile() const { return backup_; }
  std::filesystem::path rebuiltFile() const;

  // After the restore: the new file takes the database's exact permissions
  // and is written to the disk. False when it cannot take them.
  bool restored();
  // Called before the database is shut down: from then on it may be down.
  void shuttingDown() { mayBeDown_ = true; }
  // The new file takes the database's place. Throws std::system_error when
  // the rename fails.
  void swapIn();
  // The backup is the user's from now on: no settling removes it.
  void keepBackup();
  // Settles the files as a later connection would (the database brought
  // online where needed); the journal stays where that could not be done.
  Settlement settle();
  // Removes the backup, when it is still the file the run made (of the
  // database's owner, not a link); false otherwise.
  bool removeBackup();
  // After a swap: the journal and its folder go (the backup is the
  // caller's).
  void finish();

 private:
  void append(const std::string& line);

  std::filesystem::path database_;
  std::filesystem::path work_;
  std::filesystem::path backup_;
  struct stat attributes_ {};
  database::FileIdentity original_;
  bool throughServer_ = false;
  bool keepBackup_ = false;
  bool mayBeDown_ = false;
  std::optional<database::FileIdentity> rebuilt_;
  Descriptor journal_;
};

// Settles what an interrupted optimisation left beside the database a name
// opens, unless a run still holds it: the text for the status line, empty
// when there was nothing to do.
std::string settleInterrupted(const std::string& databaseName);

}  // namespace rebuild
