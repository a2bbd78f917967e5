// "&Optimiser la base" for real: backup and restore through the embedded
// engine's services manager and through the server on loopback.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "MaintenanceSupport.h"

namespace {

namespace fs = std::filesystem;
using maintenancetest::backupDirectoriesIn;
using maintenancetest::contentCounts;
using maintenancetest::Db;
using maintenancetest::ScopedEnv;
using maintenancetest::shown;

const std::string kConnected = "status: Base de destination connectée.";
const std::string kConnectionError =
    "message: Erreur BASE : Impossible de se connecter à la base de "
    "destination...";

// The working directory of the loopback server, where it writes a backup
// file given by a bare name.
std::optional<fs::path> serverWorkingDirectory() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    if (!std::getline(comm, name) || name != "firebird") continue;
    const fs::path cwd = fs::read_symlink(entry.path() / "cwd", ec);
    if (!ec) return cwd;
  }
  return std::nullopt;
}

// A database with two folders, the first with individuals, events, unions,
// sources and media blobs, and a stale file size in T_VERSION_BASE.
void buildTree(const std::string& name) {
  testdb::createDatabase(name);
  Db db(name);
  testdb::addFolder(db.connection(), "Famille Durand");
  testdb::addFolder(db.connection(), "Petit dossier");
  testdb::GenerateOptions options;
  options.individuals = 150;
  options.individualsPerMedia = 5;
  options.mediaBytes = 5000;
  testdb::generateFolder(db.connection(), 1, options);
  db.execute("update T_VERSION_BASE set OCTETS_FICHIER=123456");
}

class Optimise : public ::testing::Test {
 protected:
  testsupport::TempDir dir_;
  // Where the player's private backup directory goes (made after dir_, which
  // would otherwise land in it).
  testsupport::TempDir tmp_;
  ScopedEnv tmpEnv_{"TMPDIR", tmp_.path().string()};
};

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

TEST_F(Optimise, LocalDatabaseKeepsEveryRowAndLeavesNoBackupBehind) {
  const std::string path = dir_.file("arbre.fdb");
  buildTree(path);
  std::map<std::string, std::int64_t> before;
  {
    Db db(path);
    before = contentCounts(db);
  }
  // The second folder is selected before; the first one after.
  const scenario::Result result =
      scenario::run("destination " + path +
                    "\nselect-destination 2\nmenu &Optimiser la base\ndump");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(shown(result, {"status:", "message:", "error:"}),
            (std::vector<std::string>{
                kConnected, "status: Optimisation de " + path + " en cours.",
                kConnected, "status: Optimisation de " + path + " réussie."}));
  EXPECT_EQ(shown(result, {"state: ComboBoxDossierCible:"}),
            std::vector<std::string>{"state: ComboBoxDossierCible: *1 , "
                                     "Famille Durand | 2 , Petit dossier"});
  expectProgressShown(result);

  Db db(path);
  EXPECT_EQ(contentCounts(db), before);
  EXPECT_EQ(db.count("T_VERSION_BASE", "OCTETS_FICHIER is not null"), 0);
  EXPECT_TRUE(backupDirectoriesIn(tmp_.path()).empty())
      << "backup file or its directory left in " << tmp_.path();
}

TEST_F(Optimise, ServerDatabaseLeavesTheBareBackupOnTheServer) {
  SKIP_WITHOUT_SERVER();
  const auto serverDir = serverWorkingDirectory();
  ASSERT_TRUE(serverDir) << "no firebird process found";
  const fs::path serverBackup = *serverDir / "optimisation.fbk";
  fs::remove(serverBackup);
  const std::string path = testsupport::throughServer(dir_.file("arbre.fdb"));
  buildTree(path);
  std::map<std::string, std::int64_t> before;
  {
    Db db(path);
    before = contentCounts(db);
  }
  const scenario::Result result =
      scenario::run("destination " + path + "\nmenu &Optimiser la base\ndump");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(shown(result, {"status:", "message:", "error:"}),
            (std::vector<std::string>{
                kConnected, "status: Optimisation de " + path + " en cours.",
                kConnected, "status: Optimisation de " + path + " réussie."}));
  expectProgressShown(result);
  // Left in place, as a server-side backup is not ours to delete.
  EXPECT_TRUE(fs::exists(serverBackup));
  EXPECT_GT(fs::file_size(serverBackup), 0u);
  fs::remove(serverBackup);

  Db db(path);
  EXPECT_EQ(contentCounts(db), before);
  EXPECT_EQ(db.count("T_VERSION_BASE", "OCTETS_FICHIER is not null"), 0);
  EXPECT_TRUE(backupDirectoriesIn(tmp_.path()).empty());
}

// The edited path is optimised and reconnected; the stale size is cleared
// in the database that was connected before.
TEST_F(Optimise, EditedPathIsTheOneRebuilt) {
  const std::string connected = dir_.file("avant.fdb");
  const std::string edited = dir_.file("apres.fdb");
  buildTree(connected);
  testdb::createDatabase(edited);
  std::map<std::string, std::int64_t> before;
  {
    Db db(edited);
    testdb::addFolder(db.connection(), "Autre arbre");
    db.execute("update T_VERSION_BASE set OCTETS_FICHIER=99");
    before = contentCounts(db);
  }
  const scenario::Result result =
      scenario::run("destination " + connected + "\nedit-destination " +
                    edited + "\nmenu &Optimiser la base\ndump");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(
      shown(result, {"status:", "message:", "error:"}),
      (std::vector<std::string>{
          kConnected, "status: Optimisation de " + edited + " en cours.",
          kConnected, "status: Optimisation de " + edited + " réussie."}));
  EXPECT_EQ(shown(result, {"state: ComboBoxDossierCible:"}),
            std::vector<std::string>{
                "state: ComboBoxDossierCible: *1 , Autre arbre"});
  {
    Db db(connected);
    EXPECT_EQ(db.count("T_VERSION_BASE", "OCTETS_FICHIER is not null"), 0);
  }
  Db db(edited);
  EXPECT_EQ(contentCounts(db), before);
  EXPECT_EQ(db.value("select OCTETS_FICHIER from T_VERSION_BASE"), "99");
}

// Through a server only the first 200 characters after the colon reach the
// services: a longer text optimises the database its first 200 name, while
// the reconnection takes the edit's whole text.
TEST_F(Optimise, ServerPathIsCutTo200Characters) {
  SKIP_WITHOUT_SERVER();
  const auto serverDir = serverWorkingDirectory();
  ASSERT_TRUE(serverDir) << "no firebird process found";
  const fs::path serverBackup = *serverDir / "optimisation.fbk";
  const std::size_t pad = 200 - dir_.path().string().size() - 1 - 4;
  const std::string plain = dir_.file(std::string(pad, 'a') + ".fdb");
  ASSERT_EQ(plain.size(), 200u);
  const std::string path = testsupport::throughServer(plain);
  const std::string longer = path + "-copie";
  buildTree(path);
  std::map<std::string, std::int64_t> before;
  {
    Db db(path);
    before = contentCounts(db);
  }
  const scenario::Result result =
      scenario::run("destination " + path + "\nedit-destination " + longer +
                    "\nmenu &Optimiser la base");
  fs::remove(serverBackup);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(shown(result, {"status:", "message:", "error:"}),
            (std::vector<std::string>{
                kConnected, "status: Optimisation de " + longer + " en cours.",
                kConnectionError, kConnectionError,
                "status: Optimisation de " + longer + " réussie."}));
  Db db(path);
  EXPECT_EQ(contentCounts(db), before);
  EXPECT_EQ(db.count("T_VERSION_BASE", "OCTETS_FICHIER is not null"), 0);
}

// A backup that cannot run leaves the database as it was.
TEST_F(Optimise, FailedBackupLeavesTheDatabaseUntouched) {
  struct Case {
    const char* name;
    bool server;
    std::string edited;  // typed after connecting, "" to keep the path
    // A directory where the server writes its backup file.
    bool blockServerBackup;
    std::vector<std::string> messagesAfterTheServers;
  };
  const std::vector<Case> cases = {
      {"missing database, embedded",
       false,
       dir_.file("absente.fdb"),
       false,
       {kConnectionError, kConnectionError}},
      {"missing database, through the server",
       true,
       testsupport::throughServer(dir_.file("absente.fdb")),
       false,
       {kConnectionError, kConnectionError}},
      {"backup file not writable on the server", true, "", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.server && testsupport::testServer().empty()) continue;
    std::optional<fs::path> serverBackup;
    if (c.server) {
      const auto serverDir = serverWorkingDirectory();
      ASSERT_TRUE(serverDir) << "no firebird process found";
      serverBackup = *serverDir / "optimisation.fbk";
      fs::remove_all(*serverBackup);
      if (c.blockServerBackup) fs::create_directory(*serverBackup);
    }
    const std::string plain = dir_.file("arbre.fdb");
    const std::string path =
        c.server ? testsupport::throughServer(plain) : plain;
    buildTree(path);
    std::map<std::string, std::int64_t> before;
    {
      Db db(path);
      before = contentCounts(db);
    }
    std::string script = "destination " + path + "\n";
    if (!c.edited.empty()) script += "edit-destination " + c.edited + "\n";
    script += "menu &Optimiser la base\ndump";
    const scenario::Result result = scenario::run(script);
    if (serverBackup) fs::remove_all(*serverBackup);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string optimised = c.edited.empty() ? path : c.edited;
    const auto status = shown(result, {"status:"});
    ASSERT_GE(status.size(), 3u) << result.output;
    EXPECT_EQ(status[1], "status: Optimisation de " + optimised + " en cours.");
    EXPECT_EQ(status.back(), "status: Sauvegarde avortée.");
    // The server's own text first, then what the reconnection says.
    auto messages = shown(result, {"message:", "error:"});
    ASSERT_EQ(messages.size(), 1 + c.messagesAfterTheServers.size())
        << result.output;
    EXPECT_GT(messages[0].size(), std::string("message: ").size());
    messages.erase(messages.begin());
    EXPECT_EQ(messages, c.messagesAfterTheServers);
    EXPECT_EQ(shown(result, {"state: moResult:"}),
              std::vector<std::string>{"state: moResult: hidden"});

    Db db(path);
    EXPECT_EQ(contentCounts(db), before);
    EXPECT_EQ(db.value("select OCTETS_FICHIER from T_VERSION_BASE"), "123456");
    db.connection().dropDatabase();
    // The run's private backup directory went with the failure.
    EXPECT_TRUE(backupDirectoriesIn(tmp_.path()).empty());
  }
}

// A restore that cannot replace the database (the origin side holds it open)
// keeps the backup file, the only whole copy at that point, and says where.
TEST_F(Optimise, FailedRestoreKeepsTheBackupAndNamesIt) {
  for (const bool server : {false, true}) {
    SCOPED_TRACE(server ? "through the server" : "embedded");
    if (server && testsupport::testServer().empty()) continue;
    std::optional<fs::path> serverBackup;
    if (server) {
      const auto serverDir = serverWorkingDirectory();
      ASSERT_TRUE(serverDir) << "no firebird process found";
      serverBackup = *serverDir / "optimisation.fbk";
      fs::remove(*serverBackup);
    }
    const std::string plain = dir_.file("arbre.fdb");
    const std::string path = server ? testsupport::throughServer(plain) : plain;
    buildTree(path);
    std::map<std::string, std::int64_t> before;
    {
      Db db(path);
      before = contentCounts(db);
    }
    const scenario::Result result =
        scenario::run("origin " + path + "\ndestination " + path +
                      "\nmenu &Optimiser la base\ndump");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(shown(result, {"status:"}),
              (std::vector<std::string>{
                  "status: Base d'origine connectée.", kConnected,
                  "status: Optimisation de " + path + " en cours.",
                  "status: Restauration avortée.", kConnected}));
    const auto messages = shown(result, {"message:", "error:"});
    ASSERT_EQ(messages.size(), 1u) << result.output;
    EXPECT_EQ(shown(result, {"state: moResult:"}),
              std::vector<std::string>{"state: moResult: hidden"});
    if (server) {
      const std::string tail =
          "\\r\\nLa sauvegarde est conservée sur le serveur " +
          testsupport::testServer() + " : optimisation.fbk";
      ASSERT_GT(messages[0].size(), tail.size());
      EXPECT_EQ(messages[0].substr(messages[0].size() - tail.size()), tail);
      EXPECT_TRUE(fs::exists(*serverBackup));
      EXPECT_GT(fs::file_size(*serverBackup), 0u);
      fs::remove(*serverBackup);
    } else {
      const std::string marker = "\\r\\nLa sauvegarde est conservée dans ";
      const auto at = messages[0].find(marker);
      ASSERT_NE(at, std::string::npos) << messages[0];
      const fs::path kept = messages[0].substr(at + marker.size());
      EXPECT_EQ(kept.filename(), "optimisation.fbk");
      EXPECT_EQ(kept.parent_path().parent_path(), tmp_.path());
      EXPECT_TRUE(fs::exists(kept));
      EXPECT_GT(fs::file_size(kept), 0u);
      // Private to the user who ran it.
      EXPECT_EQ(fs::status(kept.parent_path()).permissions() & fs::perms::all,
                fs::perms::owner_all);
      fs::remove_all(kept.parent_path());
    }
    Db db(path);
    EXPECT_EQ(contentCounts(db), before);
    db.connection().dropDatabase();
  }
}

}  // namespace
