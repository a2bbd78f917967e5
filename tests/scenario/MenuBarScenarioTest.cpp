// The window's menu bar, keys and size played through the scenario player:
// what the dump shows of them, commands run from the menu bar and by keys,
// a grown window kept for the next start, the help window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ScenarioRunner.h"
#include "TestDatabase.h"
#include "database/Connection.h"
#include "support/TestSupport.h"

namespace {

using Lines = std::vector<std::string>;

const Lines kWindowAtStart = {
    "state: FMain: 716x439, resizable",
    "state: MenuBar: &Fichier | &Origine | &Destination | &Aide",
    "state: Menu &Fichier: &Quitter",
    "state: Menu &Origine: &Connecter | &Aperçu de l'importation | &Importer "
    "| Importer en &fusionnant",
    "state: Menu &Destination: &Connecter | &Nouveau dossier | &Modifier "
    "désignation | V&ider dossier | &Supprimer dossier | Vider la &base | "
    "&Optimiser la base | &Retirer une importation | &Vérifier une "
    "importation | Revoir le ra&pport d'une importation",
    "state: Menu &Aide: &Mode d'emploi | &Informations",
};

const std::string kRefused =
    "message: Opération interdite\\r\\nDossier d'origine ou de destination "
    "non défini";

Lines windowLines(const scenario::Result& result) {
  return scenario::linesStartingWith(
      result, {"state: FMain", "state: MenuBar", "state: Menu "});
}

Lines shown(const scenario::Result& result) {
  return scenario::linesStartingWith(
      result, {"message:", "error:", "confirm:", "popup:", "report:"});
}

// A genealogy database with one folder, "Famille", key 1.
class MenuBarScenario : public ::testing::Test {
 protected:
  testsupport::TempDir dir_;
  std::string base_ = dir_.file("base.fdb");

  void SetUp() override {
    testdb::createDatabase(base_);
    database::Connection connection;
    connection.setDatabaseName(base_);
    connection.connect();
    testdb::addFolder(connection, "Famille", 1);
    connection.disconnect();
  }
};

TEST_F(MenuBarScenario, DumpShowsTheWindowAndItsMenus) {
  const scenario::Result result = scenario::run("dump\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(windowLines(result), kWindowAtStart);
}

// A command from the menu bar is the button's or the popup item's: the
// same refusals, the same connection; a caption two menus hold is named
// with its menu.
TEST_F(MenuBarScenario, CommandsRunFromTheMenuBar) {
  struct Case {
    const char* name;
    std::string script;
    int exitCode;
    Lines shown;
  };
  const Case cases[] = {
      {"Importer", "menu &Importer\n", 0, {kRefused}},
      {"ConnecterDestination",
       "edit-destination " + base_ + "\nmenu &Destination > &Connecter\ndump\n",
       0,
       {"state: DossierCible: 1"}},
      {"ConnecterInTwoMenus", "menu &Connecter\nclick Informations\n", 1, {}},
      {"NotInThatMenu",
       "menu &Origine > &Quitter\nclick Informations\n",
       1,
       {}},
      {"Quitter", "menu &Quitter\n", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const scenario::Result result = scenario::run(c.script);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(scenario::linesStartingWith(
                  result, {"message:", "error:", "state: DossierCible"}),
              c.shown);
  }
}

// Enter in a path field connects its side; the buttons' own keys press
// them; Shift+F10 opens the popup menu of the focused list.
TEST_F(MenuBarScenario, KeysConnectPressAndOpenMenus) {
  const scenario::Result result = scenario::run(
      "focus FileNameEditBaseCible\n"
      "edit-destination " +
      base_ +
      "\n"
      "key Return\n"
      "dump\n"
      "key Alt+I\n"
      "focus ComboBoxDossierCible\n"
      "key Shift+F10\n");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(scenario::linesStartingWith(
                result, {"state: ComboBoxDossierCible", "state: DossierCible"}),
            (Lines{"state: ComboBoxDossierCible: *1 , Famille",
                   "state: DossierCible: 1"}));
  EXPECT_EQ(shown(result),
            (Lines{kRefused,
                   "popup: PopupMenuDossier: &Nouveau dossier | &Modifier "
                   "désignation | &Vider dossier | &Retirer une importation | "
                   "&Vérifier une importation | &Supprimer dossier"}));
}

// A window grown in one run opens grown in the next that keeps its settings
// in the same file; a run that keeps none opens at the design size.
TEST_F(MenuBarScenario, AGrownWindowIsKeptForTheNextStart) {
  const std::string settings = dir_.file("fenetre.ini");
  ::setenv("IMPORTATION_SCENARIO_SETTINGS", settings.c_str(), 1);
  const scenario::Result grown =
      scenario::run("resize 400 300\ndump\nresize 1000 700\ndump\n");
  const scenario::Result next = scenario::run("dump\n");
  ::unsetenv("IMPORTATION_SCENARIO_SETTINGS");
  const scenario::Result fresh = scenario::run("dump\n");
  EXPECT_EQ(scenario::linesStartingWith(grown, {"state: FMain"}),
            (Lines{"state: FMain: 716x439, resizable",
                   "state: FMain: 1000x700, resizable"}));
  EXPECT_EQ(scenario::linesStartingWith(next, {"state: FMain"}),
            Lines{"state: FMain: 1000x700, resizable"});
  EXPECT_EQ(scenario::linesStartingWith(fresh, {"state: FMain"}),
            Lines{"state: FMain: 716x439, resizable"});
}

// The help window tells each command and where the records of the runs are.
TEST_F(MenuBarScenario, HelpTellsTheCommandsAndWhereTheRecordsAre) {
  scenario::RunOptions options;
  options.dataHome = dir_.file("donnees");
  const scenario::Result result =
      scenario::run("menu &Aide > &Mode d'emploi\n", options);
  EXPECT_EQ(result.exitCode, 0);
  const Lines report = scenario::linesStartingWith(result, {"report:"});
  const auto has = [&](const std::string& line) {
    for (const std::string& shownLine : report)
      if (shownLine == "report: " + line) return true;
    return false;
  };
  EXPECT_TRUE(has("    " + options.dataHome +
                  "/Importation dossier de généalogie Lignora/releves"));
  for (const char* command :
       {"Connecter", "Aperçu de l'importation", "Importer",
        "Importer en fusionnant", "Nouveau dossier", "Modifier désignation",
        "Vider dossier", "Supprimer dossier", "Vider la base",
        "Optimiser la base", "Retirer une importation",
        "Vérifier une importation", "Revoir le rapport d'une importation",
        "Informations"}) {
    bool told = false;
    for (const std::string& line : report)
      told =
          told || line.rfind(std::string("report:   ") + command + " ", 0) == 0;
    EXPECT_TRUE(told) << command;
  }
}

}  // namespace
