// Connecting and browsing, played through the scenario player on real
// databases: embedded files and the loopback server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ScenarioRunner.h"
#include "Script.h"
#include "TestDatabase.h"
#include "browse/Browse.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "database/Service.h"
#include "support/TestSupport.h"

namespace {

using Lines = std::vector<std::string>;

constexpr const char* kOriginError =
    "message: Erreur BASE : Impossible de se connecter à la base d'origine...";
constexpr const char* kDestinationError =
    "message: Erreur BASE : Impossible de se connecter à la base de "
    "destination...";

// Folders 5, 12 and 123, all named "Famille": 5 holds a person without
// names and two with names (one with Latin-1 accents), 12 one person, 123
// nobody. Keys are inserted out of order to show the grid's order.
constexpr const char* kFamilies =
    "insert into INDIVIDU (CLE_FICHE, KLE_DOSSIER, NOM, PRENOM) "
    "values (7, 5, 'Dupont', 'Jean');"
    "insert into INDIVIDU (CLE_FICHE, KLE_DOSSIER, NOM, PRENOM) "
    "values (3, 5, null, null);"
    "insert into INDIVIDU (CLE_FICHE, KLE_DOSSIER, NOM, PRENOM) "
    "values (9, 5, 'Lef\xe8vre', 'Zo\xe9');"
    "insert into INDIVIDU (CLE_FICHE, KLE_DOSSIER, NOM, PRENOM) "
    "values (20, 12, 'Martin', 'Paul');";

const Lines kOriginState = {
    "state: LabelBaseSource: Base d'origine version 5.060",
    "state: LabelSource: Individus à importer: 3",
    "state: ComboBoxDossierSource: *5 , Famille | 12, Famille | 123, Famille",
    "state: DossierSource: 5",
    "state: GridSource: 3 rows",
    "state: GridSource 1: 1 | 3 |  | ",
    "state: GridSource 2: 2 | 7 | Dupont | Jean",
    "state: GridSource 3: 3 | 9 | Lefèvre | Zoé",
};

Lines originState(const scenario::Result& result) {
  return scenario::linesStartingWith(
      result, {"state: LabelBaseSource", "state: LabelSource",
               "state: ComboBoxDossierSource", "state: DossierSource",
               "state: GridSource"});
}

Lines destinationState(const scenario::Result& result) {
  return scenario::linesStartingWith(
      result, {"state: LabelBaseCible", "state: LabelCible",
               "state: ComboBoxDossierCible", "state: DossierCible",
               "state: GridCible"});
}

Lines shown(const scenario::Result& result) {
  return scenario::linesStartingWith(
      result, {"status:", "message:", "error:", "confirm:", "input:"});
}

// The password the player's connections use, for the life of the object.
class ScopedPassword {
 public:
  explicit ScopedPassword(const char* password) {
    if (const char* old = std::getenv("ISC_PASSWORD")) old_ = old;
    ::setenv("ISC_PASSWORD", password, 1);
  }
  ~ScopedPassword() {
    if (old_)
      ::setenv("ISC_PASSWORD", old_->c_str(), 1);
    else
      ::unsetenv("ISC_PASSWORD");
  }
  ScopedPassword(const ScopedPassword&) = delete;
  ScopedPassword& operator=(const ScopedPassword&) = delete;

 private:
  std::optional<std::string> old_;
};

// Replaces every "{NAME}" of the script by the path of that database.
std::string expand(
    std::string script,
    const std::vector<std::pair<std::string, std::string>>& paths) {
  for (const auto& [name, path] : paths) {
    const std::string key = "{" + name + "}";
    for (auto at = script.find(key); at != std::string::npos;
         at = script.find(key))
      script.replace(at, key.size(), path);
  }
  return script;
}

// Embedded files (false) or the loopback server (true).
class BrowseScenario : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) SKIP_WITHOUT_SERVER();
  }

  // The name a database is reached by in this mode.
  std::string path(const std::string& file) const {
    const std::string local = dir_.file(file);
    return GetParam() ? testsupport::throughServer(local) : local;
  }

  // A database with the schema, the version row and the folders; the
  // connection is closed before the player opens the file.
  std::string makeDatabase(
      const std::string& file, const std::string& version,
      const std::vector<std::pair<int, std::string>>& folders,
      const std::string& script = {}) {
    const std::string name = path(file);
    testdb::Options options;
    options.version = version;
    testdb::createDatabase(name, options);
    database::Connection connection;
    connection.setDatabaseName(name);
    connection.connect();
    for (const auto& [key, folderName] : folders)
      testdb::addFolder(connection, folderName, key);
    if (!script.empty()) testdb::runScript(connection, script);
    connection.disconnect();
    return name;
  }

  std::string makeFamilies(const std::string& file,
                           const std::string& version = "5.060") {
    return makeDatabase(file, version,
                        {{5, "Famille"}, {12, "Famille"}, {123, "Famille"}},
                        kFamilies);
  }

  static void setVersion(const std::string& name, const std::string& version) {
    database::Connection connection;
    connection.setDatabaseName(name);
    connection.connect();
    connection.executeImmediate("update T_VERSION_BASE set VER_VERSION = '" +
                                version + "'");
    connection.commit();
    connection.disconnect();
  }

  // Embedded, a folder the server cannot reach: plain paths stay embedded.
  testsupport::TempDir dir_{GetParam() ? testsupport::Reach::Server
                                       : testsupport::Reach::Private};
};

INSTANTIATE_TEST_SUITE_P(Modes, BrowseScenario, ::testing::Values(false, true),
                         [](const auto& info) {
                           return info.param ? "Server" : "Embedded";
                         });

// Folder keys 5, 12 and 123: entries, selection, the key variable, the grid
// of that very folder (null names as empty cells, Latin-1 accents), the
// counter, an empty folder, and a second "Connecter" on a connected side.
TEST_P(BrowseScenario, FolderListsSelectionAndGrids) {
  const std::string families = makeFamilies("familles.fdb");
  struct Case {
    const char* script;
    Lines shown;
    Lines origin;       // empty: not checked
    Lines destination;  // empty: not checked
  };
  const Case cases[] = {
      {"origin {F}\ndump\n",
       {"status: Base d'origine connectée."},
       kOriginState,
       {}},
      {"origin {F}\nselect-origin 12\ndump\n",
       {"status: Base d'origine connectée."},
       {"state: LabelBaseSource: Base d'origine version 5.060",
        "state: LabelSource: Individus à importer: 1",
        "state: ComboBoxDossierSource: 5 , Famille | *12, Famille | 123, "
        "Famille",
        "state: DossierSource: 12", "state: GridSource: 1 rows",
        "state: GridSource 1: 1 | 20 | Martin | Paul"},
       {}},
      {"origin {F}\nselect-origin 123\ndump\n",
       {"status: Base d'origine connectée."},
       {"state: LabelBaseSource: Base d'origine version 5.060",
        "state: LabelSource: Individus à importer: 0",
        "state: ComboBoxDossierSource: 5 , Famille | 12, Famille | *123, "
        "Famille",
        "state: DossierSource: 123", "state: GridSource: 0 rows"},
       {}},
      // Reconnecting lists the folders again and selects the first.
      {"origin {F}\nselect-origin 12\norigin {F}\ndump\n",
       {"status: Base d'origine connectée.",
        "status: Base d'origine connectée."},
       kOriginState,
       {}},
      {"destination {F}\nselect-destination 12\ndump\n",
       {"status: Base de destination connectée."},
       {},
       {"state: LabelBaseCible: Base de destination version 5.060",
        "state: LabelCible: Individus dans le dossier de destination: 1",
        "state: ComboBoxDossierCible: 5 , Famille | *12, Famille | 123, "
        "Famille",
        "state: DossierCible: 12", "state: GridCible: 1 rows",
        "state: GridCible 1: 1 | 20 | Martin | Paul"}},
      {"destination {F}\nselect-destination 123\ndump\n",
       {"status: Base de destination connectée."},
       {},
       {"state: LabelBaseCible: Base de destination version 5.060",
        "state: LabelCible: Individus dans le dossier de destination: 0",
        "state: ComboBoxDossierCible: 5 , Famille | 12, Famille | *123, "
        "Famille",
        "state: DossierCible: 123", "state: GridCible: 0 rows"}},
      {"destination {F}\ndestination {F}\ndump\n",
       {"status: Base de destination connectée.",
        "status: Base de destination connectée."},
       {},
       {"state: LabelBaseCible: Base de destination version 5.060",
        "state: LabelCible: Individus dans le dossier de destination: 3",
        "state: ComboBoxDossierCible: *5 , Famille | 12, Famille | 123, "
        "Famille",
        "state: DossierCible: 5", "state: GridCible: 3 rows",
        "state: GridCible 1: 1 | 3 |  | ",
        "state: GridCible 2: 2 | 7 | Dupont | Jean",
        "state: GridCible 3: 3 | 9 | Lefèvre | Zoé"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const scenario::Result result =
        scenario::run(expand(c.script, {{"F", families}}));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(shown(result), c.shown);
    if (!c.origin.empty()) {
      EXPECT_EQ(originState(result), c.origin);
    }
    if (!c.destination.empty()) {
      EXPECT_EQ(destinationState(result), c.destination);
    }
  }
}

// Versions are compared as texts, byte by byte: the destination refuses
// below "4.052", the origin warns below "3.00".
TEST_P(BrowseScenario, VersionThresholds) {
  const std::string base = makeDatabase("version.fdb", "5.060", {{1, "Un"}});
  struct Case {
    bool destination;
    const char* version;
    bool below;
  };
  const Case cases[] = {
      {true, "4.052", false}, {true, "4.06", false}, {true, "4.1", false},
      {true, "4.05", true},   {true, "4.0", true},   {true, "10.1", true},
      {false, "2.9", true},   {false, "10.0", true}, {false, "3.00", false},
      {false, "3.1", false},
  };
  for (const Case& c : cases) {
    const std::string version = c.version;
    SCOPED_TRACE((c.destination ? "destination " : "origin ") + version);
    setVersion(base, version);
    const scenario::Result result = scenario::run(
        (c.destination ? "destination " : "origin ") + base + "\ndump\n");
    EXPECT_EQ(result.exitCode, 0);
    Lines expectedShown;
    Lines expectedState;
    if (c.destination) {
      if (c.below) {
        // Refused: the destination is not kept, so the selection that
        // follows fails on the empty list.
        expectedShown = {"message: Erreur BASE : Version: " + version +
                             " trop basse pour l'importation",
                         kDestinationError};
        expectedState = {
            "state: LabelBaseCible: Base de destination version " + version,
            "state: LabelCible: Individus dans le dossier de destination",
            "state: ComboBoxDossierCible: ", "state: DossierCible: ",
            "state: GridCible: 0 rows"};
      } else {
        expectedShown = {"status: Base de destination connectée."};
        expectedState = {
            "state: LabelBaseCible: Base de destination version " + version,
            "state: LabelCible: Individus dans le dossier de destination: 0",
            "state: ComboBoxDossierCible: *1 , Un", "state: DossierCible: 1",
            "state: GridCible: 0 rows"};
      }
      EXPECT_EQ(destinationState(result), expectedState);
    } else {
      if (c.below)
        expectedShown.push_back(
            "message: Attention BASE : Version: " + version +
            "\\r\\nContrôler la base de destination après "
            "importation");
      expectedShown.push_back("status: Base d'origine connectée.");
      expectedState = {
          "state: LabelBaseSource: Base d'origine version " + version,
          "state: LabelSource: Individus à importer: 0",
          "state: ComboBoxDossierSource: *1 , Un", "state: DossierSource: 1",
          "state: GridSource: 0 rows"};
      EXPECT_EQ(originState(result), expectedState);
    }
    EXPECT_EQ(shown(result), expectedShown);
  }
}

// A refused destination after an accepted one: the previous list stays, its
// first entry is selected and the selection fails on the closed connection;
// "Importer" then finds no destination.
TEST_P(BrowseScenario, RefusedDestinationIsNotKept) {
  const std::string families = makeFamilies("familles.fdb");
  const std::string old = makeDatabase("ancienne.fdb", "4.0", {{1, "Un"}});
  const scenario::Result result =
      scenario::run(expand("origin {F}\n"
                           "destination {F}\n"
                           "select-destination 12\n"
                           "destination {O}\n"
                           "dump\n"
                           "click Importer\n",
                           {{"F", families}, {"O", old}}));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(shown(result),
            (Lines{"status: Base d'origine connectée.",
                   "status: Base de destination connectée.",
                   "message: Erreur BASE : Version: 4.0 trop basse pour "
                   "l'importation",
                   kDestinationError,
                   "message: Opération interdite\\r\\nDossier d'origine ou de "
                   "destination non défini"}));
  // The grid keeps what it held before the failing step.
  EXPECT_EQ(destinationState(result),
            (Lines{"state: LabelBaseCible: Base de destination version 4.0",
                   "state: LabelCible: Individus dans le dossier de "
                   "destination: 1",
                   "state: ComboBoxDossierCible: *5 , Famille | 12, Famille | "
                   "123, Famille",
                   "state: DossierCible: 5", "state: GridCible: 1 rows",
                   "state: GridCible 1: 1 | 20 | Martin | Paul"}));
}

// Connection failures leave the side as it was; errors of the version query
// reach the default error report.
TEST_P(BrowseScenario, ConnectionFailures) {
  const std::string families = makeFamilies("familles.fdb");
  const std::string noFolder = makeDatabase("sans-dossier.fdb", "5.060", {});
  const std::string notDatabase = dir_.file("texte.fdb");
  std::ofstream(notDatabase) << "Ceci n'est pas une base.\n";
  const std::string notDatabaseName = path("texte.fdb");
  {
    // A database without the schema: no T_VERSION_BASE.
    database::Connection connection;
    connection.setDatabaseName(path("vide.fdb"));
    connection.createDatabase();
    connection.disconnect();
  }
  const std::vector<std::pair<std::string, std::string>> paths = {
      {"F", families},
      {"N", noFolder},
      {"T", notDatabaseName},
      {"V", path("vide.fdb")},
      {"A", path("absente.fdb")}};
  const Lines initialOrigin = {
      "state: LabelBaseSource: Base d'origine",
      "state: LabelSource: Individus à importer",
      "state: ComboBoxDossierSource: ", "state: DossierSource: ",
      "state: GridSource: 0 rows"};
  struct Case {
    const char* script;
    Lines shown;
    Lines origin;  // empty: not checked
  };
  const Case cases[] = {
      {"origin {A}\ndump\n", {kOriginError}, initialOrigin},
      {"origin {T}\ndump\n", {kOriginError}, initialOrigin},
      // The destination's selection runs on after a failed connection.
      {"destination {A}\n", {kDestinationError, kDestinationError}, {}},
      // A failure after a success keeps the list, key and grid.
      {"origin {F}\norigin {A}\ndump\n",
       {"status: Base d'origine connectée.", kOriginError},
       kOriginState},
      // No folder: the selection fails on the empty key.
      {"origin {N}\ndump\n",
       {"status: Base d'origine connectée.", kOriginError},
       {"state: LabelBaseSource: Base d'origine version 5.060",
        "state: LabelSource: Individus à importer",
        "state: ComboBoxDossierSource: ", "state: DossierSource: ",
        "state: GridSource: 0 rows"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const scenario::Result result = scenario::run(expand(c.script, paths));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(shown(result), c.shown);
    if (!c.origin.empty()) {
      EXPECT_EQ(originState(result), c.origin);
    }
  }
}

// A Firebird database that is not a genealogy database is refused on either
// side and not kept open: nothing can act on it, and its file stays as it
// was.
TEST_P(BrowseScenario, ForeignDatabaseIsRefusedAndNotKept) {
  const std::string foreign = path("autre.fdb");
  {
    database::Connection connection;
    connection.setDatabaseName(foreign);
    connection.createDatabase();
    connection.executeImmediate("create table CLIENTS (ID integer)");
    connection.commit();
    connection.executeImmediate("insert into CLIENTS values (7)");
    connection.commit();
    connection.disconnect();
  }
  const std::string file = dir_.file("autre.fdb");
  const auto sizeBefore = std::filesystem::file_size(file);
  const std::string refusal =
      "message: Erreur BASE : Base non reconnue\\r\\n(table T_VERSION_BASE "
      "absente)";
  const scenario::Result result =
      scenario::run(expand("origin {X}\ndestination {X}\ndump\nclick Importer\n"
                           "menu &Optimiser la base\nmenu &Nouveau dossier\n",
                           {{"X", foreign}}));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(shown(result),
            (Lines{refusal, refusal, kDestinationError,
                   "message: Opération interdite\\r\\nDossier d'origine ou "
                   "de destination non défini",
                   "message: Opération interdite\\r\\nBase de destination "
                   "non définie",
                   "message: Opération interdite\\r\\nBase de destination "
                   "non définie"}));
  EXPECT_EQ(originState(result),
            (Lines{"state: LabelBaseSource: Base d'origine",
                   "state: LabelSource: Individus à importer",
                   "state: ComboBoxDossierSource: ", "state: DossierSource: ",
                   "state: GridSource: 0 rows"}));
  // Neither rebuilt nor written to.
  EXPECT_EQ(std::filesystem::file_size(file), sizeBefore);
  database::Connection connection;
  connection.setDatabaseName(foreign);
  connection.connect();
  database::Query query(connection);
  query.setText(
      "select list(trim(RDB$RELATION_NAME)) || ' ' || (select list(ID) from "
      "CLIENTS) from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG,0)=0");
  query.open();
  EXPECT_EQ(query.field(0).asText(), "CLIENTS 7");
}

// A failed connection keeps its message and gives its reason as the box's
// detail, on the line right after it: in French first where the cause is
// known, then the engine's own text. On the destination side the second
// message (the selection on no connection) has no detail: it would only
// mislead. A path the client library must not see is refused on either
// side, and nothing crashes.
TEST_P(BrowseScenario, ConnectionFailuresTellTheirCause) {
  const std::string families = makeFamilies("familles.fdb");
  struct Case {
    const char* name;
    std::string database;
    const char* french;              // the detail's first line; nullptr: none
    const char* cause;               // a piece of the system's text below it
    const char* password = nullptr;  // nullptr: the run's own
    std::function<void()> undo = {};
  };
  const auto file = [this](const char* name, const std::string& content) {
    std::ofstream(dir_.file(name), std::ios::binary) << content;
    std::filesystem::permissions(dir_.file(name), std::filesystem::perms(0666));
    return path(name);
  };
  std::string noise(65536, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i)
    noise[i] = static_cast<char>(i * 7919 % 251);

  std::vector<Case> cases = {
      // Whichever engine looked for it last, the file's absence is told,
      // not a folder the server may not enter.
      {"missing file", path("absente.fdb"),
       "Le fichier de la base est introuvable.",
       "absente.fdb\"\\n-Error while trying to open file\\n-No such file"},
      {"not a database", file("bruit.fdb", noise),
       "Le fichier n'est pas une base de données Firebird.",
       "is not a valid database"},
      {"shorter than a database", file("texte.fdb", "bonjour\n"),
       "Le fichier n'est pas une base de données Firebird.",
       "File size is less than expected"},
  };
  // Shut down by its administrator.
  database::ServiceTarget target;
  target.tcp = GetParam();
  target.server = GetParam() ? testsupport::testServer() : "";
  target.databasePath = dir_.file("arrete.fdb");
  const std::string stopped = makeFamilies("arrete.fdb");
  database::shutDown(target);
  cases.push_back({"shut down", stopped,
                   "La base est arrêtée (shutdown) : elle n'accepte aucune "
                   "connexion.",
                   "shutdown", nullptr,
                   [target] { database::bringOnline(target); }});
  // A file the program (and the run's server, of the same account) may not
  // write: without write permission, or immutable for root, who writes
  // anywhere else.
  const std::string frozen = makeFamilies("fige.fdb");
  const std::string frozenFile = dir_.file("fige.fdb");
  const auto frozenCase = [&](std::function<void()> undo) {
    cases.push_back({"a file no one may write", frozen,
                     "Le droit de lire ou d'écrire le fichier de la base est "
                     "refusé.",
                     "no permission for read-write access", nullptr,
                     std::move(undo)});
  };
  if (::geteuid() != 0) {
    std::filesystem::permissions(frozenFile, std::filesystem::perms(0444));
    frozenCase([frozenFile] {
      std::filesystem::permissions(frozenFile, std::filesystem::perms(0666));
    });
  } else if (std::system(
                 ("chattr +i " + frozenFile + " 2>/dev/null").c_str()) == 0) {
    frozenCase(
        [frozenFile] { std::system(("chattr -i " + frozenFile).c_str()); });
  }
  // Held by the engine inside another program.
  database::Connection holder;
  if (!GetParam()) {
    holder.setDatabaseName(families);
    holder.connect();
    ASSERT_EQ(holder.route(), database::Route::Embedded);
    cases.push_back({"opened by another program's engine", families,
                     "La base est déjà ouverte par un autre programme, avec "
                     "son propre moteur Firebird.",
                     "Database already opened with engine instance", nullptr,
                     [&holder] { holder.disconnect(); }});
  }
  if (GetParam()) {
    cases.push_back(
        {"wrong password", families, nullptr, "password", "mauvais"});
    cases.push_back({"closed port", "localhost/1:" + dir_.file("familles.fdb"),
                     nullptr, "Unable to complete network request"});
  } else {
    // Plain paths the client library never sees.
    std::filesystem::create_symlink("boucle-b.fdb",
                                    dir_.path() / "boucle-a.fdb");
    std::filesystem::create_symlink("boucle-a.fdb",
                                    dir_.path() / "boucle-b.fdb");
    cases.push_back({"a loop of symbolic links", dir_.file("boucle-a.fdb"),
                     "Le chemin de la base boucle sur des liens symboliques.",
                     "Too many levels of symbolic links"});
    cases.push_back(
        {"a name too long", dir_.file(std::string(300, 'a') + ".fdb"),
         "Le chemin de la base, ou l'un de ses noms, est trop long.",
         "File name too long"});
    cases.push_back({"a device", "/dev/zero",
                     "Le chemin ne désigne pas un fichier ordinaire : ce "
                     "n'est pas une base de données.",
                     "\"/dev/zero\": Not a regular file"});
    cases.push_back({"a folder", dir_.path().string(),
                     "Le chemin ne désigne pas un fichier ordinaire : ce "
                     "n'est pas une base de données.",
                     "Is a directory"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ScopedPassword> password;
    if (c.password) password.emplace(c.password);
    const scenario::Result result = scenario::run(
        "origin " + c.database + "\ndestination " + c.database + "\n");
    if (c.undo) c.undo();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const Lines lines =
        scenario::linesStartingWith(result, {"message:", "detail:"});
    ASSERT_EQ(lines.size(), 5u) << result.output;
    EXPECT_EQ(lines[0], kOriginError);
    EXPECT_EQ(lines[2], kDestinationError);
    EXPECT_EQ(lines[4], kDestinationError);
    EXPECT_EQ(lines[3], lines[1]);
    const std::string& detail = lines[1];
    const std::string first =
        std::string("detail: ") + (c.french ? c.french : "");
    EXPECT_EQ(detail.rfind(first, 0), 0u) << detail;
    if (c.french) {
      EXPECT_EQ(detail.find("\\r\\n", first.size()), first.size()) << detail;
    }
    EXPECT_NE(detail.find(c.cause), std::string::npos) << detail;
    // Only a missing file speaks of a missing file (not /dev/zero).
    if (std::string(c.name) != "missing file") {
      EXPECT_EQ(detail.find("No such file"), std::string::npos) << detail;
    }
  }
}

// The edit still showing its prompt text names no database.
TEST(BrowseScenarioAtStart, PromptTextIsNoDatabase) {
  const scenario::Result result =
      scenario::run("click Connecter-origin\nclick Connecter-destination\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(shown(result),
            (Lines{kOriginError, kDestinationError, kDestinationError}));
}

TEST(VersionBelow, ComparesTextsByteByByte) {
  struct Case {
    const char* version;
    const char* threshold;
    bool below;
  };
  const Case cases[] = {
      {"4.052", "4.052", false}, {"4.06", "4.052", false},
      {"4.1", "4.052", false},   {"5.060", "4.052", false},
      {"4.05", "4.052", true},   {"4.0", "4.052", true},
      {"10.1", "4.052", true},   {"", "4.052", true},
      {"2.9", "3.00", true},     {"10.0", "3.00", true},
      {"3.00", "3.00", false},   {"3.1", "3.00", false},
      {"3.0", "3.00", true},     {"\xe9", "3.00", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(browse::versionBelow(c.version, c.threshold), c.below)
        << c.version << " against " << c.threshold;
}

}  // namespace
