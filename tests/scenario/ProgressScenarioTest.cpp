// The progress bar of every long command, played through the scenario
// player: from 0 % to 100 %, never going back; "Arrêter" is hidden again
// once the command is over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScenarioRunner.h"
#include "TestDatabase.h"
#include "database/Connection.h"
#include "support/TestSupport.h"

namespace {

using Lines = std::vector<std::string>;

// The percentages a command showed, in order.
std::vector<int> percentages(const scenario::Result& result) {
  std::vector<int> shown;
  for (const std::string& line :
       scenario::linesStartingWith(result, {"progress: "}))
    shown.push_back(std::stoi(line.substr(10)));
  return shown;
}

// An origin folder of a generated tree, imported once into an empty
// destination folder: each command then has something to work on.
class ProgressScenario : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir(testsupport::Reach::Private);
    records_ = new testsupport::TempDir(testsupport::Reach::Private);
    database::Connection origin;
    origin.setDatabaseName(originPath());
    testdb::createDatabase(origin);
    testdb::addFolder(origin, "Famille", 1);
    testdb::generateFolder(origin, 1, {.individuals = 300});
    origin.disconnect();
    database::Connection destination;
    destination.setDatabaseName(destinationPath());
    testdb::createDatabase(destination);
    testdb::addFolder(destination, "Famille", 1);
    destination.disconnect();
    const scenario::Result imported =
        scenario::run(connected() + "click Importer\n", options());
    ASSERT_EQ(
        scenario::linesStartingWith(imported, {"status: Importation t"}).back(),
        "status: Importation terminée.")
        << imported.output;
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete records_;
  }

  static std::string originPath() { return dir_->file("origine.fdb"); }
  static std::string destinationPath() { return dir_->file("destination.fdb"); }
  static std::string connected() {
    return "origin " + originPath() + "\ndestination " + destinationPath() +
           "\n";
  }
  static scenario::RunOptions options() {
    return {.dataHome = records_->path().string()};
  }

  inline static testsupport::TempDir* dir_ = nullptr;
  inline static testsupport::TempDir* records_ = nullptr;
};

TEST_F(ProgressScenario, EveryLongCommandGoesFromZeroToAHundred) {
  struct Case {
    const char* name;
    std::string script;
  };
  const std::string run = "choose origine.fdb dossier 1\n";
  // The take-back last: it empties the folder the others look at.
  const Case cases[] = {
      {"preview", "menu &Aperçu de l'importation\n"},
      {"verification", run + "menu &Vérifier une importation\n"},
      {"optimisation", "menu &Optimiser la base\n"},
      {"take-back", run + "answer Retirer\nmenu &Retirer une importation\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const scenario::Result result =
        scenario::run(connected() + c.script + "dump\n", options());
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(scenario::linesStartingWith(result, {"error:"}), Lines{});
    const std::vector<int> shown = percentages(result);
    ASSERT_GE(shown.size(), 2u) << result.output;
    EXPECT_EQ(shown.front(), 0);
    EXPECT_EQ(shown.back(), 100);
    for (std::size_t i = 1; i < shown.size(); ++i)
      EXPECT_GT(shown[i], shown[i - 1]) << result.output;
    EXPECT_EQ(scenario::linesStartingWith(result, {"state: ButtonArreter"}),
              Lines{"state: ButtonArreter: hidden"});
  }
}

}  // namespace
