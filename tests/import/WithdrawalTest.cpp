// "Retirer une importation": runs taken back in turn from a folder that held
// rows before, row for row; refusals when others' rows refer to a run; a
// failure that rolls the whole back; a run whose origin folder had unions,
// associations and links leaving it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "ImportSupport.h"
#include "ScenarioRunner.h"
#include "TestDatabase.h"
#include "WithdrawalSupport.h"
#include "database/Connection.h"
#include "database/Text.h"
#include "support/TestSupport.h"
#include "support/Trees.h"

namespace {

using importtest::everyRow;
using importtest::open;
using importtest::rows;
using importtest::without;
using Lines = std::vector<std::string>;

// A run's date in the list of runs, as a pattern.
const std::string kStartedOn =
    " — le [0-9]{2}/[0-9]{2}/[0-9]{4} à [0-9]{2}:[0-9]{2}";

const std::string kAnyDay = " — le JJ/MM/AAAA à HH:MM";

const std::string kAskedPrefix =
    "confirm: Retirer une importation | ATTENTION\\r\\nToutes les lignes "
    "ajoutées par cette importation\\r\\nvont être supprimées :";

// The tags tell the individuals as they now are.
void expectTagsRefreshed(const std::string& path) {
  auto db = open(path);
  EXPECT_EQ(rows(*db, "select TAG_NOM, TAG_NOMBRE from T_TAGS order by 1"),
            rows(*db,
                 "select NOM, count(*) from INDIVIDU where NOM is not null "
                 "group by NOM order by 1"));
}

// Connects the destination, selects the folder and takes back the run
// listed as `line`; `confirmed` queues "Retirer" for the confirmation.
std::string withdrawScript(const std::string& destination, int folder,
                           const std::string& line, bool confirmed = true) {
  return "destination " + destination + "\nselect-destination " +
         std::to_string(folder) + "\nchoose " + line + "\n" +
         (confirmed ? "answer Retirer\n" : "") +
         "menu &Retirer une importation\n";
}

// What the take-back showed, a run's date written " — le JJ/MM/AAAA à
// HH:MM".
Lines shown(const scenario::Result& result) {
  Lines lines = scenario::linesStartingWith(
      result, {"choice:", "confirm:", "message:", "error:", "status: Retrait",
               "status: Importation retirée."});
  static const std::regex date(kStartedOn);
  for (std::string& line : lines)
    line = std::regex_replace(line, date, kAnyDay);
  return lines;
}

// The runs' marker keys, oldest first.
std::vector<std::string> markerKeys(const std::string& path) {
  auto db = open(path);
  return rows(*db, "select IG_ID from T_IMPORT_GEDCOM order by IG_ID");
}

// The confirmation's lines per table, from a run's report: what it copied.
std::string confirmationOf(const scenario::Result& run) {
  std::string text = kAskedPrefix;
  for (const char* table :
       {"INDIVIDU", "MULTIMEDIA", "ADRESSES_IND", "EVENEMENTS_IND", "T_UNION",
        "EVENEMENTS_FAM", "T_ASSOCIATIONS", "SOURCES_RECORD", "MEDIA_POINTEURS",
        "NOM_ATTACHEMENT"})
    text += "\\r\\n" + std::string(table) + " : " +
            std::to_string(importtest::reportedTables(run.lines)[table].copied);
  return text + " -> Retirer";
}

// The two folders' trees: generated (no files), our own GEDCOM trees, and
// the shared ones where both are present.
struct TreePair {
  std::string name, first, second;
};

void PrintTo(const TreePair& pair, std::ostream* os) { *os << pair.name; }

std::vector<TreePair> treePairs() {
  std::vector<TreePair> pairs{{"Generated", "", ""}};
  const auto own = testsupport::ownTrees();
  pairs.push_back({"OwnTrees", own[0].file, own[1].file});
  const auto shared = testsupport::sharedTrees();
  if (shared.size() == 2)
    pairs.push_back({"SharedTrees", shared[0].file, shared[1].file});
  return pairs;
}

// Two imports into a folder that held rows, taken back oldest first: after
// each, the destination is what it was without that run, row for row.
class TwoRuns : public ::testing::TestWithParam<TreePair> {};

TEST_P(TwoRuns, TakenBackInTurnLeaveEveryTableAsItWas) {
  const std::string& first = GetParam().first;
  const std::string& second = GetParam().second;
  const bool gedcomTrees = !first.empty();
  testsupport::TempDir dir(testsupport::Reach::Private);
  const std::string origin = dir.file("origine.fdb");
  const std::string destination = dir.file("destination.fdb");
  {
    database::Connection db;
    db.setDatabaseName(origin);
    testdb::createDatabase(db);
    testdb::addFolder(db, "Premier", 1);
    testdb::addFolder(db, "Second", 2);
    if (gedcomTrees) {
      testdb::loadGedcom(db, 1, first);
      testdb::loadGedcom(db, 2, second);
    } else {
      testdb::generateFolder(db, 1, {.individuals = 60});
      testdb::generateFolder(db, 2, {.individuals = 40, .seed = 2});
    }
  }
  {
    database::Connection db;
    db.setDatabaseName(destination);
    testdb::createDatabase(db);
    testdb::addFolder(db, "Existant", 1);
    testdb::addFolder(db, "Voisin", 2);
    testdb::generateFolder(db, 1, {.individuals = 30, .seed = 3});
    testdb::generateFolder(db, 2, {.individuals = 10, .seed = 4});
  }
  const Lines before = everyRow(destination);
  const scenario::Result firstRun =
      scenario::run(importtest::importScript(origin, 1, destination, 1));
  ASSERT_EQ(importtest::runLines(firstRun.lines).back(),
            "status: Importation terminée.");
  const Lines afterFirst = everyRow(destination);
  const scenario::Result secondRun =
      scenario::run(importtest::importScript(origin, 2, destination, 1));
  ASSERT_EQ(importtest::runLines(secondRun.lines).back(),
            "status: Importation terminée.");
  const Lines afterBoth = everyRow(destination);
  ASSERT_GT(afterFirst.size(), before.size() + 100);

  // Each run is listed with its individuals still in the folder and its
  // marker's number.
  const std::vector<std::string> markers = markerKeys(destination);
  ASSERT_EQ(markers.size(), 2u);
  const auto listed = [](const scenario::Result& run,
                         const std::string& number) {
    return kAnyDay + " (" +
           std::to_string(
               importtest::reportedTables(run.lines)["INDIVIDU"].copied) +
           " individus, n° " + number + ")";
  };
  const std::string firstLine = origin + " dossier 1 dans dossier 1";
  const std::string secondLine = origin + " dossier 2 dans dossier 1";
  const std::string firstListed = firstLine + listed(firstRun, markers[0]);
  const std::string secondListed = secondLine + listed(secondRun, markers[1]);
  scenario::Result result =
      scenario::run(withdrawScript(destination, 1, firstLine));
  EXPECT_EQ(shown(result),
            (Lines{"choice: Retirer une importation | " + secondListed +
                       " || " + firstListed + " -> " + firstListed,
                   confirmationOf(firstRun), "status: Retrait en cours...",
                   "status: Importation retirée."}));
  EXPECT_TRUE(everyRow(destination) ==
              without(afterBoth, without(afterFirst, before)));
  expectTagsRefreshed(destination);

  result = scenario::run(withdrawScript(destination, 1, secondLine));
  EXPECT_EQ(shown(result),
            (Lines{"choice: Retirer une importation | " + secondListed +
                       " -> " + secondListed,
                   confirmationOf(secondRun), "status: Retrait en cours...",
                   "status: Importation retirée."}));
  const Lines after = everyRow(destination);
  EXPECT_TRUE(after == before);
  if (after != before) {
    const Lines left = without(after, before), lost = without(before, after);
    if (!left.empty()) ADD_FAILURE() << "left: " << left.front();
    if (!lost.empty()) ADD_FAILURE() << "lost: " << lost.front();
  }
  expectTagsRefreshed(destination);

  // Nothing left to take back.
  result = scenario::run("destination " + destination +
                         "\nmenu &Retirer une importation\n");
  EXPECT_EQ(shown(result),
            Lines{"message: Aucune importation à retirer dans ce dossier."});
}

INSTANTIATE_TEST_SUITE_P(Withdrawal, TwoRuns, ::testing::ValuesIn(treePairs()),
                         [](const auto& info) { return info.param.name; });

// The origin folder 1 has a union, an association and links that leave it
// (a spouse, an associate, an individual and a picture of folder 2), a
// family event of a union left out, and every kind of row the import
// copies. The destination folder 1 holds older rows.
constexpr const char* kOrigin = R"sql(
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM) VALUES (10,1,11,12,'DURAND','Pierre');
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM) VALUES (11,1,'DURAND','Paul');
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM) VALUES (12,1,'MARTIN','Marie');
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,NOM,PRENOM) VALUES (13,1,20,'DURAND','Luc');
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM) VALUES (20,2,'VOISIN','Jean');
INSERT INTO MULTIMEDIA (MULTI_CLEF,MULTI_INFOS,MULTI_DOSSIER) VALUES (70,'photo',1);
INSERT INTO MULTIMEDIA (MULTI_CLEF,MULTI_INFOS,MULTI_DOSSIER) VALUES (71,'autre',2);
INSERT INTO ADRESSES_IND (ADR_CLEF,ADR_KLE_DOSSIER,ADR_KLE_IND,ADR_VILLE) VALUES (40,1,10,'Lyon');
INSERT INTO ADRESSES_IND (ADR_CLEF,ADR_KLE_DOSSIER,ADR_KLE_IND,ADR_VILLE) VALUES (41,1,20,'Paris');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE) VALUES (50,10,1,'BIRT');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE) VALUES (51,11,1,'DEAT');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE) VALUES (52,20,2,'BIRT');
INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER) VALUES (60,11,12,1);
INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER) VALUES (61,13,20,1);
INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER) VALUES (62,13,NULL,1);
INSERT INTO EVENEMENTS_FAM (EV_FAM_CLEF,EV_FAM_KLE_FAMILLE,EV_FAM_KLE_DOSSIER,EV_FAM_TYPE) VALUES (65,60,1,'MARR');
INSERT INTO EVENEMENTS_FAM (EV_FAM_CLEF,EV_FAM_KLE_FAMILLE,EV_FAM_KLE_DOSSIER,EV_FAM_TYPE) VALUES (66,61,1,'MARR');
INSERT INTO EVENEMENTS_FAM (EV_FAM_CLEF,EV_FAM_KLE_FAMILLE,EV_FAM_KLE_DOSSIER,EV_FAM_TYPE) VALUES (67,62,1,'ENGA');
UPDATE SOURCES_RECORD SET SOURCE_PAGE='acte de mariage' WHERE DATA_ID=65 AND TYPE_TABLE='F';
INSERT INTO T_ASSOCIATIONS (ASSOC_CLEF,ASSOC_KLE_IND,ASSOC_KLE_ASSOCIE,ASSOC_KLE_DOSSIER,ASSOC_EVENEMENT,ASSOC_TABLE) VALUES (80,10,11,1,50,'I');
INSERT INTO T_ASSOCIATIONS (ASSOC_CLEF,ASSOC_KLE_IND,ASSOC_KLE_ASSOCIE,ASSOC_KLE_DOSSIER,ASSOC_EVENEMENT,ASSOC_TABLE) VALUES (81,10,20,1,50,'I');
INSERT INTO T_ASSOCIATIONS (ASSOC_CLEF,ASSOC_KLE_IND,ASSOC_KLE_ASSOCIE,ASSOC_KLE_DOSSIER,ASSOC_EVENEMENT,ASSOC_TABLE) VALUES (82,65,13,1,65,'U');
INSERT INTO T_ASSOCIATIONS (ASSOC_CLEF,ASSOC_KLE_IND,ASSOC_KLE_ASSOCIE,ASSOC_KLE_DOSSIER,ASSOC_EVENEMENT,ASSOC_TABLE) VALUES (83,66,10,1,66,'U');
INSERT INTO SOURCES_RECORD (ID,DATA_ID,KLE_DOSSIER,TYPE_TABLE,SOURCE_PAGE) VALUES (90,50,1,'I','registre');
INSERT INTO SOURCES_RECORD (ID,DATA_ID,KLE_DOSSIER,TYPE_TABLE,SOURCE_PAGE) VALUES (91,52,1,'I','ailleurs');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (100,70,10,10,'I',1,1,'I');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (101,70,10,50,'I',0,1,'A');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (102,70,10,65,'F',0,1,'A');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (103,70,10,90,'I',0,1,'F');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE)
  SELECT 104,70,10,ID,'F',0,1,'F' FROM SOURCES_RECORD WHERE DATA_ID=65 AND TYPE_TABLE='F';
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (105,70,20,20,'I',0,1,'I');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (106,71,10,10,'I',0,1,'I');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (107,70,10,66,'F',0,1,'A');
INSERT INTO NOM_ATTACHEMENT (ID_INDI,NOM,NOM_INDI,KLE_DOSSIER) VALUES (10,'DURANT','DURAND',1);
INSERT INTO NOM_ATTACHEMENT (ID_INDI,NOM,NOM_INDI,KLE_DOSSIER) VALUES (20,'VOISINS','VOISIN',2);
)sql";

constexpr const char* kDestination = R"sql(
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM) VALUES (500,1,'ANCIEN','Louis');
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM) VALUES (501,1,'ANCIEN','Louise');
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM) VALUES (510,2,'VOISIN','Jeanne');
INSERT INTO MULTIMEDIA (MULTI_CLEF,MULTI_INFOS,MULTI_DOSSIER) VALUES (600,'ancienne',1);
INSERT INTO ADRESSES_IND (ADR_CLEF,ADR_KLE_DOSSIER,ADR_KLE_IND,ADR_VILLE) VALUES (650,1,500,'Tours');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE) VALUES (700,500,1,'BIRT');
INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER) VALUES (800,500,501,1);
INSERT INTO EVENEMENTS_FAM (EV_FAM_CLEF,EV_FAM_KLE_FAMILLE,EV_FAM_KLE_DOSSIER,EV_FAM_TYPE) VALUES (850,800,1,'MARR');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (900,600,500,500,'I',1,1,'I');
)sql";

// Keys of the run's rows, for the changes' SQL and the texts expected:
// "{person}" and "{person2}" are the first two imported individuals, and so
// on.
const std::vector<std::pair<std::string, std::string>> kRunKeys = {
    {"{person}",
     "select min(CLE_FICHE) from INDIVIDU where ID_IMPORT_GEDCOM is not null"},
    {"{person2}",
     "select min(CLE_FICHE) from INDIVIDU where ID_IMPORT_GEDCOM is not null "
     "and CLE_FICHE > (select min(CLE_FICHE) from INDIVIDU where "
     "ID_IMPORT_GEDCOM is not null)"},
    {"{media}",
     "select min(MULTI_CLEF) from MULTIMEDIA where ID_IMPORT_GEDCOM is not "
     "null"},
    {"{event}",
     "select min(e.EV_IND_CLEF) from EVENEMENTS_IND e join INDIVIDU i on "
     "i.CLE_FICHE=e.EV_IND_KLE_FICHE where i.ID_IMPORT_GEDCOM is not null"},
    {"{union}",
     "select min(UNION_CLEF) from T_UNION where UNION_CLEF > 800 and "
     "UNION_FEMME is not null"},
};

const std::string kLine = "/origine.fdb dossier 1 dans dossier 1";

// One import of the origin above, made once, and an optimised copy of its
// destination; each case works on a copy.
class AfterAnImport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir(testsupport::Reach::Private);
    const std::string origin = dir_->file("origine.fdb");
    for (const auto& [path, script] :
         {std::pair{origin, kOrigin},
          {dir_->file("avant.fdb"), kDestination}}) {
      database::Connection db;
      db.setDatabaseName(path);
      testdb::createDatabase(db);
      testdb::addFolder(db, "Famille", 1);
      testdb::addFolder(db, "Voisins", 2);
      testdb::runScript(db, script);
    }
    std::filesystem::copy_file(dir_->file("avant.fdb"),
                               dir_->file("importee.fdb"));
    const scenario::Result run = scenario::run(
        importtest::importScript(origin, 1, dir_->file("importee.fdb"), 1));
    ASSERT_EQ(importtest::runLines(run.lines).back(),
              "status: Importation terminée.")
        << run.output;
    auto db = open(dir_->file("importee.fdb"));
    for (const auto& [name, sql] : kRunKeys)
      keys_.emplace_back(name, importtest::value(*db, sql));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
    keys_.clear();
  }

  // The placeholders of kRunKeys replaced by the keys.
  static std::string withKeys(std::string text) {
    for (const auto& [name, key] : keys_)
      for (std::size_t at; (at = text.find(name)) != std::string::npos;)
        text.replace(at, name.size(), key);
    return text;
  }

  // The destination after the import, optimised: made when first asked.
  static std::string optimisedCopy() {
    const std::string path = dir_->file("optimisee.fdb");
    if (std::filesystem::exists(path)) return path;
    std::filesystem::copy_file(dir_->file("importee.fdb"), path);
    const scenario::Result optimised =
        scenario::run("destination " + path + "\nmenu &Optimiser la base\n");
    EXPECT_EQ(
        scenario::linesStartingWith(optimised, {"status: Optimisation"}).back(),
        "status: Optimisation de " + path + " réussie.")
        << optimised.output;
    return path;
  }

  // A copy of the destination after the import (of its optimised copy),
  // changed by `sql`.
  static std::string changedCopy(const std::string& sql,
                                 bool optimised = false) {
    const std::string path = dir_->file("cas.fdb");
    std::filesystem::remove(path);
    std::filesystem::copy_file(
        optimised ? optimisedCopy() : dir_->file("importee.fdb"), path);
    if (!sql.empty()) {
      auto db = open(path);
      testdb::runScript(*db, withKeys(sql));
    }
    return path;
  }

  static std::string line() { return dir_->path().string() + kLine; }
  static Lines beforeImport() { return everyRow(dir_->file("avant.fdb")); }
  static Lines imported() { return everyRow(dir_->file("importee.fdb")); }
  static Lines runRows() { return without(imported(), beforeImport()); }

  static testsupport::TempDir* dir_;
  static std::vector<std::pair<std::string, std::string>> keys_;
};

testsupport::TempDir* AfterAnImport::dir_ = nullptr;
std::vector<std::pair<std::string, std::string>> AfterAnImport::keys_;

// The origin's unions, associations and links that leave its folder were
// never copied; what was copied goes, and nothing else.
TEST_F(AfterAnImport, TakesBackARunWhoseOriginLeftItsFolder) {
  // The run did copy the rows that hang on others of its rows.
  const Lines copied = runRows();
  const auto count = [&copied](const std::string& table) {
    return std::count_if(copied.begin(), copied.end(),
                         [&table](const std::string& row) {
                           return row.rfind(table + " ", 0) == 0;
                         });
  };
  EXPECT_EQ(count("T_UNION"), 2);
  EXPECT_EQ(count("T_ASSOCIATIONS"), 2);
  EXPECT_EQ(count("SOURCES_RECORD"), 3);  // two family, one individual
  EXPECT_EQ(count("MEDIA_POINTEURS"), 5);
  EXPECT_EQ(count("NOM_ATTACHEMENT"), 1);

  const std::string path = changedCopy("");
  const scenario::Result result =
      scenario::run(withdrawScript(path, 1, line()));
  EXPECT_EQ(shown(result).back(), "status: Importation retirée.")
      << result.output;
  EXPECT_TRUE(everyRow(path) == beforeImport());
}

// How a case reaches its destination.
enum class Reached { Embedded, Server, AfterOptimisation };

// A change made to the destination after the import, and what taking the
// run back does then.
struct Change {
  const char* name;
  std::string sql;
  enum { Refused, TakenBack, Failed } outcome;
  // Refused: the message after "Retrait impossible\r\n"; Failed: a part of
  // the error; TakenBack: a part of the confirmation.
  std::string expected;
  // TakenBack: the rows the change added stay.
  bool keepsAdded = false;
};

std::ostream& operator<<(std::ostream& out, const Change& change) {
  return out << change.name;
}

const Change kChanges[] = {
    // Work added since on the run's rows.
    {"AddedEvent",
     "INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,"
     "EV_IND_KLE_DOSSIER,EV_IND_TYPE) VALUES (90001,{person},1,'NOTE');",
     Change::Refused,
     "1 ligne ajoutée ou modifiée depuis l'importation dépend de ses "
     "individus :\\r\\nEVENEMENTS_IND EV_IND_CLEF=90001"},
    {"AddedSourceOnAnEvent",
     "INSERT INTO SOURCES_RECORD (ID,DATA_ID,KLE_DOSSIER,TYPE_TABLE) VALUES "
     "(90002,{event},1,'I');",
     Change::Refused,
     "1 ligne ajoutée ou modifiée depuis l'importation dépend de ses "
     "événements individuels :\\r\\nSOURCES_RECORD ID=90002"},
    // The wedding and the source its trigger makes hang on the new union,
    // not on the run.
    {"AddedUnionWithItsWedding",
     "INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER) "
     "VALUES (90003,{person},{person2},1);\n"
     "INSERT INTO EVENEMENTS_FAM (EV_FAM_CLEF,EV_FAM_KLE_FAMILLE,"
     "EV_FAM_KLE_DOSSIER,EV_FAM_TYPE) VALUES (90004,90003,1,'MARR');",
     Change::Refused,
     "1 ligne ajoutée ou modifiée depuis l'importation dépend de ses "
     "individus :\\r\\nT_UNION UNION_CLEF=90003"},
    {"AddedAddress",
     "INSERT INTO ADRESSES_IND (ADR_CLEF,ADR_KLE_DOSSIER,ADR_KLE_IND,"
     "ADR_VILLE) VALUES (90005,1,{person},'Nice');",
     Change::Refused,
     "1 ligne ajoutée ou modifiée depuis l'importation dépend de ses "
     "individus :\\r\\nADRESSES_IND ADR_CLEF=90005"},
    {"AddedNameAttachment",
     "INSERT INTO NOM_ATTACHEMENT (ID_INDI,NOM,NOM_INDI,KLE_DOSSIER) VALUES "
     "({person},'DURANS','DURAND',1);",
     Change::Refused,
     "1 ligne ajoutée ou modifiée depuis l'importation dépend de ses "
     "individus :\\r\\nNOM_ATTACHEMENT ID_INDI={person}"},
    {"ImportedPictureOnAnotherImportedPerson",
     "INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,"
     "MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES "
     "(90006,{media},{person2},{person2},'I',0,1,'I');",
     Change::Refused,
     "1 ligne ajoutée ou modifiée depuis l'importation dépend de ses "
     "individus et médias :\\r\\nMEDIA_POINTEURS MP_CLEF=90006"},
    {"AddedInAnotherFolder",
     "INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,"
     "EV_IND_KLE_DOSSIER,EV_IND_TYPE) VALUES (90007,{person},2,'NOTE');",
     Change::Refused,
     "1 ligne ajoutée ou modifiée depuis l'importation dépend de ses "
     "individus :\\r\\nEVENEMENTS_IND EV_IND_CLEF=90007"},
    {"OlderPictureNamingAnImportedPerson",
     "UPDATE MULTIMEDIA SET MULTI_INDIVIDU={person} WHERE MULTI_CLEF=600;",
     Change::Refused,
     "1 ligne ajoutée ou modifiée depuis l'importation dépend de ses "
     "individus :\\r\\nMULTIMEDIA MULTI_CLEF=600"},
    // Older rows moved onto the run's, as merging duplicates does.
    {"OlderEventMovedOntoAnImportedPerson",
     "UPDATE EVENEMENTS_IND SET EV_IND_KLE_FICHE={person} WHERE "
     "EV_IND_CLEF=700;",
     Change::Refused,
     "1 ligne ajoutée ou modifiée depuis l'importation dépend de ses "
     "individus :\\r\\nEVENEMENTS_IND EV_IND_CLEF=700"},
    {"OlderAddressMovedOntoAnImportedPerson",
     "UPDATE ADRESSES_IND SET ADR_KLE_IND={person} WHERE ADR_CLEF=650;",
     Change::Refused,
     "1 ligne ajoutée ou modifiée depuis l'importation dépend de ses "
     "individus :\\r\\nADRESSES_IND ADR_CLEF=650"},
    // The run's rows moved onto older ones.
    {"RunEventMovedOntoAnOlderPerson",
     "UPDATE EVENEMENTS_IND SET EV_IND_KLE_FICHE=500 WHERE "
     "EV_IND_CLEF={event};",
     Change::Refused,
     "1 ligne de cette importation a été rattachée depuis à des individus "
     "qu'elle n'a pas importés :\\r\\nEVENEMENTS_IND EV_IND_CLEF={event}"},
    {"RunUnionGivenAnOlderWife",
     "UPDATE T_UNION SET UNION_FEMME=501 WHERE UNION_CLEF={union};",
     Change::Refused,
     "1 ligne de cette importation a été rattachée depuis à des individus "
     "qu'elle n'a pas importés :\\r\\nT_UNION UNION_CLEF={union}"},
    // What leaves the run its own.
    {"NothingChanged", "", Change::TakenBack,
     "\\r\\nINDIVIDU : 4\\r\\nMULTIMEDIA : 1\\r\\nADRESSES_IND : "
     "1\\r\\nEVENEMENTS_IND : 2\\r\\nT_UNION : 2\\r\\nEVENEMENTS_FAM : "
     "2\\r\\nT_ASSOCIATIONS : 2\\r\\nSOURCES_RECORD : 3\\r\\n"
     "MEDIA_POINTEURS : 5\\r\\nNOM_ATTACHEMENT : 1 -> Retirer"},
    {"ImportedPersonDeletedAlone",
     "DELETE FROM INDIVIDU WHERE CLE_FICHE={person};", Change::TakenBack,
     "\\r\\nINDIVIDU : 3\\r\\nMULTIMEDIA : 1\\r\\n"},
    {"RunTextsEdited",
     "UPDATE INDIVIDU SET PRENOM='Pierrot' WHERE CLE_FICHE={person};\n"
     "UPDATE EVENEMENTS_IND SET EV_IND_DATE_WRITEN='1900' WHERE "
     "EV_IND_CLEF={event};",
     Change::TakenBack, "\\r\\nINDIVIDU : 4\\r\\n"},
    // A family association names family events: an imported individual's
    // key there is another row's number.
    {"FamilyAssociationWithAnIndividualsNumber",
     "INSERT INTO T_ASSOCIATIONS (ASSOC_CLEF,ASSOC_KLE_IND,"
     "ASSOC_KLE_ASSOCIE,ASSOC_KLE_DOSSIER,ASSOC_EVENEMENT,ASSOC_TABLE) "
     "VALUES (90008,{person},500,1,{person},'U');",
     Change::TakenBack, "\\r\\nT_ASSOCIATIONS : 2\\r\\n", true},
    {"DeletionTheDestinationRefuses",
     "CREATE EXCEPTION E_GARDE 'suppression interdite';\n"
     "COMMIT;\n"
     "SET TERM ^ ;\n"
     "CREATE TRIGGER TR_GARDE FOR INDIVIDU BEFORE DELETE AS BEGIN "
     "EXCEPTION E_GARDE; END^\n"
     "SET TERM ; ^\n",
     Change::Failed, "suppression interdite"},
};

class TakeBackAfter
    : public AfterAnImport,
      public ::testing::WithParamInterface<std::tuple<Change, Reached>> {};

// Only the rows the run wrote go; rows others added, or moved onto the
// run's, stop the take-back, as the run's rows moved onto others' do; the
// same after an optimisation, and through a server.
TEST_P(TakeBackAfter, ChangesOfTheDestination) {
  const auto& [change, reached] = GetParam();
  if (reached == Reached::Server) SKIP_WITHOUT_SERVER();
  const std::string path =
      changedCopy(change.sql, reached == Reached::AfterOptimisation);
  const Lines changed = everyRow(path);
  const std::string name =
      reached == Reached::Server ? testsupport::throughServer(path) : path;
  const scenario::Result result = scenario::run(
      withdrawScript(name, 1, line(), change.outcome != Change::Refused));
  const Lines lines = shown(result);
  ASSERT_GE(lines.size(), 2u) << result.output;
  EXPECT_EQ(
      lines[0].rfind(
          "choice: Retirer une importation | " + line() + kAnyDay + " (", 0),
      0u)
      << lines[0];
  switch (change.outcome) {
    case Change::Refused:
      // Refused before anything is asked.
      ASSERT_EQ(lines.size(), 3u) << result.output;
      EXPECT_EQ(lines[1], "status: Retrait impossible.");
      EXPECT_EQ(lines[2], "message: Retrait impossible\\r\\n" +
                              withKeys(change.expected));
      EXPECT_TRUE(everyRow(path) == changed);
      break;
    case Change::TakenBack: {
      EXPECT_EQ(lines[1].rfind(kAskedPrefix, 0), 0u) << lines[1];
      EXPECT_NE(lines[1].find(change.expected), std::string::npos) << lines[1];
      EXPECT_EQ(lines.back(), "status: Importation retirée.");
      // The destination before the import, as the optimisation left it.
      const Lines copied = everyRow(reached == Reached::AfterOptimisation
                                        ? optimisedCopy()
                                        : dir_->file("importee.fdb"));
      Lines expected = without(copied, runRows());
      if (change.keepsAdded) {
        const Lines added = without(changed, copied);
        expected.insert(expected.end(), added.begin(), added.end());
        std::sort(expected.begin(), expected.end());
      }
      EXPECT_TRUE(everyRow(path) == expected);
      break;
    }
    case Change::Failed:
      ASSERT_EQ(lines.size(), 5u) << result.output;
      EXPECT_EQ(lines[3], "status: Retrait interrompu.");
      EXPECT_NE(lines[4].find(change.expected), std::string::npos) << lines[4];
      EXPECT_TRUE(everyRow(path) == changed);
      break;
  }
}

std::string caseName(
    const ::testing::TestParamInfo<std::tuple<Change, Reached>>& info) {
  static const char* const kReached[] = {"Embedded", "Server",
                                         "AfterOptimisation"};
  return std::string(std::get<0>(info.param).name) + "_" +
         kReached[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Withdrawal, TakeBackAfter,
    ::testing::Combine(::testing::ValuesIn(kChanges),
                       ::testing::Values(Reached::Embedded, Reached::Server,
                                         Reached::AfterOptimisation)),
    caseName);

// Without a record of the run on this computer (made by an earlier version,
// or elsewhere), the confirmation says what goes: every row hanging on the
// run's individuals and media, Annuler first; rows others added there that
// look outside that shape still stop it.
TEST_F(AfterAnImport, WithoutARecordTheRunGoesByItsShape) {
  testsupport::TempDir elsewhere(testsupport::Reach::Private);
  scenario::RunOptions noRecord;
  noRecord.dataHome = elsewhere.path().string();

  std::string path = changedCopy(
      "INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,"
      "EV_IND_KLE_DOSSIER,EV_IND_TYPE) VALUES (90001,{person},2,'NOTE');");
  Lines changed = everyRow(path);
  scenario::Result result =
      scenario::run(withdrawScript(path, 1, line(), false), noRecord);
  EXPECT_EQ(shown(result).back(),
            "message: Retrait impossible\\r\\n1 ligne ajoutée ou modifiée "
            "depuis fait référence\\r\\naux lignes de cette importation "
            ":\\r\\nEVENEMENTS_IND EV_IND_CLEF=90001")
      << result.output;
  EXPECT_TRUE(everyRow(path) == changed);

  path = changedCopy("");
  result = scenario::run(withdrawScript(path, 1, line()), noRecord);
  const Lines lines = shown(result);
  ASSERT_EQ(lines.size(), 4u) << result.output;
  EXPECT_EQ(lines[1],
            "confirm: Retirer une importation | ATTENTION\\r\\nAucun relevé "
            "de cette importation sur cet ordinateur.\\r\\nToutes les lignes "
            "des individus et médias de cette importation, y compris celles "
            "ajoutées depuis, vont être supprimées :\\r\\nINDIVIDU : "
            "4\\r\\nMULTIMEDIA : 1\\r\\nADRESSES_IND : 1\\r\\nEVENEMENTS_IND "
            ": 2\\r\\nT_UNION : 2\\r\\nEVENEMENTS_FAM : 2\\r\\nT_ASSOCIATIONS "
            ": 2\\r\\nSOURCES_RECORD : 3\\r\\nMEDIA_POINTEURS : "
            "5\\r\\nNOM_ATTACHEMENT : 1 -> Retirer");
  EXPECT_EQ(lines.back(), "status: Importation retirée.");
  EXPECT_TRUE(everyRow(path) == beforeImport());
}

// Two runs of the same origin folder are told apart by their individuals and
// their marker's number; an event of the first moved onto the second's copy
// of a person stops the second's take-back.
TEST_F(AfterAnImport, TwoRunsOfTheSameFolderAreToldApart) {
  const std::string path = changedCopy("");
  const scenario::Result again = scenario::run(
      "answer Poursuivre\n" +
      importtest::importScript(dir_->file("origine.fdb"), 1, path, 1));
  ASSERT_EQ(importtest::runLines(again.lines).back(),
            "status: Importation terminée.")
      << again.output;
  {
    auto db = open(path);
    testdb::runScript(*db,
                      withKeys("UPDATE EVENEMENTS_IND SET EV_IND_KLE_FICHE="
                               "(SELECT max(CLE_FICHE) FROM INDIVIDU) WHERE "
                               "EV_IND_CLEF={event};"));
  }
  const Lines changed = everyRow(path);
  const std::vector<std::string> markers = markerKeys(path);
  ASSERT_EQ(markers.size(), 2u);
  const std::string second = " (4 individus, n° " + markers[1] + ")";
  const std::string first = " (4 individus, n° " + markers[0] + ")";
  const scenario::Result result =
      scenario::run(withdrawScript(path, 1, second, false));
  const Lines lines = shown(result);
  ASSERT_EQ(lines.size(), 3u) << result.output;
  EXPECT_EQ(lines[0], "choice: Retirer une importation | " + line() + kAnyDay +
                          second + " || " + line() + kAnyDay + first + " -> " +
                          line() + kAnyDay + second);
  EXPECT_EQ(lines[2], withKeys("message: Retrait impossible\\r\\n1 ligne "
                               "ajoutée ou modifiée depuis l'importation "
                               "dépend de ses individus :\\r\\nEVENEMENTS_IND "
                               "EV_IND_CLEF={event}"));
  EXPECT_TRUE(everyRow(path) == changed);
}

// A program that is writing a row onto the run's people when the removal
// starts is waited for, and its row then stops the take-back: nothing is
// removed from under it.
TEST_F(AfterAnImport, AWriterBesideTheRemovalIsWaitedFor) {
  SKIP_WITHOUT_SERVER();
  const std::string path = changedCopy("");
  const Lines before = everyRow(path);
  auto writer = open(testsupport::throughServer(path));
  writer->executeImmediate(withKeys(
      "INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,"
      "EV_IND_KLE_DOSSIER,EV_IND_TYPE) VALUES (90001,{person},1,'NOTE')"));
  scenario::Background withdrawal(
      withdrawScript(testsupport::throughServer(path), 1, line()));
  ASSERT_TRUE(withdrawal.waitForLine("status: Retrait en cours...",
                                     std::chrono::seconds(30)));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  writer->commit();
  writer.reset();
  const scenario::Result result = withdrawal.wait();
  EXPECT_EQ(shown(result).back(),
            "message: Retrait impossible\\r\\n1 ligne ajoutée ou modifiée "
            "depuis l'importation dépend de ses individus :\\r\\n"
            "EVENEMENTS_IND EV_IND_CLEF=90001")
      << result.output;
  EXPECT_EQ(everyRow(path).size(), before.size() + 1);
}

// A destination of a base version before the tag refresh, without media
// links and name attachments: its own tables only, and the tag refresh's
// message as at the end of an import.
TEST_F(AfterAnImport, TakesBackFromAnOlderDestination) {
  const std::string path = dir_->file("ancienne.fdb");
  {
    database::Connection db;
    db.setDatabaseName(path);
    testdb::Options options;
    options.withTagProcedure = false;
    testdb::createDatabase(db, options);
    testdb::addFolder(db, "Famille", 1);
    testdb::runScript(db, R"sql(
SET TERM ^ ;
ALTER PROCEDURE PROC_VIDE_DOSSIER (DOSSIER INTEGER) AS BEGIN END^
ALTER PROCEDURE PROC_VIDE_BASE (N INTEGER) AS BEGIN END^
ALTER PROCEDURE PROC_GET_CLEF_UNIQUE (NOMTABLE VARCHAR(31))
  RETURNS (CLE_UNIQUE INTEGER) AS
BEGIN
  CLE_UNIQUE = GEN_ID(GEN_CLEF_UNIQUE, 1) + 1000;
  SUSPEND;
END^
SET TERM ; ^
COMMIT;
DROP TABLE MEDIA_POINTEURS;
DROP TABLE NOM_ATTACHEMENT;
COMMIT;
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM) VALUES (500,1,'ANCIEN');
)sql");
  }
  const Lines before = everyRow(path);
  const std::string origin = dir_->file("origine.fdb");
  scenario::run(importtest::importScript(origin, 1, path, 1));
  ASSERT_GT(everyRow(path).size(), before.size() + 10);
  const scenario::Result result = scenario::run(
      withdrawScript(path, 1, origin + " dossier 1 dans dossier 1"));
  const Lines lines = shown(result);
  ASSERT_EQ(lines.size(), 5u) << result.output;
  EXPECT_EQ(lines[1], kAskedPrefix +
                          "\\r\\nINDIVIDU : 4\\r\\nMULTIMEDIA : "
                          "1\\r\\nADRESSES_IND : 1\\r\\nEVENEMENTS_IND : "
                          "2\\r\\nT_UNION : 2\\r\\nEVENEMENTS_FAM : "
                          "2\\r\\nT_ASSOCIATIONS : 2\\r\\nSOURCES_RECORD : "
                          "3 -> Retirer");
  EXPECT_EQ(lines[3],
            "message: Procédure PROC_MAJ_TAGS absente de la nouvelle "
            "base.\\r\\nPrésente à partir de la version de base 5.055 "
            "seulement.");
  EXPECT_EQ(lines[4], "status: Importation retirée.");
  EXPECT_TRUE(everyRow(path) == before);
}

// The folder commands' refusal, and "Annuler" in the list or the
// confirmation: nothing changes.
TEST_F(AfterAnImport, AnnulerAndNoFolderChangeNothing) {
  const std::string path = changedCopy("");
  const Lines imported = everyRow(path);
  struct Case {
    const char* name;
    std::string script;
    std::string last;
  };
  const Case cases[] = {
      {"no destination", "menu &Retirer une importation\n",
       "message: Opération interdite\\r\\nDossier de destination non défini"},
      {"Annuler in the list",
       "destination " + path +
           "\nchoose Annuler\nmenu &Retirer une importation\n",
       "choice: Retirer une importation | " + line() + kAnyDay +
           " (4 individus, n° " + markerKeys(path).front() + ") -> Annuler"},
      {"Annuler in the confirmation",
       "destination " + path + "\nchoose " + line() +
           "\nanswer Annuler\nmenu &Retirer une importation\n",
       " -> Annuler"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const scenario::Result result = scenario::run(c.script);
    const Lines lines = shown(result);
    ASSERT_FALSE(lines.empty()) << result.output;
    EXPECT_TRUE(lines.back().size() >= c.last.size() &&
                lines.back().substr(lines.back().size() - c.last.size()) ==
                    c.last)
        << lines.back();
    EXPECT_TRUE(everyRow(path) == imported);
  }
}

}  // namespace
