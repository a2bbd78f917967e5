// The import run end to end: the scenario player connects both sides,
// presses "Importer", and the destination is then read back directly.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ImportSupport.h"
#include "ScenarioRunner.h"
#include "TestDatabase.h"
#include "database/Connection.h"
#include "database/Text.h"
#include "support/TestSupport.h"

namespace {

using importtest::open;
using importtest::rows;
using importtest::value;

// Origin folder 1 holds a little of everything, with rows of folder 2 mixed
// in that must stay behind. Comments name what each row shows.
constexpr const char* kOriginScript = R"sql(
-- Pierre comes before his parents; Luc's father is in folder 2.
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE,SOURCE,COMMENT,NCHI,NMR,CLE_FIXE,ID_IMPORT_GEDCOM,NUM_SOSA)
  VALUES (10,1,11,12,'DURAND','Pierre',NULL,'source de Pierre','',2,1,100,77,1.5);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM,SEXE,NCHI) VALUES (11,1,'DURAND','Jacques',1,NULL);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM,SEXE,NCHI) VALUES (12,1,'MARTIN','Marie',2,3);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,NOM,PRENOM) VALUES (13,1,99,'DURAND','Luc');
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM) VALUES (99,2,'AUTRE','Paul');

INSERT INTO MULTIMEDIA (MULTI_CLEF,MULTI_INDIVIDU,MULTI_INFOS,MULTI_MEDIA,MULTI_DOSSIER,MULTI_MEMO,MULTI_REDUITE,MULTI_IMAGE_RTF,MULTI_PATH)
  VALUES (70,10,'photo',x'0102FF00',1,'memo',NULL,1,'photo.jpg');
INSERT INTO MULTIMEDIA (MULTI_CLEF,MULTI_INDIVIDU,MULTI_INFOS,MULTI_MEDIA,MULTI_DOSSIER,MULTI_MEMO)
  VALUES (71,11,'sans media',NULL,1,'memo seul');
INSERT INTO MULTIMEDIA (MULTI_CLEF,MULTI_INFOS,MULTI_DOSSIER) VALUES (72,'autre dossier',2);

-- The second address names folder 1 but belongs to an individual of folder 2.
INSERT INTO ADRESSES_IND (ADR_CLEF,ADR_TYPE,ADR_KLE_DOSSIER,ADR_KLE_IND,ADR_VILLE,ADR_WEB)
  VALUES (80,1,1,10,'Paris','web');
INSERT INTO ADRESSES_IND (ADR_CLEF,ADR_TYPE,ADR_KLE_DOSSIER,ADR_KLE_IND,ADR_VILLE)
  VALUES (81,1,1,99,'Lyon');

INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_TITRE_EVENT)
  VALUES (40,10,1,'TITR','abcdefghijklmnopqrstuvwxyz');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_TITRE_EVENT)
  VALUES (41,11,1,'INHU',NULL);
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_TITRE_EVENT)
  VALUES (42,12,1,'BENE','abcdefghijklmnopqrstuvwxy');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE)
  VALUES (43,13,1,'DIPL');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE)
  VALUES (44,10,2,'titr');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE)
  VALUES (46,10,1,NULL);
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE)
  VALUES (47,11,1,'BURI');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE)
  VALUES (45,99,1,'BIRT');

-- Unions: both spouses here, husband only, wife only, wife elsewhere, none.
INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER,UNION_TYPE) VALUES (20,11,12,1,1);
INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER,UNION_TYPE) VALUES (21,13,NULL,1,2);
INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER,UNION_TYPE) VALUES (22,NULL,12,1,3);
INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER,UNION_TYPE) VALUES (23,11,99,1,4);
INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER,UNION_TYPE) VALUES (24,NULL,NULL,1,5);

-- Each family event gets its family source from the trigger.
INSERT INTO EVENEMENTS_FAM (EV_FAM_CLEF,EV_FAM_KLE_FAMILLE,EV_FAM_KLE_DOSSIER,EV_FAM_TYPE,EV_FAM_TITRE_EVENT)
  VALUES (30,20,1,'TITR','un titre de famille bien plus long que vingt-cinq');
INSERT INTO EVENEMENTS_FAM (EV_FAM_CLEF,EV_FAM_KLE_FAMILLE,EV_FAM_KLE_DOSSIER,EV_FAM_TYPE)
  VALUES (31,23,1,'MARR');
INSERT INTO EVENEMENTS_FAM (EV_FAM_CLEF,EV_FAM_KLE_FAMILLE,EV_FAM_KLE_DOSSIER,EV_FAM_TYPE)
  VALUES (32,21,1,'DIV');
UPDATE SOURCES_RECORD SET SOURCE_PAGE='page ' || DATA_ID, QUAY=DATA_ID, TEXTE='texte ' || DATA_ID
  WHERE TYPE_TABLE='F';

-- Individual sources: of Pierre's title; of an event of folder 2; of
-- Jacques' burial although its own folder column says 2.
INSERT INTO SOURCES_RECORD (ID,SOURCE_PAGE,DATA_ID,QUAY,AUTH,KLE_DOSSIER,TYPE_TABLE,CHANGE_DATE)
  VALUES (600,'page I40',40,13,'auteur',1,'I',TIMESTAMP '2000-01-01 00:00:00');
INSERT INTO SOURCES_RECORD (ID,SOURCE_PAGE,DATA_ID,KLE_DOSSIER,TYPE_TABLE) VALUES (601,'page I45',45,1,'I');
INSERT INTO SOURCES_RECORD (ID,SOURCE_PAGE,DATA_ID,KLE_DOSSIER,TYPE_TABLE) VALUES (602,'page I41',41,2,'I');

INSERT INTO T_ASSOCIATIONS (ASSOC_CLEF,ASSOC_KLE_IND,ASSOC_KLE_ASSOCIE,ASSOC_KLE_DOSSIER,ASSOC_NOTES,ASSOC_TYPE,ASSOC_EVENEMENT,ASSOC_TABLE)
  VALUES (50,10,11,1,'témoin',1,40,'I');
INSERT INTO T_ASSOCIATIONS (ASSOC_CLEF,ASSOC_KLE_IND,ASSOC_KLE_ASSOCIE,ASSOC_KLE_DOSSIER,ASSOC_TYPE,ASSOC_EVENEMENT,ASSOC_TABLE)
  VALUES (51,11,12,1,NULL,41,'I');
INSERT INTO T_ASSOCIATIONS (ASSOC_CLEF,ASSOC_KLE_IND,ASSOC_KLE_ASSOCIE,ASSOC_KLE_DOSSIER,ASSOC_TYPE,ASSOC_EVENEMENT,ASSOC_TABLE)
  VALUES (52,12,13,1,3,42,'I');
INSERT INTO T_ASSOCIATIONS (ASSOC_CLEF,ASSOC_KLE_IND,ASSOC_KLE_ASSOCIE,ASSOC_KLE_DOSSIER,ASSOC_TYPE,ASSOC_EVENEMENT,ASSOC_TABLE)
  VALUES (53,10,99,1,4,40,'I');
INSERT INTO T_ASSOCIATIONS (ASSOC_CLEF,ASSOC_KLE_IND,ASSOC_KLE_ASSOCIE,ASSOC_KLE_DOSSIER,ASSOC_TYPE,ASSOC_EVENEMENT,ASSOC_TABLE)
  VALUES (54,10,11,1,5,45,'I');
INSERT INTO T_ASSOCIATIONS (ASSOC_CLEF,ASSOC_KLE_IND,ASSOC_KLE_ASSOCIE,ASSOC_KLE_DOSSIER,ASSOC_TYPE,ASSOC_EVENEMENT,ASSOC_TABLE)
  VALUES (55,999,11,1,6,30,'U');
INSERT INTO T_ASSOCIATIONS (ASSOC_CLEF,ASSOC_KLE_IND,ASSOC_KLE_ASSOCIE,ASSOC_KLE_DOSSIER,ASSOC_TYPE,ASSOC_EVENEMENT,ASSOC_TABLE)
  VALUES (56,999,12,1,7,32,'U');
INSERT INTO T_ASSOCIATIONS (ASSOC_CLEF,ASSOC_KLE_IND,ASSOC_KLE_ASSOCIE,ASSOC_KLE_DOSSIER,ASSOC_TYPE,ASSOC_EVENEMENT,ASSOC_TABLE)
  VALUES (57,999,11,1,8,31,'U');
INSERT INTO T_ASSOCIATIONS (ASSOC_CLEF,ASSOC_KLE_IND,ASSOC_KLE_ASSOCIE,ASSOC_KLE_DOSSIER,ASSOC_TYPE,ASSOC_EVENEMENT,ASSOC_TABLE)
  VALUES (58,10,11,1,9,40,'X');

-- Media links, by MP_CLEF: 90-92 on individuals (92's media is of folder 2),
-- 93 on an individual event, 94-95 on family events (95's was not copied),
-- 96 on a source, 97-98 of no known variant.
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (90,70,10,10,'I',1,1,'I');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (91,71,11,999,NULL,NULL,1,NULL);
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (92,72,10,10,'I',0,1,'I');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (93,70,10,40,'I',0,1,'A');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (94,70,11,30,'F',0,1,'A');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (95,70,11,31,'F',0,1,'A');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (96,71,10,600,'X',0,1,'F');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (97,70,10,40,'Z',0,1,'A');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (98,70,10,10,'I',0,1,'Q');

-- Name attachments: current surname (twice, one with a null name), a
-- surname no longer borne, a null surname, another folder.
INSERT INTO NOM_ATTACHEMENT (ID_INDI,NOM,NOM_INDI,KLE_DOSSIER) VALUES (10,'Dupont','DURAND',1);
INSERT INTO NOM_ATTACHEMENT (ID_INDI,NOM,NOM_INDI,KLE_DOSSIER) VALUES (11,NULL,'DURAND',1);
INSERT INTO NOM_ATTACHEMENT (ID_INDI,NOM,NOM_INDI,KLE_DOSSIER) VALUES (12,'Martine','DUVAL',1);
INSERT INTO NOM_ATTACHEMENT (ID_INDI,NOM,NOM_INDI,KLE_DOSSIER) VALUES (13,'X',NULL,1);
INSERT INTO NOM_ATTACHEMENT (ID_INDI,NOM,NOM_INDI,KLE_DOSSIER) VALUES (99,'Y','AUTRE',2);
)sql";

// The destination folder 3 already holds a father and his son.
constexpr const char* kDestinationScript = R"sql(
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM) VALUES (1,3,'ANCIEN','Père');
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,NOM,PRENOM) VALUES (2,3,1,'ANCIEN','Fils');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE) VALUES (1,2,3,'TITR');
)sql";

// Makes one database file from nothing: schema first, then the folders, then the rows of the
// script. Folders get explicit keys because the scripts and scenarios name them by number, such as
// KLE_DOSSIER 1 or select-destination 3. An empty script leaves a database with folders only.
void build(const std::string& path, const testdb::Options& options,
           const std::vector<std::pair<int, std::string>>& folders,
           const std::string& script) {
  database::Connection connection;
  // The path has to be set before createDatabase, which is handed only the connection and the
  // options.
  connection.setDatabaseName(path);
  testdb::createDatabase(connection, options);
  // Folders go in before the script runs, so that its rows refer to folders which already exist.
  for (const auto& [key, name] : folders)
    testdb::addFolder(connection, name, key);
  // The script literals hold accented text as UTF-8, and the conversion gives the database one
  // byte per character. The association test depends on it: 'témoin' is read back as blob[6],
  // where UTF-8 would have given 7 bytes.
  if (!script.empty())
    testdb::runScript(connection, database::toLatin1(script));
  // The scenario player is given only the path and opens the file for itself, so this connection
  // is closed first.
  connection.disconnect();
}

// -------------------------------------------------------------------------
// The whole fixture imported once; each test reads one aspect of it.

class FullImport : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, in a fixed order: both databases, then the
  // preview, then the import. The tests share what it leaves behind, so they may only read it; a
  // test that wrote to the destination would change what later ones see.
  static void SetUpTestSuite() {
    // Held by a raw pointer so that the directory lasts as long as the suite and is removed at a
    // known moment in TearDownTestSuite, not during static destruction.
    dir_ = new testsupport::TempDir;
    origin_ = dir_->file("origine.fdb");
    destination_ = dir_->file("destination.fdb");
    // Folder 2 exists in the origin only to supply rows that must not be copied, and targets for
    // references that reach outside folder 1.
    build(origin_, {}, {{1, "Famille"}, {2, "Autre"}}, kOriginScript);
    // The import goes into folder 3, which already has rows, so keys 1 and 2 of INDIVIDU and key 1
    // of EVENEMENTS_IND are taken before it starts. Folder 4 stays empty and accounts for the
    // second row in the DOSSIER count.
    build(destination_, {}, {{3, "Existant"}, {4, "Vide"}}, kDestinationScript);
    // Must come before the import, since it has to announce figures for a destination not yet
    // filled. It works on the same files, so if it wrote rows of its own, the exact table counts
    // and the single T_IMPORT_GEDCOM row checked further down would no longer hold.
    preview_ = new scenario::Result(scenario::run(
        "origin " + origin_ + "\nselect-origin 1\ndestination " + destination_ +
        "\nselect-destination 3\nmenu &Aperçu de l'importation\n"));
    // The dump command is added last, so it acts after the import has finished.
    result_ = new scenario::Result(scenario::run(
        importtest::importScript(origin_, 1, destination_, 3) + "dump\n"));
  }
  // Runs after the last test has released its connection. The directory goes last, once nothing
  // needs the database files.
  static void TearDownTestSuite() {
    delete preview_;
    delete result_;
    delete dir_;
  }
  // A failed assertion here makes GoogleTest skip the test body, so a run that ended badly is
  // reported with its output and no test goes on to query a half-filled destination.
  void SetUp() override {
    ASSERT_EQ(result_->exitCode, 0) << result_->output;
    // A new connection for each test, opened after the import, so it reads what was really stored.
    // q() dereferences it and passes the SQL on unchanged, so a query has to state its own folder
    // condition where one is needed.
    db_ = open(destination_);
  }
  // Closes the connection with the test, so that none is open when the directory is deleted.
  void TearDown() override { db_.reset(); }

  // A destination query over the copies only (folder 3, new rows).
  std::vector<std::string> q(const std::string& sql) { return rows(*db_, sql); }

  // Static because GoogleTest builds a new fixture object for each test, while the databases and
  // both scenario results must outlive them all.
  static testsupport::TempDir* dir_;
  static std::string origin_, destination_;
  static scenario::Result* result_;
  static scenario::Result* preview_;  // of the same folders, just before
  // Belongs to one test: opened in SetUp, released in TearDown.
  std::unique_ptr<database::Connection> db_;
};
// Null until SetUpTestSuite has run; deleting a null pointer does nothing, so the teardown also
// works if the setup stopped early.
testsupport::TempDir* FullImport::dir_ = nullptr;
std::string FullImport::origin_, FullImport::destination_;
scenario::Result* FullImport::result_ = nullptr;
scenario::Result* FullImport::preview_ = nullptr;

// Pins wording, order and numbering of the status lines. The counter restarts for a new table but
// runs on through the stages of one table: associations count 1 to 3 on individual events and go
// on with 4 and 5 on family events; sources go 1, 2, then 3, 4; media links go 1 to 5 over four
// variants.
TEST_F(FullImport, StatusLinesCountAcrossStagesAsEachStageSays) {
  // The numbers follow from the origin rows. Individual events reach 7 because an event is chosen
  // by its individual, not by its own folder column: event 44 says folder 2 but is Pierre's and
  // counts, event 45 says folder 1 but belongs to individual 99 and does not.
  const std::vector<std::string> expected = {
      "status: Importation en cours....",
      "status: Importation INDIVIDU en cours...",
      "status: Importation INDIVIDU 1 en cours...",
      "status: Importation INDIVIDU 2 en cours...",
      "status: Importation INDIVIDU 3 en cours...",
      "status: Importation INDIVIDU 4 en cours...",
      "status: Mise à jour INDIVIDU cle_pere...",
      "status: Mise à jour INDIVIDU cle_mere...",
      "status: Importation MULTIMEDIA en cours...",
      "status: Importation MULTIMEDIA 1 en cours...",
      "status: Importation MULTIMEDIA 2 en cours...",
      "status: Importation ADRESSES_IND en cours...",
      "status: Importation ADRESSES_IND 1 en cours...",
      "status: Importation EVENEMENTS_IND en cours...",
      "status: Importation EVENEMENTS_IND 1 en cours...",
      "status: Importation EVENEMENTS_IND 2 en cours...",
      "status: Importation EVENEMENTS_IND 3 en cours...",
      "status: Importation EVENEMENTS_IND 4 en cours...",
      "status: Importation EVENEMENTS_IND 5 en cours...",
      "status: Importation EVENEMENTS_IND 6 en cours...",
      "status: Importation EVENEMENTS_IND 7 en cours...",
      "status: Importation T_UNION en cours...",
      "status: Importation T_UNION 1 en cours...",
      "status: Importation T_UNION 2 en cours...",
      "status: Importation T_UNION 3 en cours...",
      "status: Importation EVENEMENTS_FAM en cours...",
      "status: Importation EVENEMENTS_FAM 1 en cours...",
      "status: Importation EVENEMENTS_FAM 2 en cours...",
      "status: Importation T_ASSOCIATIONS à ev.individuels en cours...",
      "status: Importation T_ASSOCIATIONS à ev.individuels 1 en cours...",
      "status: Importation T_ASSOCIATIONS à ev.individuels 2 en cours...",
      "status: Importation T_ASSOCIATIONS à ev.individuels 3 en cours...",
      "status: Importation T_ASSOCIATIONS à ev.familiaux en cours...",
      "status: Importation T_ASSOCIATIONS à ev.familiaux 4 en cours...",
      "status: Importation T_ASSOCIATIONS à ev.familiaux 5 en cours...",
      "status: Importation SOURCES_RECORD en cours...",
      "status: Maj SOURCES_RECORD famille 1 en cours...",
      "status: Maj SOURCES_RECORD famille 2 en cours...",
      "status: Importation SOURCES_RECORD en cours...",
      "status: Création SOURCES_RECORD individuels 3 en cours...",
      "status: Création SOURCES_RECORD individuels 4 en cours...",
      "status: Importation MEDIA_POINTEURS en cours...",
      "status: Importation MEDIA_POINTEURS sur individus 1 en cours...",
      "status: Importation MEDIA_POINTEURS sur individus 2 en cours...",
      "status: Importation MEDIA_POINTEURS en cours...",
      "status: Importation MEDIA_POINTEURS sur actes d'éve.individuels 3 en "
      "cours...",
      "status: Importation MEDIA_POINTEURS en cours...",
      "status: Importation MEDIA_POINTEURS sur actes d'éve.familiaux 4 en "
      "cours...",
      "status: Importation MEDIA_POINTEURS en cours...",
      "status: Importation MEDIA_POINTEURS sur sources 5 en cours...",
      "status: Importation NOM_ATTACHEMENT en cours...",
      "status: Importation NOM_ATTACHEMENT 1 en cours...",
      "status: Importation NOM_ATTACHEMENT 2 en cours...",
      "status: Importation terminée.",
  };
  // Compares the whole list, so a missing, extra or displaced line fails the test.
  EXPECT_EQ(importtest::runLines(result_->lines), expected);
}

// After the run the origin side of the window is emptied, while the destination side shows the new
// total. Only the display is cleared: the last test finds the origin rows still in their database.
TEST_F(FullImport, CompletionClearsTheOriginAndRefreshesTheDestination) {
  const auto state = scenario::linesStartingWith(*result_, {"state:"});
  // Looks for a whole line, not a part of one, so a count of 60 would not pass for 6.
  auto has = [&](const std::string& line) {
    return std::find(state.begin(), state.end(), line) != state.end();
  };
  EXPECT_TRUE(has("state: LabelSource: Individus à importer: 0"));
  EXPECT_TRUE(has("state: GridSource: cleared"));
  // Six is the 2 individuals already in folder 3 plus the 4 copied ones.
  EXPECT_TRUE(
      has("state: LabelCible: Individus dans le dossier de "
          "destination: 6"));
  EXPECT_TRUE(has("state: StatusBar1: Importation terminée."));
  // The import must leave this table empty.
  EXPECT_EQ(value(*db_, "select count(*) from TQ_CONSANG"), "0");
  // Expecting a list of exactly one element also proves that a single marker row was written for
  // the run. The copied individuals refer to that row through ID_IMPORT_GEDCOM.
  EXPECT_EQ(q("select IG_PATH from T_IMPORT_GEDCOM"),
            std::vector<std::string>{origin_ + " dossier 1 dans dossier 3"});
}

// The report counts what each table received and tells, by reason, the rows
// of the origin folder left behind: unions reaching outside the folder, the
// family events and links that hang on them, rows of other kinds.
TEST_F(FullImport, ReportTellsWhatWasCopiedAndWhatWasLeftOut) {
  // This is a copy of the matching lines, so removing the last one below does not disturb the
  // result shared with the other tests.
  auto report = scenario::linesStartingWith(*result_, {"report:"});
  // Has to be a fatal check, because back() and pop_back() on an empty vector are undefined.
  ASSERT_GE(report.size(), 2u) << result_->output;
  // The duration differs from run to run, so only the start of its line is checked; rfind with
  // position 0 matches at the beginning or not at all. The line is then dropped to let the rest be
  // compared exactly.
  EXPECT_EQ(report.back().rfind("report: Durée : ", 0), 0u) << report.back();
  report.pop_back();
  // Copied and left-out rows add up to the rows that name folder 1 or hang on it. Media links: 5
  // copied, 1 on family event 31, and 3 others (92, 97, 98) make the 9 rows 90 to 98.
  // Associations: 5, then 57, then 53 and 54, then 58, again 9. Rows wholly of folder 2, such as
  // medium 72 or the name attachment of 99, are not mentioned.
  EXPECT_EQ(report,
            (std::vector<std::string>{
                "report: Individus (INDIVIDU) : 4 copiés",
                "report: Médias (MULTIMEDIA) : 2 copiés",
                "report: Adresses (ADRESSES_IND) : 1 copié",
                "report:   1 non copié : individu absent du dossier "
                "d'origine",
                "report: Événements individuels (EVENEMENTS_IND) : 7 copiés",
                "report:   1 non copié : individu absent du dossier "
                "d'origine",
                "report: Unions (T_UNION) : 3 copiés",
                "report:   1 non copié : conjoint hors du dossier "
                "d'origine",
                "report:   1 non copié : union sans conjoint",
                "report:     union n° 24, sans événement familial",
                "report: Événements familiaux (EVENEMENTS_FAM) : 2 copiés",
                "report:   1 non copié : union non copiée",
                "report: Témoins et associés (T_ASSOCIATIONS) : 5 copiés",
                "report:   1 non copié : événement familial non copié",
                "report:   2 non copiés : individu ou événement hors "
                "du dossier d'origine",
                "report:   1 non copié : sorte d'association inconnue",
                "report: Sources (SOURCES_RECORD) : 4 copiés",
                "report:   1 non copié : événement familial non copié",
                "report:   1 non copié : événement hors du dossier "
                "d'origine",
                "report: Liens vers les médias (MEDIA_POINTEURS) : 5 copiés",
                "report:   1 non copié : événement familial non copié",
                "report:   3 non copiés : individu ou média hors du "
                "dossier d'origine, ou sorte de lien inconnue",
                "report: Noms (NOM_ATTACHEMENT) : 2 copiés",
                "report:   2 non copiés : nom qui n'est plus celui de "
                "l'individu",
                "report: Importation terminée.",
            }));
}

// The preview just before told every one of those figures, reasons
// included, from the same origin rows.
TEST_F(FullImport, PreviewToldTheReportsFigures) {
  // The two texts are worded differently, so helpers first reduce both to comparable figures. The
  // preview was taken before anything was copied, so agreement means it predicted the outcome from
  // the origin alone.
  EXPECT_EQ(importtest::previewFigures(preview_->lines),
            importtest::reportFigures(result_->lines))
      << preview_->output;
}

// One bar for the whole run: from 0 to 100, never back.
TEST_F(FullImport, ProgressGoesFromZeroToOneHundredNeverBack) {
  // Collects the values in the order shown; stoi throws on a line that has no number after the
  // prefix, which also fails the test.
  std::vector<int> shown;
  for (const std::string& line :
       scenario::linesStartingWith(*result_, {"progress:"}))
    shown.push_back(std::stoi(line.substr(std::string("progress: ").size())));
  // Guards front() and back(), which are undefined on an empty vector.
  ASSERT_GE(shown.size(), 2u) << result_->output;
  EXPECT_EQ(shown.front(), 0);
  EXPECT_EQ(shown.back(), 100);
  // Equal neighbours are accepted, so 0, 40, 40, 100 passes while 0, 40, 30, 100 does not.
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  // Shown once the run has started, and done before the report.
  const auto& lines = result_->lines;
  // Gives the position of the first identical line, or lines.size() if there is none. A missing
  // left-hand line therefore fails the comparisons below, as no position is greater than that.
  const auto at = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) - lines.begin();
  };
  EXPECT_LT(at("status: Importation en cours...."), at("progress: 0"));
  EXPECT_LT(at("progress: 100"), at("report: Individus (INDIVIDU) : 4 copiés"));
}

// Pierre is inserted before Jacques and Marie, so his parents cannot be set at that moment; they
// are filled in by the two update stages seen in the status lines. Luc's father, 99, is not
// copied, so Luc ends with no father instead of a key that means nothing in the destination.
TEST_F(FullImport, IndividualsGetTheirCopiedParentsAndTheMarker) {
  // The parents are joined by key and shown by first name, because the new keys are not fixed by
  // the test. The last column is 1 for a copy and 0 for the two older rows, so Pierre's origin
  // value 77 was replaced by the marker of this run. NUM_SOSA 1.5 is not carried over, an empty
  // comment stays an empty blob instead of null, and Père sorts after Pierre because è has a
  // higher Latin-1 code than i.
  EXPECT_EQ(
      q("select i.PRENOM, p.PRENOM, m.PRENOM, i.SEXE, i.NCHI, i.NMR, "
        "i.CLE_FIXE, i.SOURCE, i.COMMENT, i.NUM_SOSA, "
        "(select count(*) from T_IMPORT_GEDCOM g where "
        "g.IG_ID=i.ID_IMPORT_GEDCOM) "
        "from INDIVIDU i left join INDIVIDU p on p.CLE_FICHE=i.CLE_PERE "
        "left join INDIVIDU m on m.CLE_FICHE=i.CLE_MERE "
        "where i.KLE_DOSSIER=3 order by i.PRENOM"),
      (std::vector<std::string>{
          "Fils | Père | ∅ | ∅ | ∅ | ∅ | ∅ | ∅ | ∅ | ∅ | 0",
          "Jacques | ∅ | ∅ | 1 | ∅ | ∅ | ∅ | ∅ | ∅ | ∅ | 1",
          "Luc | ∅ | ∅ | ∅ | ∅ | ∅ | ∅ | ∅ | ∅ | ∅ | 1",
          "Marie | ∅ | ∅ | 2 | 3 | ∅ | ∅ | ∅ | ∅ | ∅ | 1",
          "Pierre | Jacques | Marie | ∅ | 2 | 1 | 100 | blob[16]source de "
          "Pierre | blob[0] | ∅ | 1",
          "Père | ∅ | ∅ | ∅ | ∅ | ∅ | ∅ | ∅ | ∅ | ∅ | 0",
      }));
}

// A medium is copied by its own folder and loses its individual: MULTI_INDIVIDU becomes 0 although
// the origin had 10 and 11. A medium without content is copied as well, its null kept.
TEST_F(FullImport, MultimediaAndAddressesFollowTheirRules) {
  // The content x'0102FF00' must come back byte for byte. FF is ÿ in Latin-1, and the final zero
  // byte is appended as a separate string because a plain literal would end there.
  EXPECT_EQ(q("select MULTI_INFOS, MULTI_INDIVIDU, MULTI_MEDIA, MULTI_MEMO, "
              "MULTI_REDUITE, MULTI_PATH from MULTIMEDIA where "
              "MULTI_DOSSIER=3 order by MULTI_INFOS"),
            (std::vector<std::string>{
                "photo | 0 | blob[4]\x01\x02ÿ" + std::string(1, '\0') +
                    " | blob[4]memo | ∅ | photo.jpg",
                "sans media | 0 | ∅ | blob[9]memo seul | ∅ | ∅"}));
  // The query filters on folder 3 only, so a copy of the Lyon address would show up here; it is
  // left out because its individual is not in folder 1, whatever its own folder column says.
  EXPECT_EQ(q("select i.PRENOM, a.ADR_VILLE, a.ADR_WEB from ADRESSES_IND a "
              "join INDIVIDU i on i.CLE_FICHE=a.ADR_KLE_IND "
              "where a.ADR_KLE_DOSSIER=3"),
            std::vector<std::string>{"Pierre | Paris | web"});
}

// Four codes are translated: TITR to TITL, INHU to BURI, BENE to BLES and DIPL to GRAD. A null
// type, a code in lower case and a type that is already a tag pass unchanged. Titles are limited
// to 25 characters, so the 26 letters of Pierre's lose the z and the 25 of Marie's stay whole.
TEST_F(FullImport, IndividualEventsConvertTheirTypesAndCutTitles) {
  // The condition on ANCIEN hides the event that was in folder 3 before. Nulls sort first and
  // capitals before small letters, which gives the order of Pierre's three rows.
  EXPECT_EQ(q("select i.PRENOM, e.EV_IND_TYPE, e.EV_IND_TITRE_EVENT from "
              "EVENEMENTS_IND e join INDIVIDU i on "
              "i.CLE_FICHE=e.EV_IND_KLE_FICHE where e.EV_IND_KLE_DOSSIER=3 "
              "and i.NOM<>'ANCIEN' order by 1, 2"),
            (std::vector<std::string>{
                "Jacques | BURI | ∅",  // already a tag: unchanged
                "Jacques | BURI | ∅",  // INHU
                "Luc | GRAD | ∅",
                "Marie | BLES | abcdefghijklmnopqrstuvwxy",  // 25: whole
                "Pierre | ∅ | ∅",
                "Pierre | TITL | abcdefghijklmnopqrstuvwxy",  // 26: cut
                "Pierre | titr | ∅",  // lower case and of folder 2: kept
            }));
  // The event that was there keeps its code.
  EXPECT_EQ(value(*db_,
                  "select EV_IND_TYPE from EVENEMENTS_IND where "
                  "EV_IND_CLEF=1"),
            "TITR");
}

// A union is copied if it has at least one spouse and no spouse outside the folder. An empty side
// is therefore accepted (21 and 22), while a wife in folder 2 (23) or no spouse at all (24) keeps
// the union back, and with 23 its family event 31.
TEST_F(FullImport, UnionsAndFamilyEventsNeedEverySpouseInTheFolder) {
  // Origin unions 20 to 24 carry types 1 to 5, so the type tells which row a copy comes from
  // although its key is new.
  EXPECT_EQ(q("select u.UNION_TYPE, h.PRENOM, w.PRENOM from T_UNION u "
              "left join INDIVIDU h on h.CLE_FICHE=u.UNION_MARI "
              "left join INDIVIDU w on w.CLE_FICHE=u.UNION_FEMME "
              "where u.KLE_DOSSIER=3 order by 1"),
            (std::vector<std::string>{"1 | Jacques | Marie", "2 | Luc | ∅",
                                      "3 | ∅ | Marie"}));
  // Family events take neither of the rules for individual events: TITR stays TITR, and a title
  // longer than 25 characters is kept whole.
  EXPECT_EQ(q("select u.UNION_TYPE, e.EV_FAM_TYPE, e.EV_FAM_TITRE_EVENT from "
              "EVENEMENTS_FAM e join T_UNION u on "
              "u.UNION_CLEF=e.EV_FAM_KLE_FAMILLE where e.EV_FAM_KLE_DOSSIER=3 "
              "order by 1"),
            (std::vector<std::string>{
                "1 | TITR | un titre de famille bien plus long que "
                "vingt-cinq",
                "2 | DIV | ∅"}));
}

// An association holds three keys, and each must point at the copied row. One is copied only if
// its event and associate were copied too: 53 fails on associate 99, 54 on event 45, 57 on family
// event 31.
TEST_F(FullImport, AssociationsTranslateEveryKey) {
  // ASSOC_TYPE identifies the origin row, null being 51. The joins also test ASSOC_TABLE because
  // the two event tables are numbered separately and the same key may occur in both. For 'U' rows
  // the individual column receives the key of the family event, so the difference is 0 and the
  // origin's 999 is gone.
  EXPECT_EQ(
      q("select a.ASSOC_TABLE, a.ASSOC_TYPE, i.PRENOM, s.PRENOM, "
        "coalesce(ei.EV_IND_TYPE, ef.EV_FAM_TYPE), a.ASSOC_NOTES, "
        "case when a.ASSOC_TABLE='U' then a.ASSOC_KLE_IND-a.ASSOC_EVENEMENT "
        "end from T_ASSOCIATIONS a "
        "left join INDIVIDU i on i.CLE_FICHE=a.ASSOC_KLE_IND and "
        "a.ASSOC_TABLE='I' "
        "left join INDIVIDU s on s.CLE_FICHE=a.ASSOC_KLE_ASSOCIE "
        "left join EVENEMENTS_IND ei on ei.EV_IND_CLEF=a.ASSOC_EVENEMENT and "
        "a.ASSOC_TABLE='I' "
        "left join EVENEMENTS_FAM ef on ef.EV_FAM_CLEF=a.ASSOC_EVENEMENT and "
        "a.ASSOC_TABLE='U' "
        "where a.ASSOC_KLE_DOSSIER=3 order by a.ASSOC_TYPE"),
      (std::vector<std::string>{
          "I | ∅ | Jacques | Marie | BURI | ∅ | ∅",  // nulls sort first
          "I | 1 | Pierre | Jacques | TITL | blob[6]témoin | ∅",
          "I | 3 | Marie | Luc | BLES | ∅ | ∅",
          "U | 6 | ∅ | Jacques | TITR | ∅ | 0",
          "U | 7 | ∅ | Marie | DIV | ∅ | 0",
      }));
}

// Inserting a family event in the destination already creates its source through the trigger, so
// the import fills that row in; inserting another would leave two per event. Individual events
// have no such row and theirs are inserted.
TEST_F(FullImport, FamilySourcesAreUpdatedAndIndividualSourcesInserted) {
  // The pages were built from the origin event keys, so 'page 30' beside TITR shows that the right
  // source met the right event. Source 602 is copied although its folder column says 2, because
  // its event 41 is Jacques's. The trim is needed because Firebird pads the shorter literal of the
  // case to the length of 'null'.
  EXPECT_EQ(q("select s.TYPE_TABLE, s.SOURCE_PAGE, s.QUAY, s.TEXTE, s.AUTH, "
              "coalesce(ei.EV_IND_TYPE, ef.EV_FAM_TYPE), trim(case when "
              "s.CHANGE_DATE is null then 'null' else 'set' end) "
              "from SOURCES_RECORD s "
              "left join EVENEMENTS_IND ei on ei.EV_IND_CLEF=s.DATA_ID and "
              "s.TYPE_TABLE='I' "
              "left join EVENEMENTS_FAM ef on ef.EV_FAM_CLEF=s.DATA_ID and "
              "s.TYPE_TABLE='F' "
              "where s.KLE_DOSSIER=3 order by 2"),
            (std::vector<std::string>{
                "F | page 30 | 30 | blob[8]texte 30 | ∅ | TITR | set",
                "F | page 32 | 32 | blob[8]texte 32 | ∅ | DIV | set",
                "I | page I40 | 13 | ∅ | blob[6]auteur | TITL | set",
                "I | page I41 | ∅ | ∅ | ∅ | BURI | set",
            }));
  // An inserted source gets the server's date, not the origin's.
  EXPECT_EQ(value(*db_,
                  "select count(*) from SOURCES_RECORD where "
                  "KLE_DOSSIER=3 and CHANGE_DATE < '2001-01-01'"),
            "0");
}

TEST_F(FullImport, MediaLinksFollowTheirFourVariants) {
  // Type and table in the join conditions let at most one of the four targets match, so coalesce
  // shows the one really meant even where keys coincide between tables. Link 96 had table X in the
  // origin and is stored with F, while MP_IDENTITE is kept as it was, null included.
  EXPECT_EQ(
      q("select p.MP_TYPE_IMAGE, p.MP_TABLE, p.MP_IDENTITE, m.MULTI_INFOS, "
        "i.PRENOM, coalesce(pi.PRENOM, ei.EV_IND_TYPE, ef.EV_FAM_TYPE, "
        "s.SOURCE_PAGE) from MEDIA_POINTEURS p "
        "join MULTIMEDIA m on m.MULTI_CLEF=p.MP_MEDIA "
        "join INDIVIDU i on i.CLE_FICHE=p.MP_CLE_INDIVIDU "
        "left join INDIVIDU pi on pi.CLE_FICHE=p.MP_POINTE_SUR and "
        "p.MP_TYPE_IMAGE='I' "
        "left join EVENEMENTS_IND ei on ei.EV_IND_CLEF=p.MP_POINTE_SUR and "
        "p.MP_TYPE_IMAGE='A' and p.MP_TABLE='I' "
        "left join EVENEMENTS_FAM ef on ef.EV_FAM_CLEF=p.MP_POINTE_SUR and "
        "p.MP_TYPE_IMAGE='A' and p.MP_TABLE='F' "
        "left join SOURCES_RECORD s on s.ID=p.MP_POINTE_SUR and "
        "p.MP_TYPE_IMAGE='F' "
        "where p.MP_KLE_DOSSIER=3 order by 1, 2, 6"),
      (std::vector<std::string>{
          "A | F | 0 | photo | Jacques | TITR",
          "A | I | 0 | photo | Pierre | TITL",
          "F | F | 0 | sans media | Pierre | page I40",
          "I | I | ∅ | sans media | Jacques | Jacques",  // type was null
          "I | I | 1 | photo | Pierre | Pierre",
      }));
}

// NOM_INDI must equal the individual's present surname. Pierre and Jacques match on DURAND; Marie
// is MARTIN, not DUVAL; Luc's null equals nothing, so his is left out too. A null NOM is no
// obstacle, as Jacques's row shows.
TEST_F(FullImport, NameAttachmentsOnlyWhileTheSurnameHolds) {
  EXPECT_EQ(q("select t.NOM, t.NOM_INDI, i.PRENOM from NOM_ATTACHEMENT t "
              "join INDIVIDU i on i.CLE_FICHE=t.ID_INDI where "
              "t.KLE_DOSSIER=3 order by 3"),
            (std::vector<std::string>{"∅ | DURAND | Jacques",
                                      "Dupont | DURAND | Pierre"}));
}

// Counts whole tables without a folder condition, so a row that landed in a wrong folder, or was
// written twice, shows here even if the filtered queries missed it.
TEST_F(FullImport, NothingOutsideTheDestinationFolderChanges) {
  // Rows that were there before are included: 8 individual events are 1 old and 7 copied, 6
  // individuals are 2 and 4. The 4 sources confirm that the two family ones were updated in place.
  EXPECT_EQ(importtest::tableCounts(*db_),
            (std::vector<std::string>{
                "ADRESSES_IND: 1", "DOSSIER: 2", "EVENEMENTS_FAM: 2",
                "EVENEMENTS_IND: 8", "INDIVIDU: 6", "MEDIA_POINTEURS: 5",
                "MULTIMEDIA: 2", "NOM_ATTACHEMENT: 2", "SOURCES_RECORD: 4",
                "TQ_CONSANG: 0", "T_ASSOCIATIONS: 5", "T_IMPORT_GEDCOM: 1",
                "T_TAGS: 3", "T_UNION: 3", "T_VERSION_BASE: 1"}));
  // The import copies and does not move: the origin still has its 5 individuals, 4 in folder 1 and
  // 1 in folder 2.
  auto origin = open(origin_);
  EXPECT_EQ(value(*origin, "select count(*) from INDIVIDU"), "5");
}

}  // namespace
