// The program among others using the same databases: another program opens
// the destination while an import writes it, a lock another connection holds
// ends a command after a bounded wait, and a signal ends the program cleanly
// whether it is idle or in the middle of an import.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ScenarioRunner.h"
#include "TestDatabase.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using testsupport::Reach;
using testsupport::Route;

// The tables an import writes, with their row counts.
std::map<std::string, std::int64_t> counts(const std::string& name) {
  database::Connection db;
  db.setDatabaseName(name);
  db.connect();
  std::map<std::string, std::int64_t> rows;
  for (const char* table :
       {"INDIVIDU", "MULTIMEDIA", "EVENEMENTS_IND", "T_UNION", "SOURCES_RECORD",
        "MEDIA_POINTEURS", "NOM_ATTACHEMENT", "T_IMPORT_GEDCOM", "TQ_CONSANG"})
    rows[table] = testdb::countRows(db, table);
  return rows;
}

std::string firstValue(const std::string& name, const std::string& sql) {
  database::Connection db;
  db.setDatabaseName(name);
  db.connect();
  database::Query query(db);
  query.setText(sql);
  query.open();
  return query.eof() ? "" : query.field(0).asText();
}

// An origin whose folder 1 takes the player some seconds to import, and an
// empty destination. Made embedded; with Reach::Server the player takes them
// through the local server, and so do the checks, since the server may
// still hold a file a player ended by a signal had open.
struct Databases {
  explicit Databases(Reach reach, int individuals = 3000)
      : dir(reach), server(reach == Reach::Server) {
    origin = dir.file("origine.fdb");
    destination = dir.file("destination.fdb");
    database::Connection db;
    db.setDatabaseName(origin);
    testdb::createDatabase(db);
    testdb::addFolder(db, "Famille", 1);
    testdb::generateFolder(db, 1, {.individuals = individuals});
    db.disconnect();
    testdb::createDatabase(destination);
    database::Connection target;
    target.setDatabaseName(destination);
    target.connect();
    testdb::addFolder(target, "Vide", 1);
  }
  std::string importScript() const {
    return "origin " + origin + "\ndestination " + destination +
           "\nclick Importer\n";
  }
  scenario::RunOptions player() const { return {.localServer = server}; }
  // The name the test's own connections take.
  std::string checked(const std::string& path) const {
    return server ? testsupport::throughServer(path) : path;
  }
  testsupport::TempDir dir;
  bool server;
  std::string origin, destination;
};

// A plain path goes through the local server: while the import writes the
// destination, another program opens it through the server too.
TEST(SharedUse, AnotherProgramOpensTheDestinationDuringAnImport) {
  SKIP_WITHOUT_LOCAL_SERVER();
  Databases dbs(Reach::Server);
  scenario::Background player(dbs.importScript(), dbs.player());
  ASSERT_TRUE(player.waitForLine("status: Importation EVENEMENTS_IND", 60s));
  database::Connection other;
  other.setDatabaseName(testsupport::throughServer(dbs.destination));
  ASSERT_NO_THROW(other.connect());
  EXPECT_EQ(other.route(), database::Route::Server);
  EXPECT_EQ(testdb::countRows(other, "DOSSIER"), 1);
  other.disconnect();
  const scenario::Result result = player.wait();
  EXPECT_EQ(scenario::linesStartingWith(result, {"status:"}).back(),
            "status: Importation terminée.");
}

// A row another connection holds: the import waits a bounded time, then
// ends as a failing statement does, with its own message, and the
// destination is as it was; a folder command likewise. The embedded engine
// opens a file for one process only: the holder and the player share it
// through the server.
TEST(SharedUse, ALockHeldElsewhereEndsTheCommandAfterABoundedWait) {
  SKIP_WITHOUT_LOCAL_SERVER();
  Databases dbs(Reach::Server, 20);
  {
    database::Connection db;
    db.setDatabaseName(dbs.destination);
    db.connect();
    db.executeImmediate(
        "insert into TQ_CONSANG (ID, INDI, DECUJUS) values (9, 9, 9)");
    db.executeImmediate(
        "insert into INDIVIDU (CLE_FICHE, KLE_DOSSIER, NOM) values (1, 1, "
        "'ANCIEN')");
  }
  const auto before = counts(dbs.destination);
  database::Connection holder;
  holder.setDatabaseName(dbs.checked(dbs.destination));
  holder.connect();
  holder.executeImmediate("update TQ_CONSANG set DECUJUS = 10");
  holder.executeImmediate("update INDIVIDU set NOM = 'TENU'");

  const std::string locked =
      "Erreur BASE : La base de destination est verrouillée par une autre "
      "connexion.\\r\\nRéessayez quand elle sera libre.";
  const auto start = std::chrono::steady_clock::now();
  const scenario::Result result = scenario::run(
      dbs.importScript() + "answer Poursuivre\nmenu &Vider dossier\n",
      dbs.player());
  const auto took = std::chrono::steady_clock::now() - start;
  holder.rollback();
  EXPECT_EQ(scenario::linesStartingWith(result, {"error:"}),
            (Lines{"error: " + locked, "error: " + locked}))
      << result.output;
  EXPECT_EQ(scenario::linesStartingWith(result, {"status:"}).back(),
            "status: Importation interrompue.");
  EXPECT_LT(took, 2 * std::chrono::seconds(database::kLockWaitSeconds) + 20s);
  EXPECT_EQ(counts(dbs.checked(dbs.destination)), before);
}

// A signal on either route: through the local server, the checks of the
// test too, since the server may still hold a file the player had open.
class ASignal : public ::testing::TestWithParam<Route> {
 protected:
  void SetUp() override { SKIP_WITHOUT_ROUTE(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(SharedUse, ASignal,
                         ::testing::Values(Route::Embedded, Route::LocalServer),
                         testsupport::CaseName());

// Idle, a signal closes the window as "Fermer" does and the program ends.
TEST_P(ASignal, EndsTheIdleProgramAsFermerDoes) {
  Databases dbs(testsupport::reachOf(GetParam()), 10);
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(number));
    // The first dump comes once "Connecter" has returned: the program is
    // idle from then on.
    scenario::Background player("origin " + dbs.origin + "\ndestination " +
                                    dbs.destination +
                                    "\ndump\nwait 60000\ndump\n",
                                dbs.player());
    ASSERT_TRUE(player.waitForLine("state: moResult:", 30s));
    const auto sent = std::chrono::steady_clock::now();
    player.signal(number);
    const scenario::Result result = player.wait();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 10s);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // The script went no further than the wait.
    EXPECT_EQ(scenario::linesStartingWith(result, {"state: moResult:"}).size(),
              1u);
    // Both databases were let go: a new connection opens them.
    EXPECT_EQ(firstValue(dbs.checked(dbs.destination),
                         "select count(*) from DOSSIER"),
              "1");
  }
}

// In the middle of an import, a signal ends the program at once: the
// destination is at its last commit, nothing since then is kept.
TEST_P(ASignal, DuringAnImportLeavesTheDestinationAtItsLastCommit) {
  const Reach reach = testsupport::reachOf(GetParam());
  // Before the first commit: nothing of the run stays.
  {
    Databases dbs(reach);
    const auto before = counts(dbs.destination);
    scenario::Background player(dbs.importScript(), dbs.player());
    ASSERT_TRUE(
        player.waitForLine("status: Importation EVENEMENTS_IND 1 ", 60s));
    player.signal(SIGTERM);
    const scenario::Result result = player.wait();
    EXPECT_EQ(result.exitCode, 128 + SIGTERM);
    EXPECT_EQ(counts(dbs.checked(dbs.destination)), before);
  }
  // After it: the first commit's rows, under an unfinished marker, and
  // none of the media links the run was writing.
  {
    Databases dbs(reach);
    scenario::Background player(dbs.importScript(), dbs.player());
    ASSERT_TRUE(player.waitForLine(
        "status: Importation MEDIA_POINTEURS sur individus 1 ", 120s));
    player.signal(SIGTERM);
    const scenario::Result result = player.wait();
    EXPECT_EQ(result.exitCode, 128 + SIGTERM);
    const auto after = counts(dbs.checked(dbs.destination));
    EXPECT_EQ(after.at("INDIVIDU"),
              counts(dbs.checked(dbs.origin)).at("INDIVIDU"));
    EXPECT_EQ(after.at("MEDIA_POINTEURS"), 0);
    EXPECT_EQ(firstValue(dbs.checked(dbs.destination),
                         "select IG_PATH from T_IMPORT_GEDCOM")
                  .rfind("Importation non termin", 0),
              0u);
  }
}

// A signal while a worker deletes the run's mappings, the run's last long
// statement before its tag refresh: the worker's statement is cancelled and
// the worker joined before the connections go, so the program ends at once
// with the signal's code, and the destination keeps its last commit (the
// mappings of the committed stages are still there).
TEST_P(ASignal, StopsAWorkerInTheDestinationBeforeLettingItGo) {
  const Reach reach = testsupport::reachOf(GetParam());
  Databases dbs(reach, 600);
  {
    // Every mapping deleted takes a few milliseconds: seconds in all.
    database::Connection db;
    db.setDatabaseName(dbs.destination);
    db.connect();
    db.executeImmediate(
        "create trigger TR_SLOW for TQ_CONSANG before delete as "
        "declare i integer = 0; begin while (i < 20000) do i = i + 1; end");
    db.commit();
  }
  scenario::Background player(dbs.importScript(), dbs.player());
  ASSERT_TRUE(player.waitForLine(
      "status: Importation NOM_ATTACHEMENT en cours...", 120s));
  if (reach == Reach::Server) {
    // Until the server runs the delete.
    database::Connection watcher;
    watcher.setDatabaseName(testsupport::throughServer(dbs.destination));
    watcher.connect();
    bool deleting = false;
    for (int i = 0; i < 200 && !deleting; ++i) {
      database::Query running(watcher);
      running.setText(
          "select count(*) from MON$STATEMENTS where MON$STATE = 1 and "
          "MON$ATTACHMENT_ID <> current_connection and MON$SQL_TEXT "
          "containing 'TQ_CONSANG'");
      running.open();
      deleting = running.field(0).asInteger() > 0;
      running.close();
      watcher.commit();
      if (!deleting) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(deleting);
  } else {
    std::this_thread::sleep_for(500ms);
  }
  const auto sent = std::chrono::steady_clock::now();
  player.signal(SIGTERM);
  const scenario::Result result = player.wait();
  EXPECT_LT(std::chrono::steady_clock::now() - sent, 5s);
  EXPECT_EQ(result.exitCode, 128 + SIGTERM) << result.output;
  const auto after = counts(dbs.checked(dbs.destination));
  EXPECT_EQ(after.at("INDIVIDU"),
            counts(dbs.checked(dbs.origin)).at("INDIVIDU"));
  EXPECT_GE(after.at("TQ_CONSANG"), after.at("INDIVIDU"));
  EXPECT_EQ(firstValue(dbs.checked(dbs.destination),
                       "select IG_PATH from T_IMPORT_GEDCOM")
                .rfind("Importation non termin", 0),
            0u);
}

}  // namespace
