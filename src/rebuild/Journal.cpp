#include "rebuild/Journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "database/Connection.h"
#include "database/Error.h"
#include "database/Service.h"
#include "database/Text.h"

namespace rebuild {
namespace {

namespace fs = std::filesystem;
using database::FileIdentity;

constexpr std::string_view kWorkSuffix = ".optimisation";
constexpr const char* kJournalName = "journal";
constexpr const char* kRebuiltName = "base.fdb";
constexpr const char* kFirstLine = "optimisation";
constexpr const char* kLocalServer = "localhost";

constexpr const char* kPathTooLong =
    "Le chemin de la base est trop long (plus de 255 octets) : le moteur "
    "Firebird n'en ferait pas une sauvegarde restaurable.";
constexpr const char* kFolderTooLong =
    "Le chemin du dossier de la base est trop long pour y nommer une "
    "sauvegarde (255 octets au plus).";
constexpr const char* kOwnerNotGiven =
    "Les fichiers de l'optimisation ne pourraient pas recevoir le "
    "propriétaire et le groupe de la base.";
constexpr const char* kAnotherRun =
    "Une autre optimisation de cette base est en cours, ou en a laissé les "
    "fichiers :";
constexpr const char* kForeignFolder =
    "Dossier d'optimisation étranger à côté de la base, laissé tel quel : ";

// What a journal says: its lines are "optimisation", then "base DEV INO
// NAME", "sauvegarde NAME", "moteur serveur|integre", then, appended as the
// run goes, "reconstruite DEV INO" (the last one counts) and "conserver".
// Names are escaped so that each stays on its line.
struct Entries {
  std::string database;  // the file name, in the database's folder
  FileIdentity original;
  std::string backup;  // a file name, in the database's folder
  bool throughServer = false;
  // Unset while the journal has no "reconstruite" line; settleFiles then cannot conclude that a
  // swap took place.
  std::optional<FileIdentity> rebuilt;
  bool keepBackup = false;
};

// The percent sign is escaped too, which keeps the coding reversible: a name that really contains
// "a%0Ab" is written "a%250Ab" and comes back as "a%0Ab", not as a line break.
std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '%')
      out += "%25";
    else if (c == '\n')
      out += "%0A";
    else
      out += c;
  }
  return out;
}

// Works in a single pass, so a percent sign it has just produced is not read again as the start of
// another escape. A percent sign followed by anything else is kept as it stands.
std::string unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 3) == "%25") {
      out += '%';
      i += 2;
    } else if (text.substr(i, 3) == "%0A") {
      out += '\n';
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Device and inode follow the file itself through a rename, which is why the journal relies on
// them and not on names.
std::string identityText(const FileIdentity& id) {
  return std::to_string(id.device) + " " + std::to_string(id.inode);
}

// For a database clients.fdb this gives "optimisation", "base 2049 131 clients.fdb", "sauvegarde"
// with the backup's name, and "moteur serveur" or "moteur integre", one per line. parse must
// change along with it.
std::string header(const Entries& entries) {
  return std::string(kFirstLine) + "\nbase " + identityText(entries.original) +
         " " + escaped(entries.database) + "\nsauvegarde " +
         escaped(entries.backup) + "\nmoteur " +
         (entries.throughServer ? "serveur" : "integre") + "\n";
}

// Gives nothing for a journal with a wrong first line, an unknown word, an unreadable identity or
// a missing header entry; settleInterrupted then keeps the files instead of deciding on half the
// facts.
std::optional<Entries> parse(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != kFirstLine) return std::nullopt;
  Entries entries;
  bool database = false, backup = false, engine = false;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string word;
    fields >> word;
    if (word == "base" || word == "reconstruite") {
      FileIdentity id;
      if (!(fields >> id.device >> id.inode)) return std::nullopt;
      if (word == "reconstruite") {
        entries.rebuilt = id;
        continue;
      }
      entries.original = id;
      // Takes exactly the one separating space, so a name that itself begins with a space, or
      // contains some, is read back whole.
      if (fields.get() != ' ') return std::nullopt;
      std::string name;
      std::getline(fields, name);
      entries.database = unescaped(name);
      database = true;
    } else if (word == "sauvegarde") {
      // The name is cut from the line itself to keep its spaces. "sauvegarde" has 10 letters, so
      // the name starts at index 11 and a line of 11 characters or fewer has none.
      if (line.size() <= word.size() + 1) return std::nullopt;
      entries.backup = unescaped(line.substr(word.size() + 1));
      backup = !entries.backup.empty();
    } else if (word == "moteur") {
      fields >> word;
      entries.throughServer = word == "serveur";
      engine = true;
    } else if (word == "conserver") {
      entries.keepBackup = true;
    } else if (!word.empty()) {
      return std::nullopt;
    }
  }
  // "reconstruite" and "conserver" are not required, since a run may stop before it appends them.
  if (!database || !backup || !engine) return std::nullopt;
  return entries;
}

// Asks the open descriptor, so the answer concerns that very file even if its path has since been
// given to another.
std::optional<FileIdentity> identityOf(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

// The unsigned product wraps at 32 bits, and the cast makes bytes above 127 count alike whether
// char is signed or not. The result is part of work folder names on disk: changing it would hide
// the interrupted runs of databases with long names.
std::uint32_t hashOf(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

// The account whose files an optimisation beside `database` makes (its
// owner, whose owner and group each file takes), when this program may act
// on them: it runs as that account, or as root. A database that is gone
// leaves only this account's own.
std::optional<uid_t> trustedOwner(const fs::path& database) {
  struct stat info {};
  const uid_t self = ::geteuid();
  if (::stat(database.c_str(), &info) != 0) return self;
  if (self == 0 || self == info.st_uid) return info.st_uid;
  return std::nullopt;
}

// Removes a file of the run only when it is one: a regular file, not a
// link, of the account that makes the run's files.
void removeOwn(const fs::path& path, uid_t owner) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
      info.st_uid == owner)
    ::unlink(path.c_str());
}

// Whether a name read from a journal is one this program gives a backup of
// `database` (backupName()): a bare file name, in the database's folder.
bool isBackupName(const fs::path& database, const std::string& name) {
  if (name.empty() || name == "." || name == ".." ||
      name.find('/') != std::string::npos)
    return false;
  static const std::regex form(
      "(?:(.*)-)?optimisation-[0-9]{8}-[0-9]{6}(?:-[0-9]+)?\\.fbk");
  std::smatch parts;
  if (!std::regex_match(name, parts, form)) return false;
  // The stem, shortened where the name would be too long.
  return database.stem().string().rfind(parts[1].str(), 0) == 0;
}

// Whether the optimisation folder beside a database, its journal open as
// `journal`, is one this program made and may act on: a real folder, not a
// link, that no other account may write in, holding a journal of its own;
// both of the account that makes the run's files.
bool isOwnFolder(const fs::path& work, int journal, uid_t owner) {
  struct stat folder {
  }, file{};
  return ::lstat(work.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
         folder.st_uid == owner &&
         (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
         ::fstat(journal, &file) == 0 && S_ISREG(file.st_mode) &&
         file.st_uid == owner;
}

// Does not follow a symbolic link, so a dangling link still counts as something occupying the
// name.
bool isThere(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

// Whether connecting to the database fails because it is shut down.
bool isShutDown(const fs::path& path) {
  database::Connection probe;
  probe.setDatabaseName(path.string());
  try {
    probe.connect();
    probe.disconnect();
  } catch (const database::Error& error) {
    // Another kind of failure gives false, so false means "not known to be shut down", not "can be
    // opened".
    return error.cause() == database::Cause::ShutDown;
  } catch (const std::exception&) {
  }
  return false;
}

// Brings the database online through the engine that shut it down, or else
// the other one.
bool bringBackOnline(const fs::path& path, bool throughServer) {
  for (const bool server : {throughServer, !throughServer}) {
    database::ServiceTarget target;
    target.tcp = server;
    target.server = server ? kLocalServer : "";
    target.databasePath = path.string();
    try {
      database::bringOnline(target);
    } catch (const std::exception&) {
      // The other engine may manage; what counts is the connection below.
    }
    if (!isShutDown(path)) return true;
  }
  return false;
}

std::string keptText(const fs::path& work, const fs::path& backup) {
  std::string text =
      "Optimisation interrompue : la base a changé depuis, ses fichiers sont "
      "conservés : " +
      work.string();
  if (!backup.empty() && isThere(backup)) text += ", " + backup.string();
  return text;
}

// Settles the files of a run that no longer goes on (or that gave up):
// decided by what the database's path holds now.
Settlement settleFiles(const fs::path& database, const fs::path& work,
                       const Entries& entries, bool mayBeDown, uid_t owner) {
  const fs::path backup = database.parent_path() / entries.backup;
  const std::optional<FileIdentity> now =
      database::identityOf(database.string());
  // Only the files the run names itself: its new file and journal in its
  // folder, and the backup under a name it gives.
  const auto dropFiles = [&] {
    removeOwn(work / kRebuiltName, owner);
    if (!entries.keepBackup && isBackupName(database, entries.backup))
      removeOwn(backup, owner);
    removeOwn(work / kJournalName, owner);
    ::rmdir(work.c_str());
  };
  const auto withBackup = [&](std::string text) {
    if (entries.keepBackup && isThere(backup))
      text += " La sauvegarde est conservée dans " + backup.string();
    return text;
  };
  if (now && *now == entries.original) {
    // Nothing was replaced: the database is whole.
    bool broughtOnline = false;
    if (mayBeDown && isShutDown(database)) {
      if (!bringBackOnline(database, entries.throughServer))
        return {Outcome::StillDown,
                "Optimisation interrompue : la base reste arrêtée, elle n'a "
                "pas pu être remise en service."};
      broughtOnline = true;
    }
    dropFiles();
    if (broughtOnline)
      return {Outcome::BroughtOnline,
              withBackup("Optimisation interrompue reprise : la base est de "
                         "nouveau accessible, telle qu'avant "
                         "l'optimisation.")};
    return {Outcome::Cleaned,
            withBackup("Optimisation interrompue annulée : ses fichiers ont "
                       "été supprimés, la base est telle qu'avant.")};
  }
  if (now && entries.rebuilt && *now == *entries.rebuilt) {
    // The new database took the old one's place.
    dropFiles();
    return {Outcome::Finished,
            withBackup("Optimisation interrompue achevée : la base optimisée "
                       "est en service.")};
  }
  return {Outcome::Kept, keptText(work, backup)};
}

}  // namespace

// Following links makes different paths to one database lead to the same work folder. When the
// file cannot be resolved, for instance because it does not exist, the absolute path is used, or
// the path as given.
fs::path resolvedFile(const std::string& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) return path;
  const fs::path real = fs::canonical(absolute, error);
  return error ? absolute : real;
}

void checkEngineName(const std::string& path) {
  if (path.size() > kEngineNameBytes)
    throw Refusal(std::string(kPathTooLong) + "\r\n" + path);
}

fs::path workFolderOf(const fs::path& database) {
  const std::string name = database.filename().string();
  const fs::path folder = database.parent_path();
  const std::size_t longest = longestName(folder);
  std::string work = name + std::string(kWorkSuffix);
  if (work.size() > longest) {
    // Shortened, and told apart from the folder of another long name.
    char hash[16];
    std::snprintf(hash, sizeof hash, "~%08x",
                  static_cast<unsigned>(hashOf(name)));
    const std::size_t room =
        longest - kWorkSuffix.size() - std::string_view(hash).size();
    work = std::string(database::firstBytes(name, room)) + hash +
           std::string(kWorkSuffix);
  }
  return folder / work;
}

std::string backupName(const fs::path& database, const std::string& stamp,
                       int n) {
  const std::string folder = database.parent_path().string();
  std::string suffix = "optimisation-" + stamp;
  if (n > 1) suffix += "-" + std::to_string(n);
  suffix += ".fbk";
  const std::size_t room = folder.size() + 1 >= kEngineNameBytes
                               ? 0
                               : std::min(longestName(database.parent_path()),
                                          kEngineNameBytes - folder.size() - 1);
  if (suffix.size() > room)
    throw Refusal(std::string(kFolderTooLong) + "\r\n" + folder);
  const std::string stem =
      room - suffix.size() >= 2
          ? std::string(database::firstBytes(database.stem().string(),
                                             room - suffix.size() - 1))
          : std::string();
  return stem.empty() ? suffix : stem + "-" + suffix;
}

Journal::Journal(const fs::path& database, bool throughServer,
                 const std::string& stamp)
    : database_(database),
      work_(workFolderOf(database)),
      throughServer_(throughServer) {
  checkEngineName(database.string());
  if (::stat(database.c_str(), &attributes_) != 0)
    throw std::system_error(errno, std::generic_category(), database.string());
  original_ = {attributes_.st_dev, attributes_.st_ino};
  if (!canGiveOwner(attributes_))
    throw Refusal(std::string(kOwnerNotGiven) + "\r\n" + database.string());
  if (isThere(work_)) {
    settleInterrupted(database.string());
    if (isThere(work_))
      throw Refusal(std::string(kAnotherRun) + "\r\n" + work_.string());
  }
  const fs::path folder = database.parent_path();
  for (int n = 1;; ++n) {
    backup_ = folder / backupName(database, stamp, n);
    // A run of the same second (one killed just before) has its own name.
    if (!isThere(backup_)) break;
  }

  createFolderLike(work_, attributes_);
  bool backupMade = false;
  try {
    journal_ = createLike(work_ / kJournalName, attributes_);
    ::flock(journal_.get(), LOCK_EX | LOCK_NB);
    Entries entries;
    entries.database = database.filename().string();
    entries.original = original_;
    entries.backup = backup_.filename().string();
    entries.throughServer = throughServer_;
    append(header(entries));
    syncFolder(work_);
    syncFolder(folder);
    // Empty until the engine writes them, and private from the start.
    createLike(backup_, attributes_);
    backupMade = true;
    const Descriptor rebuilt = createLike(rebuiltFile(), attributes_);
    rebuilt_ = identityOf(rebuilt.get());
    if (rebuilt_) append("reconstruite " + identityText(*rebuilt_) + "\n");
    syncFolder(work_);
    syncFolder(folder);
  } catch (...) {
    // What this run made, and nothing else.
    removeOwn(rebuiltFile(), attributes_.st_uid);
    if (backupMade) removeOwn(backup_, attributes_.st_uid);
    removeOwn(work_ / kJournalName, attributes_.st_uid);
    ::rmdir(work_.c_str());
    throw;
  }
}

// Deletes no file: a run dropped without finish or settle leaves its files for settleInterrupted.
Journal::~Journal() = default;

fs::path Journal::rebuiltFile() const { return work_ / kRebuiltName; }

// write may take only part of the text, hence the loop. The sync comes before the return because
// callers go on to steps that the new line must precede on disk.
void Journal::append(const std::string& text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(journal_.get(), data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0)
      throw std::system_error(errno, std::generic_category(),
                              (work_ / kJournalName).string());
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  ::fsync(journal_.get());
}

bool Journal::restored() {
  const Descriptor rebuilt(
      ::open(rebuiltFile().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!rebuilt) return false;
  // The engine may have made the file anew: the identity that counts is
  // the one that will take the database's place.
  const std::optional<FileIdentity> id = identityOf(rebuilt.get());
  // Appended, not rewritten, as parse lets the last such line win. Without it, a swapped database
  // would match neither identity and settle as Kept.
  if (id && id != rebuilt_) {
    rebuilt_ = id;
    append("reconstruite " + identityText(*id) + "\n");
  }
  // The engine gives a database it creates permissions of its own.
  if (!matchPermissions(rebuilt.get(), attributes_)) return false;
  ::fsync(rebuilt.get());
  return true;
}

// The rename replaces the database in one step, so its path holds either the old file or the new
// one, the two cases settleFiles tells apart. It changes both folders, so both are synced.
void Journal::swapIn() {
  if (::rename(rebuiltFile().c_str(), database_.c_str()) != 0)
    throw std::system_error(errno, std::generic_category(), "rename");
  syncFolder(database_.parent_path());
  syncFolder(work_);
}

void Journal::keepBackup() {
  keepBackup_ = true;
  try {
    append("conserver\n");
  } catch (const std::system_error&) {
    // A full disk, often why the restore failed: this run's own settling
    // keeps the backup all the same, and a later one may remove it only
    // where the database is whole.
  }
}

Settlement Journal::settle() {
  if (!journal_) return {};
  Entries entries;
  entries.database = database_.filename().string();
  entries.original = original_;
  entries.backup = backup_.filename().string();
  entries.throughServer = throughServer_;
  entries.rebuilt = rebuilt_;
  entries.keepBackup = keepBackup_;
  Settlement settled =
      settleFiles(database_, work_, entries, mayBeDown_, attributes_.st_uid);
  if (settled.outcome != Outcome::Kept && settled.outcome != Outcome::StillDown)
    journal_.reset();
  return settled;
}

bool Journal::removeBackup() {
  struct stat info {};
  if (::lstat(backup_.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_uid != attributes_.st_uid)
    return false;
  return ::unlink(backup_.c_str()) == 0;
}

void Journal::finish() {
  removeOwn(work_ / kJournalName, attributes_.st_uid);
  ::rmdir(work_.c_str());
  journal_.reset();
}

std::string settleInterrupted(const std::string& databaseName) {
  if (databaseName.empty() || !database::isPlainPath(databaseName)) return {};
  const fs::path database = resolvedFile(databaseName);
  const fs::path work = workFolderOf(database);
  struct stat info {};
  if (::lstat(work.c_str(), &info) != 0) return {};
  const std::string foreign = kForeignFolder + work.string();
  const std::optional<uid_t> owner = trustedOwner(database);
  if (!S_ISDIR(info.st_mode) || !owner) return foreign;
  const Descriptor journal(
      ::open((work / kJournalName).c_str(),
             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!journal) {
    // A run stopped before its journal existed, or after it went: its
    // folder is empty, and goes only then.
    if (errno == ENOENT && info.st_uid == *owner &&
        (info.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
      ::rmdir(work.c_str());
      return {};
    }
    return foreign;
  }
  if (!isOwnFolder(work, journal.get(), *owner)) return foreign;
  // A run that still goes on holds the lock.
  if (::flock(journal.get(), LOCK_EX | LOCK_NB) != 0) return {};
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(journal.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > 64 * 1024) return foreign;  // no journal is that long
  }
  if (text.empty()) {
    // Stopped before it wrote its journal: it made nothing else.
    removeOwn(work / kJournalName, *owner);
    ::rmdir(work.c_str());
    return {};
  }
  // A journal this program did not write (names of its own only) is not
  // acted on.
  const std::optional<Entries> entries = parse(text);
  if (!entries || entries->database != database.filename().string() ||
      !isBackupName(database, entries->backup))
    return foreign;
  return settleFiles(database, work, *entries, true, *owner).text;
}

}  // namespace rebuild
