// "&Optimiser la base" for real: backup and restore through the services
// manager of the engine that opens the database (embedded, the local server
// for a plain path it reaches, a server named in the path), the database
// replaced only by a whole new file, backups named by date and time.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "MaintenanceSupport.h"
#include "database/Service.h"

namespace {

namespace fs = std::filesystem;
using maintenancetest::backupDirectoriesIn;
using maintenancetest::contentCounts;
using maintenancetest::Db;
using maintenancetest::ScopedEnv;
using maintenancetest::shown;
using testsupport::Reach;
using testsupport::Route;
using Lines = std::vector<std::string>;

const std::string kConnected = "status: Base de destination connectée.";
const std::string kConnectionError =
    "message: Erreur BASE : Impossible de se connecter à la base de "
    "destination...";
const std::string kEmbeddedHint =
    "state: hint of LabelBaseCible: Base ouverte par le moteur Firebird "
    "intégré au programme :\\naucun serveur Firebird de cet ordinateur ne l'a "
    "prise en charge.";
const std::string kLocalServerHint =
    "state: hint of LabelBaseCible: Base ouverte par le serveur Firebird de "
    "cet ordinateur.";

// What a successful optimisation of `path` shows, connected before.
Lines succeeded(const std::string& path) {
  return {kConnected, "status: Optimisation de " + path + " en cours.",
          kConnected, "status: Optimisation de " + path + " réussie."};
}

// The working directory of the run's server, where it writes a backup file
// given by a bare name, as the test command found it: not every system
// shows another process's working directory.
std::optional<fs::path> serverWorkingDirectory() {
  const char* cwd = std::getenv("IMPORTATION_TEST_SERVER_CWD");
  if (!cwd || !*cwd) return std::nullopt;
  return fs::path(cwd);
}

#define SKIP_WITHOUT_SERVER_FOLDER(folder)                                 \
  if (!(folder))                                                           \
  GTEST_SKIP() << "the server's working folder is not known here: this "   \
                  "system does not show another process's (/proc), and a " \
                  "bare backup name lands there"

// The files an optimisation names by its date and time: "optimisation-" and
// "AAAAMMJJ-HHMMSS", a backup (.fbk) or a restored database (.fdb).
Lines optimisationFiles(const fs::path& dir) {
  static const std::regex name(
      R"(.*optimisation-\d{8}-\d{6}(-\d+)?\.(fbk|fdb))");
  Lines files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (std::regex_match(entry.path().filename().string(), name))
      files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// A database with two folders, the first with individuals, events, unions,
// sources and media blobs, and a stale file size in T_VERSION_BASE.
void buildTree(const std::string& name, int individuals = 150) {
  testdb::createDatabase(name);
  Db db(name);
  testdb::addFolder(db.connection(), "Famille Durand");
  testdb::addFolder(db.connection(), "Petit dossier");
  testdb::GenerateOptions options;
  options.individuals = individuals;
  options.individualsPerMedia = 5;
  options.mediaBytes = 5000;
  testdb::generateFolder(db.connection(), 1, options);
  db.execute("update T_VERSION_BASE set OCTETS_FICHIER=123456");
}

std::map<std::string, std::int64_t> countsOf(const std::string& name) {
  Db db(name);
  return contentCounts(db);
}

struct stat statOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info;
}

// Everything a folder holds, sorted.
Lines entriesOf(const fs::path& dir) {
  Lines entries;
  for (const auto& entry : fs::directory_iterator(dir))
    entries.push_back(entry.path().string());
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The folder a run keeps beside the database for its journal and new file.
std::string workFolder(const std::string& database) {
  return database + ".optimisation";
}

// The backup and restore lines the memo received, and that it is hidden.
void expectProgressShown(const scenario::Result& result) {
  const auto memo = shown(result, {"state: moResult"});
  ASSERT_FALSE(memo.empty()) << result.output;
  EXPECT_EQ(memo.front(), "state: moResult: hidden");
  bool backup = false, restore = false;
  for (const auto& line : memo) {
    backup = backup || line.find("backup") != std::string::npos;
    restore = restore || line.find("restor") != std::string::npos;
  }
  EXPECT_GT(memo.size(), 20u) << result.output;
  EXPECT_TRUE(backup && restore) << result.output;
}

class Optimise : public ::testing::Test {
 protected:
  // The databases' folders, outside the temporary folder of the runs.
  testsupport::TempDir folder(Reach reach = Reach::Server) const {
    return testsupport::TempDir(reach, base_);
  }

  const fs::path base_ = fs::temp_directory_path();
  // Where a run's private backup directory would go.
  testsupport::TempDir tmp_;
  ScopedEnv tmpEnv_{"TMPDIR", tmp_.path().string()};
};

// On each route the suite is instantiated with; a route the run lacks
// skips, saying why.
class OptimiseByRoute : public Optimise,
                        public ::testing::WithParamInterface<Route> {
 protected:
  void SetUp() override { SKIP_WITHOUT_ROUTE(GetParam()); }
};

struct PathCase {
  const char* name;
  Route route;
  bool relative;  // to the working folder
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class OptimiseByPath : public Optimise,
                       public ::testing::WithParamInterface<PathCase> {
 protected:
  void SetUp() override { SKIP_WITHOUT_ROUTE(GetParam().route); }
};

// A plain path, embedded or through the local server, absolute or relative
// to the working folder: the backup is made and restored beside the
// database, the new file takes its place with the database's owner and
// permissions, and nothing is left behind.
TEST_P(OptimiseByPath, PlainPathIsRebuiltBesideTheDatabaseByItsOwnRoute) {
  const Reach reach = testsupport::reachOf(GetParam().route);
  const bool relative = GetParam().relative;
  const bool server = GetParam().route == Route::LocalServer;
  testsupport::TempDir dir = folder(reach);
  const std::string file = dir.file("arbre.fdb");
  buildTree(file);
  const auto before = countsOf(file);
  // Owned by another account where the test may give it one, in a mode
  // the engine would not give a new file.
  const fs::perms mode = server ? fs::perms(0666) : fs::perms(0640);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  }
  fs::permissions(file, mode);
  const struct stat original = statOf(file);
  const std::string path =
      relative ? fs::relative(file, fs::current_path()).string() : file;
  ASSERT_EQ(relative, fs::path(path).is_relative()) << path;
  // The second folder is selected before; the first one after.
  const scenario::Result result =
      scenario::run("destination " + path +
                        "\nselect-destination 2\nmenu &Optimiser la base\ndump",
                    {.localServer = server});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(shown(result, {"status:", "message:", "error:"}), succeeded(path));
  if (!relative) {
    EXPECT_EQ(shown(result, {"state: hint of LabelBaseCible"}),
              Lines{server ? kLocalServerHint : kEmbeddedHint});
  }
  EXPECT_EQ(shown(result, {"state: ComboBoxDossierCible:"}),
            Lines{"state: ComboBoxDossierCible: *1 , Famille Durand | 2 , "
                  "Petit dossier"});
  expectProgressShown(result);

  const struct stat rebuilt = statOf(file);
  EXPECT_NE(rebuilt.st_ino, original.st_ino);
  EXPECT_EQ(rebuilt.st_uid, original.st_uid);
  EXPECT_EQ(rebuilt.st_gid, original.st_gid);
  EXPECT_EQ(rebuilt.st_mode, original.st_mode);
  EXPECT_EQ(countsOf(file), before);
  Db db(file);
  EXPECT_EQ(db.count("T_VERSION_BASE", "OCTETS_FICHIER is not null"), 0);
  EXPECT_EQ(optimisationFiles(dir.path()), Lines{});
  EXPECT_EQ(backupDirectoriesIn(tmp_.path()), std::vector<fs::path>{});
}

INSTANTIATE_TEST_SUITE_P(
    Maintenance, OptimiseByPath,
    ::testing::Values(PathCase{"Embedded", Route::Embedded, false},
                      PathCase{"EmbeddedRelative", Route::Embedded, true},
                      PathCase{"LocalServer", Route::LocalServer, false},
                      PathCase{"LocalServerRelative", Route::LocalServer,
                               true}),
    testsupport::CaseName());

// A server named in the path: the Part's restore over the database, the
// backup under a bare name of its own, left where the server put it.
TEST_F(Optimise, ServerPathLeavesItsDatedBackupOnTheServer) {
  SKIP_WITHOUT_SERVER();
  const auto serverDir = serverWorkingDirectory();
  SKIP_WITHOUT_SERVER_FOLDER(serverDir);
  const Lines earlier = optimisationFiles(*serverDir);
  testsupport::TempDir dir = folder();
  const std::string path = testsupport::throughServer(dir.file("arbre.fdb"));
  buildTree(path);
  const auto before = countsOf(path);
  const scenario::Result result =
      scenario::run("destination " + path + "\nmenu &Optimiser la base\ndump");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(shown(result, {"status:", "message:", "error:"}), succeeded(path));
  expectProgressShown(result);
  Lines made;
  for (const std::string& file : optimisationFiles(*serverDir))
    if (std::find(earlier.begin(), earlier.end(), file) == earlier.end())
      made.push_back(file);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_GT(fs::file_size(made[0]), 0u);
  fs::remove(made[0]);
  EXPECT_EQ(countsOf(path), before);
}

// The edited path is optimised and reconnected; the stale size is cleared
// in the database that was connected before.
TEST_F(Optimise, EditedPathIsTheOneRebuilt) {
  testsupport::TempDir dir = folder();
  const std::string connected = dir.file("avant.fdb");
  const std::string edited = dir.file("apres.fdb");
  buildTree(connected);
  testdb::createDatabase(edited);
  {
    Db db(edited);
    testdb::addFolder(db.connection(), "Autre arbre");
    db.execute("update T_VERSION_BASE set OCTETS_FICHIER=99");
  }
  const auto before = countsOf(edited);
  const scenario::Result result =
      scenario::run("destination " + connected + "\nedit-destination " +
                    edited + "\nmenu &Optimiser la base\ndump");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(shown(result, {"status:", "message:", "error:"}),
            succeeded(edited));
  EXPECT_EQ(shown(result, {"state: ComboBoxDossierCible:"}),
            Lines{"state: ComboBoxDossierCible: *1 , Autre arbre"});
  {
    Db db(connected);
    EXPECT_EQ(db.count("T_VERSION_BASE", "OCTETS_FICHIER is not null"), 0);
  }
  EXPECT_EQ(countsOf(edited), before);
  Db db(edited);
  EXPECT_EQ(db.value("select OCTETS_FICHIER from T_VERSION_BASE"), "99");
}

// Through a server only the first 200 characters after the colon reach the
// services: a longer text optimises the database its first 200 name, while
// the reconnection takes the edit's whole text.
TEST_F(Optimise, ServerPathIsCutTo200Characters) {
  SKIP_WITHOUT_SERVER();
  const auto serverDir = serverWorkingDirectory();
  SKIP_WITHOUT_SERVER_FOLDER(serverDir);
  const Lines earlier = optimisationFiles(*serverDir);
  testsupport::TempDir dir = folder();
  const std::size_t pad = 200 - dir.path().string().size() - 1 - 4;
  const std::string plain = dir.file(std::string(pad, 'a') + ".fdb");
  ASSERT_EQ(plain.size(), 200u);
  const std::string path = testsupport::throughServer(plain);
  const std::string longer = path + "-copie";
  buildTree(path);
  const auto before = countsOf(path);
  const scenario::Result result =
      scenario::run("destination " + path + "\nedit-destination " + longer +
                    "\nmenu &Optimiser la base");
  for (const std::string& file : optimisationFiles(*serverDir))
    if (std::find(earlier.begin(), earlier.end(), file) == earlier.end())
      fs::remove(file);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(
      shown(result, {"status:", "message:", "error:"}),
      (Lines{kConnected, "status: Optimisation de " + longer + " en cours.",
             kConnectionError, kConnectionError,
             "status: Optimisation de " + longer + " réussie."}));
  EXPECT_EQ(countsOf(path), before);
  Db db(path);
  EXPECT_EQ(db.count("T_VERSION_BASE", "OCTETS_FICHIER is not null"), 0);
}

struct BackupCase {
  const char* name;
  Reach reach;
  bool server;
  const char* edited;   // the edit's file instead of the database, if any
  bool serverBlocked;   // the server cannot write the database's folder
  std::string message;  // how the first message starts
};

void PrintTo(const BackupCase& c, std::ostream* os) { *os << c.name; }

class OptimiseByFailure : public Optimise,
                          public ::testing::WithParamInterface<BackupCase> {};

// A backup that cannot run leaves the database as it was and nothing of the
// run behind; its message is French, the system's own text on a line of
// its own. A path the client library must not see (a loop of symbolic
// links) fails there, nothing crashes.
TEST_P(OptimiseByFailure, FailedBackupLeavesTheDatabaseUntouched) {
  const BackupCase& c = GetParam();
  if (c.reach == Reach::Server) SKIP_WITHOUT_LOCAL_SERVER();
  testsupport::TempDir dir = folder(c.reach);
  const std::string plain = dir.file("arbre.fdb");
  const auto named = [&c](const std::string& file) {
    return c.server ? testsupport::throughServer(file) : file;
  };
  const std::string path = named(plain);
  buildTree(path);
  const auto before = countsOf(path);
  fs::create_symlink("boucle-b.fdb", dir.path() / "boucle-a.fdb");
  fs::create_symlink("boucle-a.fdb", dir.path() / "boucle-b.fdb");
  // The run's server is of this account: a folder this account may not
  // write lets the server open the file but make nothing beside it. Root
  // writes anywhere: for root the folder is made immutable.
  const bool immutable = c.serverBlocked && ::geteuid() == 0;
  if (c.serverBlocked && !immutable)
    fs::permissions(dir.path(),
                    fs::perms::owner_write | fs::perms::group_write |
                        fs::perms::others_write,
                    fs::perm_options::remove);
  if (immutable &&
      std::system(
          ("chattr +i " + dir.path().string() + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no immutable folders here";
  std::string script = "destination " + path + "\n";
  if (c.edited)
    script += "edit-destination " + named(dir.file(c.edited)) + "\n";
  script += "menu &Optimiser la base\ndump";
  const scenario::Result result =
      scenario::run(script, {.localServer = c.reach == Reach::Server});
  if (immutable) std::system(("chattr -i " + dir.path().string()).c_str());
  fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  const auto status = shown(result, {"status:"});
  ASSERT_GE(status.size(), 3u) << result.output;
  EXPECT_EQ(status.back(), "status: Sauvegarde avortée.");
  const auto messages = shown(result, {"message:", "error:"});
  ASSERT_GE(messages.size(), 1u) << result.output;
  EXPECT_EQ(messages[0].rfind(c.message, 0), 0u) << messages[0];
  EXPECT_GT(messages[0].size(), c.message.size()) << messages[0];
  EXPECT_EQ(shown(result, {"state: moResult:"}),
            Lines{"state: moResult: hidden"});

  EXPECT_EQ(countsOf(path), before);
  Db db(path);
  EXPECT_EQ(db.value("select OCTETS_FICHIER from T_VERSION_BASE"), "123456");
  EXPECT_EQ(optimisationFiles(dir.path()), Lines{});
  EXPECT_EQ(backupDirectoriesIn(tmp_.path()), std::vector<fs::path>{});
}

const std::string kBackupFailed = "message: La sauvegarde a échoué.\\r\\n";

INSTANTIATE_TEST_SUITE_P(
    Maintenance, OptimiseByFailure,
    ::testing::ValuesIn(std::vector<BackupCase>{
        {"MissingDatabaseEmbedded", Reach::Private, false, "absente.fdb", false,
         kBackupFailed + "Le fichier de la base est introuvable.\\r\\n"},
        {"MissingDatabaseThroughTheServer", Reach::Server, true, "absente.fdb",
         false, kBackupFailed},
        {"FolderTheLocalServerCannotWrite", Reach::Server, false, nullptr, true,
         kBackupFailed},
        {"ALoopOfSymbolicLinks", Reach::Private, false, "boucle-a.fdb", false,
         kBackupFailed +
             "Le chemin de la base boucle sur des liens symboliques.\\r\\n"}}),
    testsupport::CaseName());

// Where only the engine inside the program opens the database and the
// program cannot write its folder, nothing can be put beside the database:
// a restore over it could leave nothing whole. Refused before anything is
// written, the database keeps its content, owner and permissions: a folder
// no one may write, and a file another account shares (mode 0666) in a
// folder the user of the program may only read. In a folder the user may
// write, the run's files could not take that account as their owner: a copy
// of the database owned by the user, and a new database that could not
// replace the old one; refused as well.
TEST_F(Optimise, NeverRestoredOverNorReplacedWithAnotherOwner) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root: an immutable folder, another account";
  enum class Setup { ImmutableFolder, ReadOnlyFolder, WritableFolder };
  for (const Setup setup :
       {Setup::ImmutableFolder, Setup::ReadOnlyFolder, Setup::WritableFolder}) {
    const bool asOtherUser = setup != Setup::ImmutableFolder;
    SCOPED_TRACE(setup == Setup::ImmutableFolder ? "an immutable folder"
                 : setup == Setup::ReadOnlyFolder
                     ? "another account's file, a folder the user may read"
                     : "another account's file, a folder the user may write");
    testsupport::TempDir dir = folder(Reach::Private);
    const fs::path shared = dir.path() / "partage";
    fs::create_directory(shared);
    const std::string path = (shared / "arbre.fdb").string();
    buildTree(path);
    const auto before = countsOf(path);
    std::string cleanUp;
    if (asOtherUser) {
      // The user's group may enter the folders. The player's plain paths
      // find no server: only the program's engine opens the file.
      ASSERT_EQ(::chown(dir.path().c_str(), 0, 65534), 0);
      ::chmod(dir.path().c_str(), 0750);
      ::chmod(shared.c_str(), setup == Setup::ReadOnlyFolder ? 0755 : 0777);
      ::chmod(path.c_str(), 0666);
    } else {
      if (std::system(
              ("chattr +i " + shared.string() + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no immutable folders here";
      cleanUp = "chattr -i " + shared.string();
    }
    const struct stat original = statOf(path);
    const scenario::Result result =
        scenario::run("destination " + path + "\nmenu &Optimiser la base\ndump",
                      {.user = asOtherUser ? "nobody" : ""});
    if (!cleanUp.empty()) std::system(cleanUp.c_str());
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(shown(result, {"state: hint of LabelBaseCible"}),
              Lines{kEmbeddedHint});
    EXPECT_EQ(shown(result, {"state: moResult:"}),
              Lines{"state: moResult: hidden"});
    Lines files;
    for (const auto& entry : fs::directory_iterator(shared))
      files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    Lines expected = {kConnected,
                      "status: Optimisation de " + path + " en cours."};
    EXPECT_EQ(files, Lines{path});
    if (setup == Setup::WritableFolder) {
      expected.insert(
          expected.end(),
          {"message: Optimisation impossible\\r\\nLes fichiers de "
           "l'optimisation ne pourraient pas recevoir le propriétaire et le "
           "groupe de la base.\\r\\n" +
               path,
           kConnected, std::string("status: Optimisation abandonnée.")});
    } else {
      expected.insert(
          expected.end(),
          {"message: Optimisation impossible\\r\\nLe dossier de la base "
           "ne peut pas être écrit :\\r\\n" +
               shared.string(),
           kConnected, std::string("status: Optimisation abandonnée.")});
    }
    EXPECT_EQ(shown(result, {"status:", "message:", "error:"}), expected);

    const struct stat after = statOf(path);
    EXPECT_EQ(after.st_ino, original.st_ino);
    EXPECT_EQ(after.st_size, original.st_size);
    EXPECT_EQ(after.st_uid, original.st_uid);
    EXPECT_EQ(after.st_mode, original.st_mode);
    EXPECT_EQ(countsOf(path), before);
    EXPECT_EQ(backupDirectoriesIn(tmp_.path()), std::vector<fs::path>{});
  }
}

// Beside the database (embedded), or through a server named in the path.
class OptimiseBesideOrOnTheServer : public OptimiseByRoute {};

// A restore that cannot replace the database (the origin side holds it
// open): beside the database, the database is not touched, and the backup
// stays as private as the database; over it, through a server, the backup
// is the copy that stays, and a second optimisation does not overwrite it.
// The status line ends on the failure.
TEST_P(OptimiseBesideOrOnTheServer, FailedRestoreKeepsTheBackupAndNamesIt) {
  const bool remote = GetParam() == Route::Server;
  const auto serverDir = serverWorkingDirectory();
  if (remote) SKIP_WITHOUT_SERVER_FOLDER(serverDir);
  const Lines earlier = serverDir ? optimisationFiles(*serverDir) : Lines{};
  testsupport::TempDir dir = folder(remote ? Reach::Server : Reach::Private);
  const std::string plain = dir.file("arbre.fdb");
  const std::string path = remote ? testsupport::throughServer(plain) : plain;
  buildTree(path);
  if (!remote) fs::permissions(plain, fs::perms(0600));
  const auto before = countsOf(path);
  const scenario::Result result =
      scenario::run("origin " + path + "\ndestination " + path +
                    "\nmenu &Optimiser la base\ndump");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(shown(result, {"status:"}),
            (Lines{"status: Base d'origine connectée.", kConnected,
                   "status: Optimisation de " + path + " en cours.",
                   "status: Restauration avortée.", kConnected,
                   "status: Restauration avortée."}));
  const auto messages = shown(result, {"message:", "error:"});
  ASSERT_EQ(messages.size(), 1u) << result.output;
  EXPECT_EQ(shown(result, {"state: moResult:"}),
            Lines{"state: moResult: hidden"});
  const std::string kept = "\\r\\nLa sauvegarde est conservée ";
  const auto at = messages[0].find(kept);
  ASSERT_NE(at, std::string::npos) << messages[0];
  const std::string place = messages[0].substr(at + kept.size());
  EXPECT_EQ(countsOf(path), before);

  fs::path backup;
  if (remote) {
    const std::string prefix =
        "sur le serveur " + testsupport::testServer() + " : ";
    ASSERT_EQ(place.rfind(prefix, 0), 0u) << place;
    backup = *serverDir / place.substr(prefix.size());
  } else {
    EXPECT_EQ(messages[0].rfind("message: La base est ouverte par une autre "
                                "connexion : elle n'a pas été remplacée.",
                                0),
              0u)
        << messages[0];
    EXPECT_NE(messages[0].find("\\r\\nLa base n'a pas été modifiée."),
              std::string::npos);
    ASSERT_EQ(place.rfind("dans ", 0), 0u) << place;
    backup = place.substr(5);
    EXPECT_EQ(backup.parent_path(), dir.path());
    EXPECT_EQ(statOf(backup).st_mode & 07777, 0600u);
    // The restored copy did not stay beside the database.
    EXPECT_EQ(entriesOf(dir.path()), (Lines{backup.string(), plain}));
  }
  ASSERT_TRUE(fs::exists(backup)) << backup;
  EXPECT_GT(fs::file_size(backup), 0u);

  // A later optimisation has a name of its own, even within the same
  // second beside the database: the kept backup stays. (A server's folder
  // is out of sight: there the time names the files.)
  if (remote) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const auto written = fs::last_write_time(backup);
  const scenario::Result again =
      scenario::run("destination " + path + "\nmenu &Optimiser la base");
  EXPECT_EQ(shown(again, {"status:"}).back(),
            "status: Optimisation de " + path + " réussie.")
      << again.output;
  EXPECT_TRUE(fs::exists(backup));
  EXPECT_EQ(fs::last_write_time(backup), written);
  EXPECT_EQ(countsOf(path), before);
  if (serverDir)
    for (const std::string& file : optimisationFiles(*serverDir))
      if (std::find(earlier.begin(), earlier.end(), file) == earlier.end())
        fs::remove(file);
}

INSTANTIATE_TEST_SUITE_P(Maintenance, OptimiseBesideOrOnTheServer,
                         ::testing::Values(Route::Embedded, Route::Server),
                         testsupport::CaseName());

// Killed at any moment of an optimisation, the database's path holds the
// old database or the new one, whole: the restore goes into another file,
// which replaces the database by one rename. The next connection settles
// what the run left, the database online and nothing else beside it.
TEST_P(OptimiseByRoute, KilledAtAnyMomentLeavesTheDatabaseWhole) {
  const Reach reach = testsupport::reachOf(GetParam());
  const bool server = GetParam() == Route::LocalServer;
  testsupport::TempDir dir = folder(reach);
  const std::string path = dir.file("arbre.fdb");
  buildTree(path, 1500);
  // Checked by the player's route: the server may still hold the file a
  // killed player had open.
  const std::string checked = server ? testsupport::throughServer(path) : path;
  const auto before = countsOf(checked);
  const std::string script =
      "destination " + path + "\nmenu &Optimiser la base\n";
  // How long a whole run takes here, then kills spread over it.
  const auto start = std::chrono::steady_clock::now();
  scenario::run(script, {.localServer = server});
  const auto whole = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(countsOf(checked), before);
  for (const double at : {0.2, 0.4, 0.6, 0.75, 0.9}) {
    SCOPED_TRACE(at);
    scenario::Background player(script, {.localServer = server});
    std::this_thread::sleep_for(
        std::chrono::duration_cast<std::chrono::milliseconds>(whole * at));
    player.signal(SIGKILL);
    player.wait();
    const scenario::Result next =
        scenario::run("destination " + path + "\n", {.localServer = server});
    const Lines status = shown(next, {"status:"});
    ASSERT_FALSE(status.empty()) << next.output;
    EXPECT_EQ(status.back().rfind(kConnected, 0), 0u) << next.output;
    EXPECT_EQ(countsOf(checked), before);
    EXPECT_EQ(entriesOf(dir.path()), Lines{path});
  }
}

// A termination signal while the restore writes the new file (a log-out):
// the command is abandoned, the half-made file and the backup go (the
// database was not touched), and the database is as it was.
TEST_P(OptimiseByRoute, SignalDuringTheRestoreLeavesNothingOfTheRun) {
  using namespace std::chrono_literals;
  const Reach reach = testsupport::reachOf(GetParam());
  const bool server = GetParam() == Route::LocalServer;
  testsupport::TempDir dir = folder(reach);
  const std::string path = dir.file("arbre.fdb");
  buildTree(path, 1500);
  // Checked by the player's route: the server may still hold the file of
  // a player that has just ended.
  const std::string checked = server ? testsupport::throughServer(path) : path;
  const auto before = countsOf(checked);
  scenario::Background player(
      "destination " + path + "\nmenu &Optimiser la base\n",
      {.localServer = server});
  // The restore has begun once the new file grows (the player's lines
  // come in blocks: the file is the sign to watch).
  const std::string rebuilt = workFolder(path) + "/base.fdb";
  const auto restoring = [&rebuilt] {
    std::error_code ec;
    return fs::file_size(rebuilt, ec) > 0 && !ec;
  };
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (!restoring() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(2ms);
  ASSERT_TRUE(restoring());
  player.signal(SIGTERM);
  const scenario::Result result = player.wait();
  EXPECT_EQ(result.exitCode, 128 + SIGTERM) << result.output;
  EXPECT_EQ(shown(result, {"status:"}).back(),
            "status: Optimisation abandonnée.");
  EXPECT_EQ(entriesOf(dir.path()), Lines{path});
  EXPECT_EQ(countsOf(checked), before);
}

INSTANTIATE_TEST_SUITE_P(Maintenance, OptimiseByRoute,
                         ::testing::Values(Route::Embedded, Route::LocalServer),
                         testsupport::CaseName());

// Whether strace runs here, and may trace what it starts.
bool canTrace() {
  return std::system("strace -o /dev/null true >/dev/null 2>&1") == 0;
}

// A player that strace holds in one of its calls on one path (the first
// the call names), for a minute, so that the test can kill it right there.
class HeldPlayer {
 public:
  HeldPlayer(const std::string& script, bool server, const std::string& calls,
             const std::string& path)
      : log_(Reach::Private),
        player_(script,
                {.localServer = server,
                 .wrapper = {"strace", "-f", "--seccomp-bpf", "-qq", "-e",
                             "signal=none", "-o", log_.file("calls"), "-P",
                             path, "-e", "trace=" + calls, "-e",
                             "inject=" + calls + ":delay_enter=60000000"}}) {}

  // Waits until the call is being held.
  bool held(std::chrono::seconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      std::ifstream log(log_.file("calls"));
      const std::string text((std::istreambuf_iterator<char>(log)),
                             std::istreambuf_iterator<char>());
      if (!text.empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Kills the player where it is held, with strace, which would otherwise
  // keep it, killed, until the hold ends: the player dies without making
  // the call. Once its output is closed, its files are too.
  scenario::Result kill() {
    player_.signalAll(SIGKILL);
    return player_.wait();
  }

 private:
  testsupport::TempDir log_;
  scenario::Background player_;
};

// The program killed while the database is shut down for the swap, or once
// the new database took its place: the database is whole, and every file
// the run leaves is as private as the database. The next connection, on
// either side, brings the database online (or finds the new one in place),
// says so, and removes the run's files.
TEST_F(Optimise, KilledAroundTheSwapIsSettledByTheNextConnection) {
  if (!canTrace()) GTEST_SKIP() << "needs strace, allowed to trace";
  struct Case {
    const char* name;
    bool server;
    bool swapped;  // killed once the new file is in place
    bool origin;   // the next connection is the origin's
    std::string settled;
  };
  const std::string reopened =
      "Optimisation interrompue reprise : la base est de nouveau accessible, "
      "telle qu'avant l'optimisation.";
  const std::vector<Case> cases = {
      {"shut down, embedded", false, false, false, reopened},
      {"shut down, through the local server", true, false, true, reopened},
      {"swapped, embedded", false, true, false,
       "Optimisation interrompue achevée : la base optimisée est en "
       "service."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.server && testsupport::localServerClient().empty()) continue;
    testsupport::TempDir dir =
        folder(c.server ? Reach::Server : Reach::Private);
    const std::string path = dir.file("arbre.fdb");
    buildTree(path, 300);
    fs::permissions(path, fs::perms(0600));
    const std::string checked =
        c.server ? testsupport::throughServer(path) : path;
    const auto before = countsOf(checked);
    const struct stat original = statOf(path);
    const std::string work = workFolder(path);

    // Held in the rename that swaps the files, or in the removal of the
    // journal that follows the swap.
    HeldPlayer player(
        "destination " + path + "\nmenu &Optimiser la base\n", c.server,
        c.swapped ? "unlink,unlinkat" : "rename,renameat,renameat2",
        work + (c.swapped ? "/journal" : "/base.fdb"));
    ASSERT_TRUE(player.held(std::chrono::seconds(120)));
    const scenario::Result killed = player.kill();
    EXPECT_EQ(killed.exitCode, 128 + SIGKILL);

    // What the run left: its folder, which only the owner enters, with the
    // journal and the new file, and the backup (removed just before the
    // journal after a swap); each file as private as the database.
    Lines left;
    for (const std::string& entry : entriesOf(dir.path()))
      if (entry != path) left.push_back(entry);
    for (const std::string& file : entriesOf(work)) left.push_back(file);
    Lines expected = {work, work + "/base.fdb", work + "/journal"};
    if (c.swapped) expected.erase(expected.begin() + 1);
    for (const std::string& file : left)
      if (fs::path(file).extension() == ".fbk") expected.push_back(file);
    std::sort(left.begin(), left.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    EXPECT_EQ(left.size(), c.swapped ? 2u : 4u);
    for (const std::string& file : left) {
      SCOPED_TRACE(file);
      const struct stat info = statOf(file);
      EXPECT_EQ(info.st_uid, original.st_uid);
      EXPECT_EQ(info.st_gid, original.st_gid);
      EXPECT_EQ(info.st_mode & 07777, file == work ? 0700u : 0600u);
    }
    if (c.swapped) {
      EXPECT_NE(statOf(path).st_ino, original.st_ino);
    } else {
      try {
        countsOf(checked);
        ADD_FAILURE() << "the database was not shut down";
      } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("shutdown"), std::string::npos)
            << error.what();
      }
    }

    const scenario::Result next = scenario::run(
        std::string(c.origin ? "origin " : "destination ") + path + "\n",
        {.localServer = c.server});
    EXPECT_EQ(next.exitCode, 0) << next.output;
    const std::string connected = c.origin ? "Base d'origine connectée."
                                           : "Base de destination connectée.";
    EXPECT_EQ(shown(next, {"status:", "message:", "error:"}),
              (Lines{"status: " + c.settled,
                     "status: " + connected + " " + c.settled}));
    EXPECT_EQ(countsOf(checked), before);
    EXPECT_EQ(entriesOf(dir.path()), Lines{path});
    const struct stat after = statOf(path);
    EXPECT_EQ(after.st_ino == original.st_ino, !c.swapped);
    EXPECT_EQ(after.st_mode, original.st_mode);
  }
}

// Long names: a path the engine's backup cannot record whole (a file name
// of 255 bytes, a path of a thousand) is refused before anything is
// written, in French; a long name that fits is optimised, the backup's
// name shortened to what the file system and the engine take, and as
// private as the database when it is kept.
TEST_F(Optimise, LongNamesWorkOrAreRefusedBeforeAnythingStarts) {
  testsupport::TempDir dir = folder(Reach::Private);
  const std::size_t base = dir.path().string().size() + 1;
  fs::path deep = dir.path();
  while (deep.string().size() < 1000) deep /= std::string(200, 'd');
  fs::create_directories(deep);
  struct Case {
    const char* name;
    std::string path;
    bool refused;
    bool held;  // the origin holds the database open: the backup is kept
  };
  const std::string fits = dir.file(std::string(255 - base - 4, 'f') + ".fdb");
  const std::vector<Case> cases = {
      {"a file name of 255 bytes", dir.file(std::string(251, 'n') + ".fdb"),
       true, false},
      {"a path of a thousand bytes", (deep / "arbre.fdb").string(), true,
       false},
      {"a path of 255 bytes", fits, false, false},
      {"a path of 255 bytes, its backup kept", fits, false, true},
  };
  // Made at a short path and copied: the engine's monitoring tables, which
  // the builder reads, cannot show a longer one.
  const std::string model = dir.file("modele.fdb");
  buildTree(model, 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!fs::exists(c.path)) fs::copy_file(model, c.path);
    fs::permissions(c.path, fs::perms(0600));
    const auto before = countsOf(c.path);
    const struct stat original = statOf(c.path);
    const scenario::Result result =
        scenario::run((c.held ? "origin " + c.path + "\n" : std::string()) +
                      "destination " + c.path + "\nmenu &Optimiser la base\n");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const Lines status = shown(result, {"status:"});
    const Lines messages = shown(result, {"message:", "error:"});
    if (c.refused) {
      EXPECT_EQ(messages,
                Lines{"message: Optimisation impossible\\r\\nLe chemin de la "
                      "base est trop long (plus de 255 octets) : le moteur "
                      "Firebird n'en ferait pas une sauvegarde "
                      "restaurable.\\r\\n" +
                      c.path});
      EXPECT_EQ(status.back(), "status: Optimisation abandonnée.");
      EXPECT_EQ(statOf(c.path).st_ino, original.st_ino);
    } else if (!c.held) {
      EXPECT_EQ(messages, Lines{});
      EXPECT_EQ(status.back(),
                "status: Optimisation de " + c.path + " réussie.");
      EXPECT_NE(statOf(c.path).st_ino, original.st_ino);
    } else {
      ASSERT_EQ(messages.size(), 1u) << result.output;
      const std::string kept = "La sauvegarde est conservée dans ";
      const auto at = messages[0].find(kept);
      ASSERT_NE(at, std::string::npos) << messages[0];
      const std::string backup = messages[0].substr(at + kept.size());
      EXPECT_LE(backup.size(), 255u);
      EXPECT_EQ(fs::path(backup).parent_path(), dir.path());
      EXPECT_EQ(statOf(backup).st_mode & 07777, 0600u);
      EXPECT_GT(fs::file_size(backup), 0u);
      fs::remove(backup);
    }
    EXPECT_EQ(countsOf(c.path), before);
    // Nothing of the run stays beside the database.
    for (const std::string& entry : entriesOf(fs::path(c.path).parent_path()))
      EXPECT_EQ(entry.find("optimisation"), std::string::npos) << entry;
    if (c.path != fits) fs::remove(c.path);
  }
}

// The usual setup on Linux: the database and its folder belong to the
// server's account, and the user of the program can reach neither. The
// optimisation runs in the server, which keeps its backup beside the
// database. The run's server is of this account; the program runs as
// another.
TEST_F(Optimise, DatabaseOfTheServersAccountIsOptimisedByTheServer) {
  SKIP_WITHOUT_LOCAL_SERVER();
  SKIP_UNLESS_ROOT();
  testsupport::TempDir dir = folder();
  const fs::path folder = dir.path() / "data";
  fs::create_directory(folder);
  const std::string path = (folder / "arbre.fdb").string();
  buildTree(path);
  const auto before = countsOf(path);
  fs::permissions(folder, fs::perms::owner_all);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  const scenario::Result result =
      scenario::run("destination " + path + "\nmenu &Optimiser la base\ndump",
                    {.user = "nobody", .localServer = true});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(shown(result, {"status:", "message:", "error:"}), succeeded(path));
  EXPECT_EQ(shown(result, {"state: hint of LabelBaseCible"}),
            Lines{kLocalServerHint});
  EXPECT_EQ(countsOf(path), before);
  const Lines left = optimisationFiles(folder);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(fs::path(left[0]).extension(), ".fbk");
}

}  // namespace
