// Real family trees imported into a folder that already holds other rows,
// then compared as graphs: embedded and through the loopback server. Also
// parents read before and after their children.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "ImportSupport.h"
#include "ScenarioRunner.h"
#include "TestDatabase.h"
#include "database/Connection.h"
#include "support/TestSupport.h"
#include "support/Trees.h"

namespace {

class RoundTrip
    : public ::testing::TestWithParam<std::tuple<testsupport::Tree, bool>> {};

TEST_P(RoundTrip, ImportsTheWholeTreeAndNothingElse) {
  const auto& [tree, throughServer] = GetParam();
  const std::string& gedcom = tree.file;
  if (throughServer) SKIP_WITHOUT_SERVER();
  // A folder the server cannot reach keeps plain paths embedded.
  testsupport::TempDir dir(throughServer ? testsupport::Reach::Server
                                         : testsupport::Reach::Private);
  auto name = [&](const std::string& file) {
    return throughServer ? testsupport::throughServer(dir.file(file))
                         : dir.file(file);
  };
  const std::string origin = name("origine.fdb");
  const std::string destination = name("destination.fdb");

  // The rows of every table that belong to a folder, by its folder column.
  const auto folderColumns = testdb::folderTables();
  const auto folderRows = [&](database::Connection& db, int folder) {
    std::map<std::string, std::int64_t> rows;
    for (const auto& [table, column] : folderColumns)
      rows[table] =
          testdb::countRows(db, table, column + "=" + std::to_string(folder));
    return rows;
  };

  std::vector<std::string> originGraph;
  std::map<std::string, std::int64_t> originRows, destinationBefore;
  {
    database::Connection db;
    db.setDatabaseName(origin);
    testdb::createDatabase(db);
    testdb::addFolder(db, "Voisin", 1);
    testdb::addFolder(db, "Arbre", 2);
    testdb::generateFolder(db, 1, {.individuals = 40});
    testdb::loadGedcom(db, 2, gedcom);
    originGraph = importtest::folderGraph(db, 2, /*asImported=*/true);
    originRows = folderRows(db, 2);
    db.disconnect();
  }
  ASSERT_GT(originGraph.size(), 100u);
  std::vector<std::string> before3, before4;
  {
    database::Connection db;
    db.setDatabaseName(destination);
    testdb::createDatabase(db);
    testdb::addFolder(db, "Existant", 3);
    testdb::addFolder(db, "Voisin", 4);
    testdb::generateFolder(db, 3, {.individuals = 30, .seed = 3});
    testdb::generateFolder(db, 4, {.individuals = 20, .seed = 4});
    before3 = importtest::folderGraph(db, 3);
    before4 = importtest::folderGraph(db, 4);
    destinationBefore = folderRows(db, 3);
    db.disconnect();
  }

  const auto result =
      scenario::run(importtest::importScript(origin, 2, destination, 3));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const auto lines = importtest::runLines(result.lines);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "status: Importation terminée.");
  for (const std::string& line : lines)
    EXPECT_EQ(line.rfind("status:", 0), 0u) << line;

  auto db = importtest::open(destination);
  std::vector<std::string> expected = before3;
  expected.insert(expected.end(), originGraph.begin(), originGraph.end());
  std::sort(expected.begin(), expected.end());
  const auto after3 = importtest::folderGraph(*db, 3);
  EXPECT_EQ(after3.size(), expected.size());
  EXPECT_TRUE(after3 == expected);
  if (after3 != expected) {
    // The first difference is enough to see what went wrong.
    auto [a, b] = std::mismatch(after3.begin(), after3.end(), expected.begin(),
                                expected.end());
    if (a != after3.end()) ADD_FAILURE() << "imported: " << *a;
    if (b != expected.end()) ADD_FAILURE() << "expected: " << *b;
  }
  EXPECT_TRUE(importtest::folderGraph(*db, 4) == before4);

  // The report agrees with the destination, and every row of the origin
  // folder is either copied or told as left out.
  const auto reported = importtest::reportedTables(result.lines);
  const auto destinationAfter = folderRows(*db, 3);
  ASSERT_EQ(reported.size(), folderColumns.size()) << result.output;
  for (const auto& [table, column] : folderColumns) {
    SCOPED_TRACE(table);
    const importtest::ReportedTable& line = reported.at(table);
    EXPECT_EQ(line.copied,
              destinationAfter.at(table) - destinationBefore.at(table));
    EXPECT_EQ(line.copied + line.leftOut, originRows.at(table));
  }
  EXPECT_EQ(importtest::value(*db, "select count(*) from TQ_CONSANG"), "0");
}

// The shared trees add cases where present; none is needed.
INSTANTIATE_TEST_SUITE_P(
    Import, RoundTrip,
    ::testing::Combine(::testing::ValuesIn(testsupport::allTrees()),
                       ::testing::Bool()),
    [](const auto& info) {
      return std::get<0>(info.param).name +
             (std::get<1>(info.param) ? "_Server" : "_Embedded");
    });

// A parent read before its child and one read after it end up the same: the
// generated tree lists parents first; its copy in folder 2 lists them last.
class ParentOrder : public ::testing::TestWithParam<int> {};

std::vector<std::string> individualsOf(const std::vector<std::string>& graph) {
  std::vector<std::string> lines;
  for (const std::string& line : graph)
    if (line.rfind("INDIVIDU ", 0) == 0) lines.push_back(line);
  return lines;
}

TEST_P(ParentOrder, GivesEveryCopyItsParentsCopies) {
  const int folder = GetParam();
  testsupport::TempDir dir(testsupport::Reach::Private);
  const std::string origin = dir.file("origine.fdb");
  const std::string destination = dir.file("destination.fdb");
  std::vector<std::string> originGraph;
  {
    database::Connection db;
    db.setDatabaseName(origin);
    testdb::createDatabase(db);
    testdb::addFolder(db, "Ancêtres d'abord", 1);
    testdb::addFolder(db, "Enfants d'abord", 2);
    testdb::generateFolder(db, 1, {.individuals = 60});
    testdb::runScript(
        db,
        "insert into INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,"
        "PRENOM,SEXE) select CLE_FICHE+100000,2,CLE_PERE+100000,"
        "CLE_MERE+100000,NOM,PRENOM,SEXE from INDIVIDU where KLE_DOSSIER=1 "
        "order by CLE_FICHE desc;\ncommit;\n");
    originGraph = importtest::folderGraph(db, folder, /*asImported=*/true);
    db.disconnect();
  }
  {
    database::Connection db;
    db.setDatabaseName(destination);
    testdb::createDatabase(db);
    testdb::addFolder(db, "Arrivée", 3);
    // New keys must differ from the origin's for a key left untranslated
    // to show.
    testdb::addFolder(db, "Voisin", 4);
    testdb::generateFolder(db, 4, {.individuals = 7, .seed = 4});
    db.disconnect();
  }
  const auto result =
      scenario::run(importtest::importScript(origin, folder, destination, 3));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  auto db = importtest::open(destination);
  const auto imported = importtest::folderGraph(*db, 3);
  ASSERT_EQ(individualsOf(originGraph).size(), 60u);
  EXPECT_TRUE(individualsOf(imported) == individualsOf(originGraph));
  // The tree has parents to get wrong.
  EXPECT_NE(importtest::value(*db,
                              "select count(*) from INDIVIDU where "
                              "KLE_DOSSIER=3 and CLE_PERE is not null"),
            "0");
}

INSTANTIATE_TEST_SUITE_P(Import, ParentOrder, ::testing::Values(1, 2),
                         [](const auto& info) {
                           return info.param == 1 ? "ParentsFirst"
                                                  : "ChildrenFirst";
                         });

}  // namespace
