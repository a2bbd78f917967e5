// A server that stops answering without closing the connection (a network
// that drops, a server machine switched off), played with a relay between
// the program and the server told to go silent: the window says so, asks,
// and "Abandonner" ends the command at once, keeping only what was committed.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ScenarioRunner.h"
#include "TestDatabase.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "support/Relay.h"
#include "support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;

const std::string kQuestion =
    "confirm: Serveur injoignable | ATTENTION\\r\\nLe serveur Firebird ne "
    "répond plus.\\r\\nAbandonner la commande ? -> ";
const std::string kSilent = "status: Le serveur ne répond plus depuis ";
const std::string kGivenUp = "error: Erreur BASE : Le serveur ne répond plus.";

// The port of the test server ("host/port").
int serverPort() {
  const std::string server = testsupport::testServer();
  return std::stoi(server.substr(server.find('/') + 1));
}

std::int64_t rowsOf(const std::string& name, const std::string& table) {
  database::Connection db;
  db.setDatabaseName(name);
  db.connect();
  return testdb::countRows(db, table);
}

std::string markerOf(const std::string& name) {
  database::Connection db;
  db.setDatabaseName(name);
  db.connect();
  database::Query query(db);
  query.setText("select IG_PATH from T_IMPORT_GEDCOM");
  query.open();
  return query.eof() ? "" : query.field(0).asText();
}

class ServerSilence : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_SERVER();
    // Between the program and the run's server: silenced, it keeps the
    // connections open and answers nothing, as a dropped network does.
    relay_.emplace(serverPort());
    // The player asks after 2 s of silence rather than 30.
    setenv("IMPORTATION_STALL_SECONDS", "2", 1);
    origin_ = dir_.file("origine.fdb");
    destination_ = dir_.file("destination.fdb");
    database::Connection db;
    db.setDatabaseName(origin_);
    testdb::createDatabase(db);
    testdb::addFolder(db, "Famille", 1);
    testdb::generateFolder(db, 1, {.individuals = 1500});
    db.disconnect();
    testdb::createDatabase(destination_);
    database::Connection target;
    target.setDatabaseName(destination_);
    target.connect();
    testdb::addFolder(target, "Vide", 1);
  }
  void TearDown() override { unsetenv("IMPORTATION_STALL_SECONDS"); }

  // The destination as the test's own checks open it: the server may still
  // hold the file for the player's connection a moment after the relay
  // resumes, where the engine of the test could not open it.
  std::string checked() const {
    return testsupport::throughServer(destination_);
  }

  std::string connectBoth() const {
    return "origin " + origin_ + "\ndestination " +
           relay_->through(destination_) + "\n";
  }

  testsupport::TempDir dir_;
  std::string origin_, destination_;
  std::optional<testsupport::Relay> relay_;
};

// Silenced after the first commit of an import: the status line counts the
// silence, the question comes back while the user waits, "Abandonner" ends
// the run at once, both connections are given up, and the destination holds
// what the first commit made durable and nothing written after it.
TEST_F(ServerSilence, AbandonnerEndsTheImportWithOnlyWhatWasCommitted) {
  scenario::Background player(
      connectBoth() +
      "answer Attendre\nanswer Abandonner\nclick Importer\nclick Importer\n");
  ASSERT_TRUE(player.waitForLine("status: Importation MEDIA_POINTEURS", 180s));
  relay_->silence();
  ASSERT_TRUE(player.waitForLine(kQuestion + "Abandonner", 30s));
  const auto answered = Clock::now();
  ASSERT_TRUE(player.waitForLine(kGivenUp, 30s));
  EXPECT_LT(Clock::now() - answered, 5s);
  const scenario::Result result = player.wait();
  relay_->answerAgain();

  const Lines shown = scenario::linesStartingWith(
      result, {"confirm:", "error:", "message:", "status: Importation inter"});
  EXPECT_EQ(shown, (Lines{kQuestion + "Attendre", kQuestion + "Abandonner",
                          "status: Importation interrompue.", kGivenUp,
                          "message: Opération interdite\\r\\nDossier d'origine "
                          "ou de destination non défini"}))
      << result.output;
  // The seconds of silence counted, up to the second question.
  for (const char* seconds : {"2", "3", "4"})
    EXPECT_NE(result.output.find(kSilent + seconds + " s..."),
              std::string::npos)
        << seconds;

  EXPECT_EQ(rowsOf(checked(), "INDIVIDU"), rowsOf(origin_, "INDIVIDU"));
  EXPECT_EQ(rowsOf(checked(), "MEDIA_POINTEURS"), 0);
  EXPECT_EQ(markerOf(checked()).rfind("Importation non termin", 0), 0u);
}

// The same while a worker, not the window, waits on the server: the run's
// last long statement, deleting its mappings, is left and never committed.
TEST_F(ServerSilence, AbandonnerWhileAWorkerWaitsLeavesItsStatementUndone) {
  {
    // Every mapping deleted takes a few milliseconds: seconds in all.
    database::Connection db;
    db.setDatabaseName(destination_);
    db.connect();
    db.executeImmediate(
        "create trigger TR_SLOW for TQ_CONSANG before delete as "
        "declare i integer = 0; begin while (i < 20000) do i = i + 1; end");
    db.commit();
  }
  scenario::Background player(connectBoth() +
                              "answer Abandonner\nclick Importer\n");
  ASSERT_TRUE(player.waitForLine(
      "status: Importation NOM_ATTACHEMENT en cours...", 180s));
  std::this_thread::sleep_for(500ms);
  relay_->silence();
  ASSERT_TRUE(player.waitForLine(kQuestion + "Abandonner", 30s));
  const auto answered = Clock::now();
  ASSERT_TRUE(player.waitForLine(kGivenUp, 30s));
  EXPECT_LT(Clock::now() - answered, 5s);
  const scenario::Result result = player.wait();
  relay_->answerAgain();
  EXPECT_EQ(scenario::linesStartingWith(result, {"status: Importation inter"}),
            Lines{"status: Importation interrompue."})
      << result.output;
  // The mappings of the committed stages are all still there.
  EXPECT_GE(rowsOf(checked(), "TQ_CONSANG"), rowsOf(origin_, "INDIVIDU"));
  EXPECT_EQ(markerOf(checked()).rfind("Importation non termin", 0), 0u);
}

// "Attendre", and the server answers again: the run goes on to its end.
TEST_F(ServerSilence, AServerThatAnswersAgainLetsTheRunComplete) {
  scenario::Background player(connectBoth() +
                              "answer Attendre\nclick Importer\n");
  ASSERT_TRUE(player.waitForLine("status: Importation MEDIA_POINTEURS", 180s));
  relay_->silence();
  ASSERT_TRUE(player.waitForLine(kQuestion + "Attendre", 30s));
  relay_->answerAgain();
  const scenario::Result result = player.wait();
  EXPECT_EQ(scenario::linesStartingWith(result, {"status:"}).back(),
            "status: Importation terminée.")
      << result.output;
  EXPECT_EQ(scenario::linesStartingWith(result, {"error:"}), Lines{});
  EXPECT_EQ(rowsOf(checked(), "MEDIA_POINTEURS"),
            rowsOf(origin_, "MEDIA_POINTEURS"));
}

// Browsing a folder and a folder command wait on the server the same way.
TEST_F(ServerSilence, BrowsingAndFolderCommandsCanBeLeftToo) {
  struct Case {
    const char* name;
    std::string actions;
  };
  const Case cases[] = {
      {"select-destination", "answer Abandonner\nselect-destination 1\n"},
      {"&Vider dossier",
       "answer Poursuivre\nanswer Abandonner\nmenu &Vider dossier\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenario::Background player(connectBoth() + "wait 1500\n" + c.actions);
    ASSERT_TRUE(
        player.waitForLine("status: Base de destination connectée.", 60s));
    std::this_thread::sleep_for(500ms);
    relay_->silence();
    ASSERT_TRUE(player.waitForLine(kGivenUp, 30s));
    const scenario::Result result = player.wait();
    relay_->answerAgain();
    EXPECT_EQ(scenario::linesStartingWith(result, {"confirm: Serveur"}),
              Lines{kQuestion + "Abandonner"})
        << result.output;
    EXPECT_EQ(scenario::linesStartingWith(result, {"error:"}), Lines{kGivenUp});
    EXPECT_EQ(rowsOf(checked(), "DOSSIER"), 1);
  }
}

// "Connecter" to a server that takes the connection and then answers
// nothing: the same question, and the attempt is left to end on its own.
TEST_F(ServerSilence, ConnectingToASilentServerCanBeLeft) {
  relay_->silence();
  const auto start = Clock::now();
  const scenario::Result result = scenario::run(
      "answer Abandonner\ndestination " + relay_->through(destination_) + "\n");
  EXPECT_LT(Clock::now() - start, 20s);
  relay_->answerAgain();
  EXPECT_EQ(scenario::linesStartingWith(result, {"confirm:"}),
            Lines{kQuestion + "Abandonner"})
      << result.output;
  const Lines messages =
      scenario::linesStartingWith(result, {"message:", "detail:"});
  ASSERT_GE(messages.size(), 2u) << result.output;
  EXPECT_EQ(messages[0],
            "message: Erreur BASE : Impossible de se connecter à la base de "
            "destination...");
  EXPECT_EQ(messages[1], "detail: Le serveur ne répond plus.");
}

}  // namespace
