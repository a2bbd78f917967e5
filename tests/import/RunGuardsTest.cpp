// What guards a run beyond its own stages: the questions before a duplicate
// or after an unfinished run, a connection lost in a guarded stage, the
// unfinished run taken back, and a guarded stage that leaves nothing of
// itself when it fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ImportSupport.h"
#include "ScenarioRunner.h"
#include "TestDatabase.h"
#include "WithdrawalSupport.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "database/Text.h"
#include "support/TestSupport.h"

namespace {

using importtest::open;
using importtest::rows;
using importtest::value;
using Lines = std::vector<std::string>;

constexpr const char* kTree = R"sql(
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM) VALUES (10,1,'DURAND','Pierre');
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM) VALUES (11,1,'DURAND','Paul');
INSERT INTO MULTIMEDIA (MULTI_CLEF,MULTI_INFOS,MULTI_DOSSIER) VALUES (70,'photo',1);
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (90,70,10,10,'I',0,1,'I');
)sql";

// The question names the people the earlier run copied, which a merge would
// link instead.
const std::string kDuplicate =
    "confirm: Importation déjà faite | ATTENTION\\r\\nCe dossier d'origine a "
    "déjà été importé\\r\\ndans ce dossier de destination.\\r\\nUne nouvelle "
    "importation créera des doublons.\\r\\n2 personnes de ce dossier sont "
    "sans doute déjà dans le dossier de destination.\\r\\n« Fusionner » les "
    "relie à celles-ci au lieu de les copier. -> ";
// The unfinished run of a cut-off import of kTree: its individuals and
// picture, committed before the media links.
const std::string kUnfinished =
    "confirm: Importation interrompue | ATTENTION\\r\\nUne importation "
    "précédente dans ce dossier\\r\\nne s'est pas terminée ; il peut être "
    "incomplet.\\r\\nRetirer supprimera ce qu'elle a écrit "
    ":\\r\\nIndividus (INDIVIDU) : 2\\r\\nMédias (MULTIMEDIA) : "
    "1\\r\\nAdresses (ADRESSES_IND) : "
    "0\\r\\nÉvénements individuels (EVENEMENTS_IND) : 0\\r\\nUnions (T_UNION) "
    ": 0\\r\\nÉvénements familiaux (EVENEMENTS_FAM) : "
    "0\\r\\nTémoins et associés (T_ASSOCIATIONS) : 0\\r\\nSources "
    "(SOURCES_RECORD) : 0\\r\\n"
    "Liens vers les médias (MEDIA_POINTEURS) : 0\\r\\nNoms (NOM_ATTACHEMENT) : "
    "0 -> ";
const std::string kStarted = "status: Importation en cours....";

void build(const std::string& path, const std::string& script) {
  database::Connection connection;
  connection.setDatabaseName(path);
  testdb::createDatabase(connection);
  testdb::addFolder(connection, "Famille", 1);
  testdb::addFolder(connection, "Autre", 2);
  if (!script.empty())
    testdb::runScript(connection, database::toLatin1(script));
  connection.disconnect();
}

Lines asked(const scenario::Result& result) {
  return scenario::linesStartingWith(result, {"confirm:", kStarted});
}

// A second import of the same folder into the same folder asks first;
// "Annuler" leaves the destination as it was.
TEST(DuplicateImport, AsksBeforeASecondCopy) {
  testsupport::TempDir dir;
  const std::string origin = dir.file("o.fdb"), destination = dir.file("d.fdb");
  build(origin, kTree);
  build(destination, "");
  const std::string first = importtest::importScript(origin, 1, destination, 1);
  ASSERT_EQ(asked(scenario::run(first)), Lines{kStarted});

  auto db = open(destination);
  const Lines before = importtest::tableCounts(*db);
  db.reset();
  struct Case {
    const char* name;
    std::string script;
    Lines asked;
    bool copied;
  };
  const Case cases[] = {
      {"Annuler", "answer Annuler\n" + first, {kDuplicate + "Annuler"}, false},
      // Escape or the close box: the same as "Annuler".
      {"no answer", first, {kDuplicate + "Annuler"}, false},
      {"into another folder",
       importtest::importScript(origin, 1, destination, 2),
       {kStarted},
       true},
      {"Poursuivre",
       "answer Poursuivre\n" + first,
       {kDuplicate + "Poursuivre", kStarted},
       true},
  };
  int imports = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const scenario::Result result = scenario::run(c.script);
    EXPECT_EQ(asked(result), c.asked) << result.output;
    db = open(destination);
    if (c.copied) ++imports;
    EXPECT_EQ(value(*db, "select count(*) from T_IMPORT_GEDCOM"),
              std::to_string(imports));
    EXPECT_EQ(value(*db, "select count(*) from INDIVIDU"),
              std::to_string(2 * imports));
    if (!c.copied && imports == 1) {
      EXPECT_EQ(importtest::tableCounts(*db), before);
    }
    db.reset();
  }
}

// A run cut off in a guarded stage: the destination holds what the first
// commit made durable, under a marker that says the run did not finish.
class LostConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_SERVER();
    origin_ = dir_.file("o.fdb");
    destination_ = testsupport::throughServer(dir_.file("d.fdb"));
    build(origin_, kTree);
    // Every media link the import writes first takes a row lock another
    // connection can hold, so that the run waits inside the guarded stage.
    build(destination_, R"sql(
CREATE TABLE T_BLOCK (N INTEGER);
COMMIT;
INSERT INTO T_BLOCK VALUES (0);
SET TERM ^ ;
CREATE TRIGGER TR_BLOCK FOR MEDIA_POINTEURS BEFORE INSERT AS
BEGIN
  UPDATE T_BLOCK SET N = N + 1;
END^
SET TERM ; ^
)sql");
  }

  // The attachment of a statement of another connection that runs (or
  // waits) on a text containing `text`, or "" after about nine seconds.
  std::string waitingOn(database::Connection& watcher, const char* text) {
    for (int i = 0; i < 300; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      // A new transaction each time: the monitoring tables are a snapshot.
      const auto waiting =
          rows(watcher,
               "select s.MON$ATTACHMENT_ID from MON$STATEMENTS s where "
               "s.MON$STATE=1 and s.MON$ATTACHMENT_ID<>current_connection and "
               "s.MON$SQL_TEXT containing '" +
                   std::string(text) + "'");
      watcher.commit();
      if (!waiting.empty()) return waiting.front();
    }
    return {};
  }

  // Plays the script while this test holds the lock, shuts down the
  // player's attachment once it waits on a media link, and returns what the
  // player showed.
  scenario::Result cutOffDuringMediaLinks(const std::string& script) {
    auto holder = open(destination_);
    holder->executeImmediate("update T_BLOCK set N = N");
    auto played =
        std::async(std::launch::async, [&] { return scenario::run(script); });
    auto watcher = open(destination_);
    const std::string waiting = waitingOn(*watcher, "MEDIA_POINTEURS");
    if (!waiting.empty()) {
      watcher->executeImmediate(
          "delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID=" + waiting);
      watcher->commit();
    }
    holder->rollback();
    const scenario::Result result = played.get();
    EXPECT_FALSE(waiting.empty()) << result.output;
    return result;
  }

  testsupport::TempDir dir_;
  std::string origin_, destination_;
};

TEST_F(LostConnection, EndsTheRunAndLeavesAnUnfinishedMarker) {
  const scenario::Result result = cutOffDuringMediaLinks(
      importtest::importScript(origin_, 1, destination_, 1));
  const Lines lines = importtest::runLines(result.lines);
  ASSERT_GE(lines.size(), 2u) << result.output;
  // Its own error, not the guarded stage's message.
  for (const std::string& line : lines)
    EXPECT_EQ(line.find("absente"), std::string::npos) << line;
  EXPECT_EQ(lines[lines.size() - 2], "status: Importation interrompue.");
  EXPECT_EQ(lines.back().rfind("error: Erreur BASE : La connexion à la base a "
                               "été perdue.\\r\\n",
                               0),
            0u)
      << lines.back();

  auto db = open(destination_);
  EXPECT_EQ(value(*db, "select count(*) from INDIVIDU where KLE_DOSSIER=1"),
            "2");
  EXPECT_EQ(value(*db, "select IG_PATH from T_IMPORT_GEDCOM"),
            "Importation non terminée dans dossier 1 : " + origin_ +
                " dossier 1 dans dossier 1");
}

// The next import into that folder asks first ("Annuler" by default), before
// the duplicate question when both apply; a finished run then writes the
// marker's own text.
TEST_F(LostConnection, TheNextImportAsksAboutTheUnfinishedRunFirst) {
  const std::string script =
      importtest::importScript(origin_, 1, destination_, 1);
  ASSERT_EQ(asked(scenario::run(script)), Lines{kStarted});
  cutOffDuringMediaLinks("answer Poursuivre\n" + script);
  auto db = open(destination_);
  const Lines before = importtest::tableCounts(*db);
  db.reset();

  scenario::Result result = scenario::run("answer Annuler\n" + script);
  EXPECT_EQ(asked(result), Lines{kUnfinished + "Annuler"}) << result.output;
  db = open(destination_);
  EXPECT_EQ(importtest::tableCounts(*db), before);
  db.reset();

  result = scenario::run("answer Poursuivre\nanswer Poursuivre\n" + script);
  EXPECT_EQ(asked(result), (Lines{kUnfinished + "Poursuivre",
                                  kDuplicate + "Poursuivre", kStarted}))
      << result.output;
  db = open(destination_);
  const std::string marker = origin_ + " dossier 1 dans dossier 1";
  EXPECT_EQ(
      rows(*db, "select IG_PATH from T_IMPORT_GEDCOM order by IG_ID"),
      (Lines{marker, "Importation non terminée dans dossier 1 : " + marker,
             marker}));
}

// "Retirer" takes the unfinished run back, then the import asked for goes
// on: one exact copy under one finished marker.
TEST_F(LostConnection, RetirerTakesTheUnfinishedRunBackThenImports) {
  const std::string script =
      importtest::importScript(origin_, 1, destination_, 1);
  cutOffDuringMediaLinks(script);
  const scenario::Result result = scenario::run("answer Retirer\n" + script);
  EXPECT_EQ(asked(result), (Lines{kUnfinished + "Retirer", kStarted}))
      << result.output;
  EXPECT_EQ(
      scenario::linesStartingWith(result, {"status: Importation retirée.",
                                           "status: Importation terminée."}),
      (Lines{"status: Importation retirée.", "status: Importation terminée."}));
  auto db = open(destination_);
  auto origin = open(origin_);
  EXPECT_EQ(importtest::folderGraph(*db, 1),
            importtest::folderGraph(*origin, 1, /*asImported=*/true));
  EXPECT_EQ(rows(*db, "select IG_PATH from T_IMPORT_GEDCOM"),
            Lines{origin_ + " dossier 1 dans dossier 1"});
  EXPECT_EQ(value(*db, "select count(*) from TQ_CONSANG"), "0");
}

// From the menu: the unfinished run goes with the mapping rows it left, and
// the destination is as it was before it, row for row.
TEST_F(LostConnection, TakenBackFromTheMenuLeavesTheDestinationAsBefore) {
  const Lines before = importtest::everyRow(destination_);
  cutOffDuringMediaLinks(importtest::importScript(origin_, 1, destination_, 1));
  {
    auto db = open(destination_);
    ASSERT_NE(value(*db, "select count(*) from TQ_CONSANG"), "0");
  }
  const scenario::Result result = scenario::run(
      "destination " + destination_ +
      "\nchoose Importation non terminée dans dossier 1 : " + origin_ +
      " dossier 1 dans dossier 1\nanswer Retirer\nmenu &Retirer une "
      "importation\n");
  EXPECT_EQ(scenario::linesStartingWith(
                result, {"status: Retrait", "status: Importation"})
                .back(),
            "status: Importation retirée.")
      << result.output;
  EXPECT_TRUE(importtest::everyRow(destination_) == before);
}

// A take-back started elsewhere while a run is still writing waits, within
// the bounded lock wait, for the tables the run writes; it then gives up, or
// finds that the run it was asked to take back has since completed, and
// removes nothing. The run is never held up by it and completes.
TEST_F(LostConnection, ARunStillWritingIsNotTakenBack) {
  auto holder = open(destination_);
  holder->executeImmediate("update T_BLOCK set N = N");
  auto played = std::async(std::launch::async, [&] {
    return scenario::run(importtest::importScript(origin_, 1, destination_, 1));
  });
  auto watcher = open(destination_);
  ASSERT_FALSE(waitingOn(*watcher, "MEDIA_POINTEURS").empty());
  scenario::Background withdrawal(
      "destination " + destination_ +
      "\nchoose Importation non terminée dans dossier 1 : " + origin_ +
      " dossier 1 dans dossier 1\nanswer Retirer\nmenu &Retirer une "
      "importation\n");
  ASSERT_TRUE(withdrawal.waitForLine("status: Retrait en cours...",
                                     std::chrono::seconds(30)));
  holder->rollback();
  const scenario::Result run = played.get();
  const scenario::Result taken = withdrawal.wait();
  const Lines ended =
      scenario::linesStartingWith(taken, {"status: Retrait", "error:"});
  ASSERT_EQ(ended.size(), 3u) << taken.output;
  EXPECT_EQ(ended[1], "status: Retrait interrompu.");
  EXPECT_TRUE(ended[2] ==
                  "error: Erreur BASE : La base de destination est "
                  "verrouillée par une autre connexion.\\r\\nRéessayez "
                  "quand elle sera libre." ||
              ended[2].rfind("error: Erreur BASE : L'importation choisie a "
                             "changé",
                             0) == 0)
      << ended[2];
  EXPECT_EQ(importtest::runLines(run.lines).back(),
            "status: Importation terminée.");
  auto db = open(destination_);
  auto origin = open(origin_);
  EXPECT_EQ(importtest::folderGraph(*db, 1),
            importtest::folderGraph(*origin, 1, /*asImported=*/true));
}

// Tags another program is changing when the run refreshes them: the
// refresh waits for it and, once that program has committed, recounts them
// on a snapshot that sees its change, and the run completes.
TEST_F(LostConnection, TagsAnotherProgramChangesAreWaitedForAndRecounted) {
  {
    auto db = open(destination_);
    db->executeImmediate(
        "insert into T_TAGS (TAG_NOM, TAG_NOMBRE) values "
        "('AUTRE', 1)");
    db->commit();
  }
  auto other = open(destination_);
  other->executeImmediate(
      "update T_TAGS set TAG_NOMBRE = 2 where TAG_NOM = 'AUTRE'");
  auto played = std::async(std::launch::async, [&] {
    return scenario::run(importtest::importScript(origin_, 1, destination_, 1));
  });
  auto watcher = open(destination_);
  const bool waited = !waitingOn(*watcher, "PROC_MAJ_TAGS").empty();
  other->commit();
  const scenario::Result run = played.get();
  EXPECT_TRUE(waited);
  const Lines lines = importtest::runLines(run.lines);
  EXPECT_EQ(lines.back(), "status: Importation terminée.") << run.output;
  for (const std::string& line : lines)
    EXPECT_NE(line.rfind("message:", 0), 0u) << line;
  auto db = open(destination_);
  EXPECT_EQ(rows(*db, "select TAG_NOM, TAG_NOMBRE from T_TAGS order by 1"),
            Lines{"DURAND | 2"});
}

// A take-back of an older run started while an import into the same folder
// runs: the import is never held up by it and completes; the take-back either
// waits for it and then removes the older run, or gives up within its
// bounded wait with nothing removed.
TEST_F(LostConnection, AnImportBesideATakeBackBothEndHonestly) {
  const std::string script =
      importtest::importScript(origin_, 1, destination_, 1);
  ASSERT_EQ(importtest::runLines(scenario::run(script).lines).back(),
            "status: Importation terminée.");
  auto holder = open(destination_);
  holder->executeImmediate("update T_BLOCK set N = N");
  auto played = std::async(std::launch::async, [&] {
    return scenario::run("answer Poursuivre\n" + script);
  });
  auto watcher = open(destination_);
  ASSERT_FALSE(waitingOn(*watcher, "MEDIA_POINTEURS").empty());
  // The finished run: the other one's marker says it is unfinished.
  scenario::Background withdrawal("destination " + destination_ + "\nchoose " +
                                  origin_ +
                                  " dossier 1 dans dossier 1\nanswer "
                                  "Retirer\nmenu &Retirer une importation\n");
  ASSERT_TRUE(withdrawal.waitForLine("status: Retrait en cours...",
                                     std::chrono::seconds(30)));
  holder->rollback();
  const scenario::Result run = played.get();
  const scenario::Result taken = withdrawal.wait();
  EXPECT_EQ(importtest::runLines(run.lines).back(),
            "status: Importation terminée.")
      << run.output;
  const Lines ended = scenario::linesStartingWith(
      taken, {"status: Retrait interrompu.", "status: Importation retirée."});
  ASSERT_EQ(ended.size(), 1u) << taken.output;
  auto db = open(destination_);
  auto origin = open(origin_);
  if (ended[0] == "status: Importation retirée.")
    EXPECT_EQ(importtest::folderGraph(*db, 1),
              importtest::folderGraph(*origin, 1, /*asImported=*/true));
  else
    EXPECT_EQ(value(*db, "select count(*) from INDIVIDU"), "4");
}

// A family source of an origin that lacks one of the later source columns:
// the stage fails on that column and leaves nothing of itself, its mappings
// included, so no link on a source is copied; the rest of the run goes on.
TEST(SourceStageFailure, LeavesNothingOfTheStage) {
  testsupport::TempDir dir;
  const std::string origin = dir.file("o.fdb"), destination = dir.file("d.fdb");
  build(origin, R"sql(
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM) VALUES (10,1,'DURAND','Pierre');
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM) VALUES (11,1,'MARTIN','Marie');
INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER) VALUES (20,10,11,1);
INSERT INTO EVENEMENTS_FAM (EV_FAM_CLEF,EV_FAM_KLE_FAMILLE,EV_FAM_KLE_DOSSIER,EV_FAM_TYPE) VALUES (30,20,1,'MARR');
UPDATE SOURCES_RECORD SET SOURCE_PAGE='acte' WHERE DATA_ID=30 AND TYPE_TABLE='F';
INSERT INTO MULTIMEDIA (MULTI_CLEF,MULTI_INFOS,MULTI_DOSSIER) VALUES (70,'acte',1);
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE)
  SELECT 90,70,10,ID,'F',0,1,'F' FROM SOURCES_RECORD WHERE DATA_ID=30 AND TYPE_TABLE='F';
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (91,70,10,10,'I',0,1,'I');
ALTER TABLE SOURCES_RECORD DROP CHANGE_NOTE;
)sql");
  build(destination, "");
  const scenario::Result result =
      scenario::run(importtest::importScript(origin, 1, destination, 1));
  EXPECT_EQ(scenario::linesStartingWith(
                result, {"message:", "status: Importation terminée."}),
            (Lines{"message: Table SOURCES_RECORD non transférée,\\r\\n"
                   "vérifier les sources après importation.",
                   "status: Importation terminée."}))
      << result.output;
  auto db = open(destination);
  // The destination's own family source, as it made it.
  EXPECT_EQ(rows(*db,
                 "select TYPE_TABLE, SOURCE_PAGE from SOURCES_RECORD where "
                 "KLE_DOSSIER=1"),
            Lines{"F | ∅"});
  EXPECT_EQ(rows(*db,
                 "select MP_TYPE_IMAGE from MEDIA_POINTEURS where "
                 "MP_KLE_DOSSIER=1"),
            Lines{"I"});
}

// An origin whose NOM_ATTACHEMENT lacks the column that only the count of
// the rows left out reads: the import itself completes, the other counts are
// made, and the report says which rows could not be counted and why.
TEST(LeftOutCounts, ACountTheOriginCannotMakeIsALineOfTheReport) {
  testsupport::TempDir dir;
  const std::string origin = dir.file("o.fdb"), destination = dir.file("d.fdb");
  build(origin, std::string(kTree) + R"sql(
INSERT INTO ADRESSES_IND (ADR_CLEF,ADR_KLE_IND,ADR_KLE_DOSSIER) VALUES (50,999,1);
INSERT INTO NOM_ATTACHEMENT (ID_INDI,NOM,NOM_INDI,KLE_DOSSIER) VALUES (10,'DURANT','DURAND',1);
COMMIT;
DROP PROCEDURE PROC_VIDE_DOSSIER;
DROP INDEX IX_NOM_ATTACHEMENT_2;
ALTER TABLE NOM_ATTACHEMENT DROP KLE_DOSSIER;
)sql");
  build(destination, "");
  const scenario::Result result =
      scenario::run(importtest::importScript(origin, 1, destination, 1));
  const Lines lines = importtest::runLines(result.lines);
  ASSERT_FALSE(lines.empty()) << result.output;
  EXPECT_EQ(lines.back(), "status: Importation terminée.") << result.output;
  const Lines report = scenario::linesStartingWith(result, {"report:"});
  const auto line = [&report](const std::string& start) {
    for (const std::string& shown : report)
      if (shown.rfind(start, 0) == 0) return shown;
    return std::string();
  };
  EXPECT_EQ(line("report:   1 non copié : individu absent"),
            "report:   1 non copié : individu absent du dossier d'origine")
      << result.output;
  const std::string notCounted =
      line("report:   non comptés : nom qui n'est plus celui de l'individu (");
  EXPECT_NE(notCounted.find("KLE_DOSSIER"), std::string::npos) << result.output;
  auto db = open(destination);
  EXPECT_EQ(value(*db, "select count(*) from NOM_ATTACHEMENT"), "1");
}

class ReadAhead : public ::testing::TestWithParam<testsupport::Route> {};

// A fetch that fails while the origin is read ahead of the copy: the run ends
// with the server's own text, and nothing else of the origin is touched on
// that thread: its folder lists again at once.
TEST_P(ReadAhead, AFetchThatFailsEndsTheRunWithTheServersText) {
  SKIP_WITHOUT_ROUTE(GetParam());
  const bool server = GetParam() == testsupport::Route::LocalServer;
  testsupport::TempDir dir(testsupport::reachOf(GetParam()));
  const std::string origin = dir.file("o.fdb"), destination = dir.file("d.fdb");
  // The last of 300 individuals cannot be read.
  build(origin, R"sql(
SET TERM ^ ;
EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN
  WHILE (I <= 300) DO BEGIN
    INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM) VALUES (:I,1,'N');
    I = I + 1;
  END
END^
SET TERM ; ^
COMMIT;
ALTER TABLE INDIVIDU ADD UNREADABLE COMPUTED BY (1/(CLE_FICHE-300));
)sql");
  build(destination, "");
  const scenario::Result result =
      scenario::run(importtest::importScript(origin, 1, destination, 1) +
                        "select-origin 1\ndump\n",
                    {.localServer = server});
  const Lines lines = importtest::runLines(result.lines);
  ASSERT_GE(lines.size(), 2u) << result.output;
  const auto interrupted =
      std::find(lines.begin(), lines.end(), "status: Importation interrompue.");
  ASSERT_NE(interrupted, lines.end()) << result.output;
  ASSERT_NE(interrupted + 1, lines.end());
  EXPECT_NE(interrupted[1].find("divide by zero"), std::string::npos)
      << interrupted[1];
  EXPECT_EQ(scenario::linesStartingWith(result, {"state: GridSource:"}),
            Lines{"state: GridSource: 300 rows"});
  auto db =
      open(server ? testsupport::throughServer(destination) : destination);
  EXPECT_EQ(value(*db, "select count(*) from INDIVIDU"), "0");
}

INSTANTIATE_TEST_SUITE_P(Import, ReadAhead,
                         ::testing::Values(testsupport::Route::Embedded,
                                           testsupport::Route::LocalServer),
                         testsupport::CaseName());

}  // namespace
