#pragma once

// One import of a small origin whose folder has rows leaving it, into a
// destination folder that held rows before, made once for a test suite;
// copies of its destination, changed as a case says; and what a take-back
// of its run shows.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "ImportSupport.h"
#include "ScenarioRunner.h"
#include "TestDatabase.h"
#include "WithdrawalSupport.h"
#include "database/Connection.h"
#include "import/record/RowKinds.h"
#include "support/TestSupport.h"

namespace importtest {

using Lines = std::vector<std::string>;

// A run's date in the list of runs, as a pattern.
inline const std::string kStartedOn =
    " — le [0-9]{2}/[0-9]{2}/[0-9]{4} à [0-9]{2}:[0-9]{2}";

inline const std::string kAnyDay = " — le JJ/MM/AAAA à HH:MM";
// The folders of a run of kOrigin's folder 1 into the destination's.
inline const std::string kFamille = " — de « Famille » dans « Famille »";

inline const std::string kAskedPrefix =
    "confirm: Retirer une importation | ATTENTION\\r\\nTout ce que "
    "cette importation a ajouté\\r\\nva être supprimé :";

// The tags tell the individuals as they now are.
inline void expectTagsRefreshed(const std::string& path) {
  auto db = open(path);
  EXPECT_EQ(rows(*db, "select TAG_NOM, TAG_NOMBRE from T_TAGS order by 1"),
            rows(*db,
                 "select NOM, count(*) from INDIVIDU where NOM is not null "
                 "group by NOM order by 1"));
}

// Connects the destination, selects the folder and takes back the run
// listed as `line`; `confirmed` queues "Retirer" for the confirmation.
inline std::string withdrawScript(const std::string& destination, int folder,
                                  const std::string& line,
                                  bool confirmed = true) {
  return "destination " + destination + "\nselect-destination " +
         std::to_string(folder) + "\nchoose " + line + "\n" +
         (confirmed ? "answer Retirer\n" : "") +
         "menu &Retirer une importation\n";
}

// What the take-back showed, a run's date written " — le JJ/MM/AAAA à
// HH:MM".
inline Lines shown(const scenario::Result& result) {
  Lines lines = scenario::linesStartingWith(
      result, {"choice:", "confirm:", "message:", "error:", "status: Retrait",
               "status: Importation retirée."});
  static const std::regex date(kStartedOn);
  for (std::string& line : lines)
    line = std::regex_replace(line, date, kAnyDay);
  return lines;
}

// The runs' marker keys, oldest first.
inline std::vector<std::string> markerKeys(const std::string& path) {
  auto db = open(path);
  return rows(*db, "select IG_ID from T_IMPORT_GEDCOM order by IG_ID");
}

// The confirmation's lines per table, from a run's report: what it copied.
inline std::string confirmationOf(const scenario::Result& run) {
  std::string text = kAskedPrefix;
  for (const char* table :
       {"INDIVIDU", "MULTIMEDIA", "ADRESSES_IND", "EVENEMENTS_IND", "T_UNION",
        "EVENEMENTS_FAM", "T_ASSOCIATIONS", "SOURCES_RECORD", "MEDIA_POINTEURS",
        "NOM_ATTACHEMENT"})
    text += "\\r\\n" + importing::tableLabel(table) + " : " +
            std::to_string(importtest::reportedTables(run.lines)[table].copied);
  return text + " -> Retirer";
}

// The origin folder 1 has a union, an association and links that leave it
// (a spouse, an associate, an individual and a picture of folder 2), a
// family event of a union left out, one with two family sources, and every
// kind of row the import copies. The destination folder 1 holds older rows.
inline constexpr const char* kOrigin = R"sql(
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
UPDATE SOURCES_RECORD SET SOURCE_PAGE='premier acte', QUAY=1 WHERE DATA_ID=67 AND TYPE_TABLE='F';
INSERT INTO SOURCES_RECORD (ID,DATA_ID,KLE_DOSSIER,TYPE_TABLE,SOURCE_PAGE,QUAY) VALUES (96,67,1,'F','second acte',3);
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

inline constexpr const char* kDestination = R"sql(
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
inline const std::vector<std::pair<std::string, std::string>> kRunKeys = {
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
    {"{link}",
     "select min(MP_CLEF) from MEDIA_POINTEURS where MP_CLEF > 900 and "
     "MP_TYPE_IMAGE='I'"},
};

inline const std::string kLine = "/origine.fdb dossier 1 dans dossier 1";

// One import of the origin above, made once, and an optimised copy of its
// destination; each case works on a copy.
class AfterAnImport : public ::testing::Test {
 public:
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

  inline static testsupport::TempDir* dir_ = nullptr;
  inline static std::vector<std::pair<std::string, std::string>> keys_;
};

}  // namespace importtest
