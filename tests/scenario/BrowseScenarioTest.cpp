// Connecting and browsing, played through the scenario player on real
// databases: embedded files and the loopback server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ScenarioRunner.h"
#include "Script.h"
#include "TestDatabase.h"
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

using testsupport::Route;

// Embedded files, or the loopback server: the route is the parameter, or the
// second part of a (case, route) parameter.
Route routeOf(Route route) { return route; }

template <typename Case>
Route routeOf(const std::tuple<Case, Route>& param) {
  return std::get<1>(param);
}

template <typename Param>
class Browsing : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override { SKIP_WITHOUT_ROUTE(route()); }

  Route route() const { return routeOf(this->GetParam()); }
  bool server() const { return route() == Route::Server; }

  // The name a database is reached by on this route.
  std::string path(const std::string& file) const {
    const std::string local = dir_.file(file);
    return server() ? testsupport::throughServer(local) : local;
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
  testsupport::TempDir dir_{testsupport::reachOf(route())};
};

// A test on each route.
class BrowseScenario : public Browsing<Route> {};

INSTANTIATE_TEST_SUITE_P(Modes, BrowseScenario,
                         ::testing::Values(Route::Embedded, Route::Server),
                         testsupport::CaseName());

// A case of a table on each route, or on the one it is for.
template <typename Case>
class BrowseCase : public Browsing<std::tuple<Case, Route>> {
 protected:
  const Case& scenarioCase() const { return std::get<0>(this->GetParam()); }
};

const auto kRoutes = ::testing::Values(Route::Embedded, Route::Server);

struct FolderCase {
  const char* name;
  const char* script;
  Lines shown;
  Lines origin;       // empty: not checked
  Lines destination;  // empty: not checked
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class BrowseFolders : public BrowseCase<FolderCase> {};

// Folder keys 5, 12 and 123: entries, selection, the key variable, the grid
// of that very folder (null names as empty cells, Latin-1 accents), the
// counter, an empty folder, and a second "Connecter" on a connected side.
TEST_P(BrowseFolders, FolderListsSelectionAndGrids) {
  const FolderCase& c = scenarioCase();
  const std::string families = makeFamilies("familles.fdb");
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

INSTANTIATE_TEST_SUITE_P(
    Modes, BrowseFolders,
    ::testing::Combine(
        ::testing::ValuesIn(std::vector<FolderCase>{
            {"Origin",
             "origin {F}\ndump\n",
             {"status: Base d'origine connectée."},
             kOriginState,
             {}},
            {"OriginFolder12",
             "origin {F}\nselect-origin 12\ndump\n",
             {"status: Base d'origine connectée."},
             {"state: LabelBaseSource: Base d'origine version 5.060",
              "state: LabelSource: Individus à importer: 1",
              "state: ComboBoxDossierSource: 5 , Famille | *12, Famille | 123, "
              "Famille",
              "state: DossierSource: 12", "state: GridSource: 1 rows",
              "state: GridSource 1: 1 | 20 | Martin | Paul"},
             {}},
            {"OriginEmptyFolder123",
             "origin {F}\nselect-origin 123\ndump\n",
             {"status: Base d'origine connectée."},
             {"state: LabelBaseSource: Base d'origine version 5.060",
              "state: LabelSource: Individus à importer: 0",
              "state: ComboBoxDossierSource: 5 , Famille | 12, Famille | *123, "
              "Famille",
              "state: DossierSource: 123", "state: GridSource: 0 rows"},
             {}},
            // Reconnecting lists the folders again and selects the first.
            {"OriginConnectedAgain",
             "origin {F}\nselect-origin 12\norigin {F}\ndump\n",
             {"status: Base d'origine connectée.",
              "status: Base d'origine connectée."},
             kOriginState,
             {}},
            {"DestinationFolder12",
             "destination {F}\nselect-destination 12\ndump\n",
             {"status: Base de destination connectée."},
             {},
             {"state: LabelBaseCible: Base de destination version 5.060",
              "state: LabelCible: Individus dans le dossier de destination: 1",
              "state: ComboBoxDossierCible: 5 , Famille | *12, Famille | 123, "
              "Famille",
              "state: DossierCible: 12", "state: GridCible: 1 rows",
              "state: GridCible 1: 1 | 20 | Martin | Paul"}},
            {"DestinationEmptyFolder123",
             "destination {F}\nselect-destination 123\ndump\n",
             {"status: Base de destination connectée."},
             {},
             {"state: LabelBaseCible: Base de destination version 5.060",
              "state: LabelCible: Individus dans le dossier de destination: 0",
              "state: ComboBoxDossierCible: 5 , Famille | 12, Famille | *123, "
              "Famille",
              "state: DossierCible: 123", "state: GridCible: 0 rows"}},
            {"DestinationConnectedAgain",
             "destination {F}\ndestination {F}\ndump\n",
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
        }),
        kRoutes),
    testsupport::CaseName());

struct VersionCase {
  const char* name;
  bool destination;
  const char* version;
  bool below;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class BrowseVersions : public BrowseCase<VersionCase> {};

// Versions are compared as texts, byte by byte: the destination refuses
// below "4.052", the origin warns below "3.00".
TEST_P(BrowseVersions, VersionThresholds) {
  const VersionCase& c = scenarioCase();
  const std::string base = makeDatabase("version.fdb", "5.060", {{1, "Un"}});
  const std::string version = c.version;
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
      expectedShown.push_back("message: Attention BASE : Version: " + version +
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

INSTANTIATE_TEST_SUITE_P(
    Modes, BrowseVersions,
    ::testing::Combine(
        ::testing::Values(VersionCase{"Destination_4_052", true, "4.052",
                                      false},
                          VersionCase{"Destination_4_06", true, "4.06", false},
                          VersionCase{"Destination_4_1", true, "4.1", false},
                          VersionCase{"Destination_4_05", true, "4.05", true},
                          VersionCase{"Destination_4_0", true, "4.0", true},
                          VersionCase{"Destination_10_1", true, "10.1", true},
                          VersionCase{"Origin_2_9", false, "2.9", true},
                          VersionCase{"Origin_10_0", false, "10.0", true},
                          VersionCase{"Origin_3_00", false, "3.00", false},
                          VersionCase{"Origin_3_1", false, "3.1", false}),
        kRoutes),
    testsupport::CaseName());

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

struct FailureCase {
  const char* name;
  const char* script;
  Lines shown;
  Lines origin;  // empty: not checked
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class BrowseFailures : public BrowseCase<FailureCase> {};

const Lines kInitialOrigin = {
    "state: LabelBaseSource: Base d'origine",
    "state: LabelSource: Individus à importer",
    "state: ComboBoxDossierSource: ", "state: DossierSource: ",
    "state: GridSource: 0 rows"};

// Connection failures leave the side as it was; errors of the version query
// reach the default error report.
TEST_P(BrowseFailures, ConnectionFailures) {
  const FailureCase& c = scenarioCase();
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
  const scenario::Result result = scenario::run(expand(c.script, paths));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(shown(result), c.shown);
  if (!c.origin.empty()) {
    EXPECT_EQ(originState(result), c.origin);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, BrowseFailures,
    ::testing::Combine(
        ::testing::ValuesIn(std::vector<FailureCase>{
            {"OriginMissing",
             "origin {A}\ndump\n",
             {kOriginError},
             kInitialOrigin},
            {"OriginNotADatabase",
             "origin {T}\ndump\n",
             {kOriginError},
             kInitialOrigin},
            // The destination's selection runs on after a failed connection.
            {"DestinationMissing",
             "destination {A}\n",
             {kDestinationError, kDestinationError},
             {}},
            // A failure after a success keeps the list, key and grid.
            {"OriginMissingAfterASuccess",
             "origin {F}\norigin {A}\ndump\n",
             {"status: Base d'origine connectée.", kOriginError},
             kOriginState},
            // No folder: the selection fails on the empty key.
            {"OriginWithoutFolder",
             "origin {N}\ndump\n",
             {"status: Base d'origine connectée.", kOriginError},
             {"state: LabelBaseSource: Base d'origine version 5.060",
              "state: LabelSource: Individus à importer",
              "state: ComboBoxDossierSource: ", "state: DossierSource: ",
              "state: GridSource: 0 rows"}},
        }),
        kRoutes),
    testsupport::CaseName());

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

// What a case connects to, made by the test, and what puts back what the
// case changed once the player has run; or why the machine cannot have it.
struct Target {
  std::string database;
  std::function<void()> undo = {};
  std::string lacking = {};
};

class BrowseCauses;

struct CauseCase {
  std::string name;
  std::function<Target(BrowseCauses&)> prepare;
  const char* french;              // the detail's first line; nullptr: none
  const char* cause;               // a piece of the system's text below it
  const char* password = nullptr;  // nullptr: the run's own
};

void PrintTo(const CauseCase& c, std::ostream* os) { *os << c.name; }

class BrowseCauses : public BrowseCase<CauseCase> {
 public:
  static std::vector<std::tuple<CauseCase, Route>> cases();

 protected:
  // A file of that content, which the run's server may open too.
  std::string file(const char* name, const std::string& content) {
    std::ofstream(dir_.file(name), std::ios::binary) << content;
    std::filesystem::permissions(dir_.file(name), std::filesystem::perms(0666));
    return path(name);
  }
};

// A failed connection keeps its message and gives its reason as the box's
// detail, on the line right after it: in French first where the cause is
// known, then the engine's own text. On the destination side the second
// message (the selection on no connection) has no detail: it would only
// mislead. A path the client library must not see is refused on either
// side, and nothing crashes.
TEST_P(BrowseCauses, ConnectionFailuresTellTheirCause) {
  const CauseCase& c = scenarioCase();
  const Target target = c.prepare(*this);
  if (!target.lacking.empty()) GTEST_SKIP() << target.lacking;
  std::optional<ScopedPassword> password;
  if (c.password) password.emplace(c.password);
  const scenario::Result result = scenario::run(
      "origin " + target.database + "\ndestination " + target.database + "\n");
  if (target.undo) target.undo();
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
  if (std::string(c.name) != "MissingFile") {
    EXPECT_EQ(detail.find("No such file"), std::string::npos) << detail;
  }
}

std::vector<std::tuple<CauseCase, Route>> BrowseCauses::cases() {
  const std::vector<CauseCase> eitherRoute = {
      // Whichever engine looked for it last, the file's absence is told,
      // not a folder the server may not enter.
      {"MissingFile",
       [](BrowseCauses& t) { return Target{t.path("absente.fdb")}; },
       "Le fichier de la base est introuvable.",
       "absente.fdb\"\\n-Error while trying to open file\\n-No such file"},
      {"NotADatabase",
       [](BrowseCauses& t) {
         std::string noise(65536, '\0');
         for (std::size_t i = 0; i < noise.size(); ++i)
           noise[i] = static_cast<char>(i * 7919 % 251);
         return Target{t.file("bruit.fdb", noise)};
       },
       "Le fichier n'est pas une base de données Firebird.",
       "is not a valid database"},
      {"ShorterThanADatabase",
       [](BrowseCauses& t) { return Target{t.file("texte.fdb", "bonjour\n")}; },
       "Le fichier n'est pas une base de données Firebird.",
       "File size is less than expected"},
      // Shut down by its administrator.
      {"ShutDown",
       [](BrowseCauses& t) {
         database::ServiceTarget target;
         target.tcp = t.server();
         target.server = t.server() ? testsupport::testServer() : "";
         target.databasePath = t.dir_.file("arrete.fdb");
         const std::string stopped = t.makeFamilies("arrete.fdb");
         database::shutDown(target);
         return Target{stopped, [target] { database::bringOnline(target); }};
       },
       "La base est arrêtée (shutdown) : elle n'accepte aucune connexion.",
       "shutdown"},
      // A file the program (and the run's server, of the same account) may
      // not write: without write permission, or immutable for root, who
      // writes anywhere else.
      {"AFileNoOneMayWrite",
       [](BrowseCauses& t) {
         const std::string frozen = t.makeFamilies("fige.fdb");
         const std::string frozenFile = t.dir_.file("fige.fdb");
         if (::geteuid() != 0) {
           std::filesystem::permissions(frozenFile,
                                        std::filesystem::perms(0444));
           return Target{frozen, [frozenFile] {
                           std::filesystem::permissions(
                               frozenFile, std::filesystem::perms(0666));
                         }};
         }
         if (std::system(
                 ("chattr +i " + frozenFile + " 2>/dev/null").c_str()) != 0)
           return Target{frozen, {}, "no immutable files here"};
         return Target{frozen, [frozenFile] {
                         std::system(("chattr -i " + frozenFile).c_str());
                       }};
       },
       "Le droit de lire ou d'écrire le fichier de la base est refusé.",
       "no permission for read-write access"},
  };
  const std::vector<CauseCase> embedded = {
      // Held by the engine inside another program.
      {"OpenedByAnotherProgramsEngine",
       [](BrowseCauses& t) {
         const std::string families = t.makeFamilies("familles.fdb");
         auto holder = std::make_shared<database::Connection>();
         holder->setDatabaseName(families);
         holder->connect();
         EXPECT_EQ(holder->route(), database::Route::Embedded);
         return Target{families, [holder] { holder->disconnect(); }};
       },
       "La base est déjà ouverte par un autre programme, avec son propre "
       "moteur Firebird.",
       "Database already opened with engine instance"},
      // Plain paths the client library never sees.
      {"ALoopOfSymbolicLinks",
       [](BrowseCauses& t) {
         std::filesystem::create_symlink("boucle-b.fdb",
                                         t.dir_.path() / "boucle-a.fdb");
         std::filesystem::create_symlink("boucle-a.fdb",
                                         t.dir_.path() / "boucle-b.fdb");
         return Target{t.dir_.file("boucle-a.fdb")};
       },
       "Le chemin de la base boucle sur des liens symboliques.",
       "Too many levels of symbolic links"},
      {"ANameTooLong",
       [](BrowseCauses& t) {
         return Target{t.dir_.file(std::string(300, 'a') + ".fdb")};
       },
       "Le chemin de la base, ou l'un de ses noms, est trop long.",
       "File name too long"},
      {"ADevice", [](BrowseCauses&) { return Target{"/dev/zero"}; },
       "Le chemin ne désigne pas un fichier ordinaire : ce n'est pas une base "
       "de données.",
       "\"/dev/zero\": Not a regular file"},
      {"AFolder",
       [](BrowseCauses& t) { return Target{t.dir_.path().string()}; },
       "Le chemin ne désigne pas un fichier ordinaire : ce n'est pas une base "
       "de données.",
       "Is a directory"},
  };
  const std::vector<CauseCase> throughTheServer = {
      {"WrongPassword",
       [](BrowseCauses& t) { return Target{t.makeFamilies("familles.fdb")}; },
       nullptr, "password", "mauvais"},
      {"ClosedPort",
       [](BrowseCauses& t) {
         return Target{"localhost/1:" + t.dir_.file("familles.fdb")};
       },
       nullptr, "Unable to complete network request"},
  };
  std::vector<std::tuple<CauseCase, Route>> all;
  for (const Route route : {Route::Embedded, Route::Server})
    for (const CauseCase& c : eitherRoute) all.emplace_back(c, route);
  for (const CauseCase& c : embedded) all.emplace_back(c, Route::Embedded);
  for (const CauseCase& c : throughTheServer)
    all.emplace_back(c, Route::Server);
  return all;
}

INSTANTIATE_TEST_SUITE_P(Modes, BrowseCauses,
                         ::testing::ValuesIn(BrowseCauses::cases()),
                         testsupport::CaseName());

// The edit still showing its prompt text names no database.
TEST(BrowseScenarioAtStart, PromptTextIsNoDatabase) {
  const scenario::Result result =
      scenario::run("click Connecter-origin\nclick Connecter-destination\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(shown(result),
            (Lines{kOriginError, kDestinationError, kDestinationError}));
}

}  // namespace
