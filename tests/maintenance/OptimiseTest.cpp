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
// given by a bare name.
std::optional<fs::path> serverWorkingDirectory() {
  const char* pid = std::getenv("IMPORTATION_TEST_SERVER_PID");
  if (!pid) return std::nullopt;
  std::error_code ec;
  const fs::path cwd = fs::read_symlink(fs::path("/proc") / pid / "cwd", ec);
  if (ec) return std::nullopt;
  return cwd;
}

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
  ASSERT_TRUE(serverDir) << "no firebird process found";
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
  ASSERT_TRUE(serverDir) << "no firebird process found";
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
// write, the rebuilt file cannot take that account as its owner: it does
// not replace the database.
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
    if (setup == Setup::WritableFolder) {
      // The backup stays beside the database, named in the message.
      ASSERT_EQ(files.size(), 2u) << result.output;
      const std::string backup = files[0];
      EXPECT_EQ(fs::path(backup).extension(), ".fbk");
      expected.insert(
          expected.end(),
          {"message: Le fichier reconstruit ne peut pas recevoir le "
           "propriétaire et les droits de la base : il ne l'a pas "
           "remplacée.\\r\\nLa base n'a pas été modifiée.\\r\\nLa "
           "sauvegarde est conservée dans " +
               backup,
           std::string("status: Restauration avortée."), kConnected,
           std::string("status: Restauration avortée.")});
    } else {
      EXPECT_EQ(files, Lines{path});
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
// open): beside the database, the database is not touched; over it, through
// a server, the backup is the copy that stays, and a second optimisation
// does not overwrite it. The status line ends on the failure.
TEST_P(OptimiseBesideOrOnTheServer, FailedRestoreKeepsTheBackupAndNamesIt) {
  const bool remote = GetParam() == Route::Server;
  const auto serverDir = serverWorkingDirectory();
  const Lines earlier = serverDir ? optimisationFiles(*serverDir) : Lines{};
  testsupport::TempDir dir = folder(remote ? Reach::Server : Reach::Private);
  const std::string plain = dir.file("arbre.fdb");
  const std::string path = remote ? testsupport::throughServer(plain) : plain;
  buildTree(path);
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
    // The restored copy did not stay beside the database.
    EXPECT_EQ(optimisationFiles(dir.path()), Lines{backup.string()});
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
// which replaces the database by one rename. A kill in the instant between
// the shutdown that keeps other connections out and that rename leaves the
// old database whole but shut down; brought online, it is all there.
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
    try {
      EXPECT_EQ(countsOf(checked), before);
    } catch (const std::exception& error) {
      ASSERT_NE(std::string(error.what()).find("shutdown"), std::string::npos)
          << error.what();
      database::ServiceTarget target;
      target.tcp = server;
      target.server = server ? testsupport::testServer() : "";
      target.databasePath = path;
      database::bringOnline(target);
      EXPECT_EQ(countsOf(checked), before);
    }
  }
}

// A termination signal while the restore writes the new file (a log-out):
// the command is abandoned, the half-made file goes, the backup, whole,
// stays and the status line names it; the database is as it was.
TEST_P(OptimiseByRoute, SignalDuringTheRestoreLeavesNoHalfMadeFile) {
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
  // The restore has begun once its file exists (the player's lines come
  // in blocks: its file is the sign to watch).
  const auto restoring = [&dir] {
    for (const std::string& file : optimisationFiles(dir.path()))
      if (fs::path(file).extension() == ".fdb") return true;
    return false;
  };
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (!restoring() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(2ms);
  ASSERT_TRUE(restoring());
  player.signal(SIGTERM);
  const scenario::Result result = player.wait();
  EXPECT_EQ(result.exitCode, 128 + SIGTERM) << result.output;
  const Lines left = optimisationFiles(dir.path());
  ASSERT_EQ(left.size(), 1u) << result.output;
  EXPECT_EQ(fs::path(left[0]).extension(), ".fbk");
  EXPECT_GT(fs::file_size(left[0]), 0u);
  EXPECT_EQ(shown(result, {"status:"}).back(),
            "status: Optimisation abandonnée. La sauvegarde est conservée "
            "dans " +
                left[0]);
  EXPECT_EQ(countsOf(checked), before);
}

INSTANTIATE_TEST_SUITE_P(Maintenance, OptimiseByRoute,
                         ::testing::Values(Route::Embedded, Route::LocalServer),
                         testsupport::CaseName());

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
