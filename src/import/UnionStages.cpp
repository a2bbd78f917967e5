/*
 * Describes, as data, how unions and then family events are copied from the origin folder, and
 * hands each description to copyRows. Both inserts translate origin keys through TQ_CONSANG, so
 * the order matters: the individuals' mappings must exist before the unions are written, and the
 * unions' before the family events.
 */
#include <string>

#include "import/Stages.h"

namespace importing {
namespace {

// Stages keep a pointer to these keys and are returned by value, so the keys must outlive them, as
// they do at namespace scope.
const NewKey kUnionKey{"T_UNION", "UNION_CLEF", kUnion};
const NewKey kFamilyEventKey{"EVENEMENTS_FAM", "EV_FAM_CLEF", kFamilyEvent};

}  // namespace

// A union with a husband in the folder and a wife in another is not read at all: the first branch
// fails on the wife, the second wants her null. One without either spouse matches no branch.
StageDefinition unionsStage(const FolderKeys& run) {
  // The closing parenthesis ends the "IN (SELECT CLE_FICHE" of the line before it in the select.
  const std::string folderLine =
      " FROM INDIVIDU WHERE KLE_DOSSIER=" + run.origin() + ")";
  StageDefinition stage;
  stage.table = "T_UNION";
  stage.firstStatus = "Importation T_UNION en cours...";
  stage.rowPrefix = "Importation T_UNION ";
  // Every spouse present must belong to the origin folder; the three
  // branches exclude one another.
  stage.select = {"select *",
                  " FROM T_UNION WHERE UNION_MARI is not null",
                  " AND UNION_FEMME is not null",
                  " AND UNION_MARI IN (SELECT CLE_FICHE",
                  folderLine,
                  " AND UNION_FEMME IN (SELECT CLE_FICHE",
                  folderLine,
                  " UNION all select *",
                  " FROM T_UNION WHERE UNION_MARI is not null",
                  " AND UNION_FEMME is null",
                  " AND UNION_MARI IN (SELECT CLE_FICHE",
                  folderLine,
                  " UNION all select *",
                  " FROM T_UNION WHERE UNION_MARI is null",
                  " AND UNION_FEMME is not null",
                  " AND UNION_FEMME IN (SELECT CLE_FICHE",
                  folderLine};
  // With a row ID=1, INDI=12, DECUJUS=340, husband 12 is written as 340. A null spouse equals no
  // INDI, so its sub-select yields null and the union keeps a single spouse. Each sub-select may
  // find one row at most, or the insert fails.
  stage.insert = {
      "insert into T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER,"
      "UNION_TYPE,SOURCE,COMMENT) values(:UNION_CLEF,(select DECUJUS from "
      "TQ_CONSANG where ID=1 AND INDI=:UNION_MARI),(select DECUJUS from "
      "TQ_CONSANG where ID=1 AND INDI=:UNION_FEMME)," +
      run.destinationText() + ",:UNION_TYPE,:SOURCE,:COMMENT)"};
  // UNION_CLEF and KLE_DOSSIER are absent on purpose: the first is the new key, the second stands
  // in the insert's text.
  stage.columns = {
      {"UNION_MARI", Kind::Integer}, {"UNION_FEMME", Kind::Integer},
      {"UNION_TYPE", Kind::Integer}, {"SOURCE", Kind::Blob},
      {"COMMENT", Kind::Blob},
  };
  stage.newKey = &kUnionKey;
  return stage;
}

// Events are read by their own folder column, not through their union, so the filter on copied
// unions is what keeps out an event whose union was not read.
StageDefinition familyEventsStage(const FolderKeys& run) {
  StageDefinition stage;
  stage.table = "EVENEMENTS_FAM";
  stage.firstStatus = "Importation EVENEMENTS_FAM en cours...";
  stage.rowPrefix = "Importation EVENEMENTS_FAM ";
  stage.select = {
      "select e.*",
      " FROM EVENEMENTS_FAM e WHERE e.EV_FAM_KLE_DOSSIER=" + run.origin()};
  // Columns and values pair up by position, with the folder third in both. A column added here
  // needs its name, its parameter and an entry in stage.columns.
  stage.insert = {
      "insert into EVENEMENTS_FAM (EV_FAM_CLEF,EV_FAM_KLE_FAMILLE,"
      "EV_FAM_KLE_DOSSIER,EV_FAM_TYPE,EV_FAM_DATE_WRITEN,EV_FAM_ADRESSE,"
      "EV_FAM_CP,EV_FAM_VILLE,EV_FAM_DEPT,EV_FAM_PAYS,EV_FAM_SOURCE,"
      "EV_FAM_COMMENT,EV_FAM_REGION,EV_FAM_SUBD,EV_FAM_ACTE,EV_FAM_INSEE,"
      "EV_FAM_ORDRE,EV_FAM_HEURE,EV_FAM_TITRE_EVENT,EV_FAM_LATITUDE,"
      "EV_FAM_LONGITUDE,EV_FAM_DESCRIPTION,EV_FAM_CAUSE) values(:EV_FAM_CLEF,"
      "(select DECUJUS from TQ_CONSANG where ID=4 AND "
      "INDI=:EV_FAM_KLE_FAMILLE)," +
      run.destinationText() +
      ",:EV_FAM_TYPE,:EV_FAM_DATE_WRITEN,:EV_FAM_ADRESSE,:EV_FAM_CP,"
      ":EV_FAM_VILLE,:EV_FAM_DEPT,:EV_FAM_PAYS,:EV_FAM_SOURCE,:EV_FAM_COMMENT,"
      ":EV_FAM_REGION,:EV_FAM_SUBD,:EV_FAM_ACTE,:EV_FAM_INSEE,:EV_FAM_ORDRE,"
      ":EV_FAM_HEURE,:EV_FAM_TITRE_EVENT,:EV_FAM_LATITUDE,:EV_FAM_LONGITUDE,"
      ":EV_FAM_DESCRIPTION,:EV_FAM_CAUSE)"};
  // The select takes e.* and names none of these, so it still runs on an origin that lacks one of
  // the optional columns.
  stage.columns = {
      {"EV_FAM_KLE_FAMILLE", Kind::Integer, Use::Reference},
      {"EV_FAM_TYPE", Kind::Text},
      {"EV_FAM_DATE_WRITEN", Kind::Text},
      {"EV_FAM_ADRESSE", Kind::Text},
      {"EV_FAM_CP", Kind::Text},
      {"EV_FAM_VILLE", Kind::Text},
      {"EV_FAM_DEPT", Kind::Text},
      {"EV_FAM_PAYS", Kind::Text},
      {"EV_FAM_SOURCE", Kind::Blob},
      {"EV_FAM_COMMENT", Kind::Blob},
      {"EV_FAM_REGION", Kind::Text},
      {"EV_FAM_SUBD", Kind::Text},
      {"EV_FAM_ACTE", Kind::Integer},
      {"EV_FAM_INSEE", Kind::Text},
      {"EV_FAM_ORDRE", Kind::Integer, Use::Optional},
      {"EV_FAM_HEURE", Kind::DateTime, Use::Optional},
      {"EV_FAM_TITRE_EVENT", Kind::Text, Use::Optional},  // kept whole
      {"EV_FAM_LATITUDE", Kind::Double, Use::Optional},
      {"EV_FAM_LONGITUDE", Kind::Double, Use::Optional},
      {"EV_FAM_DESCRIPTION", Kind::Text, Use::Optional},
      {"EV_FAM_CAUSE", Kind::Text, Use::Optional},
  };
  // The mapping recorded under this key serves later too: the family sources are filtered by it.
  stage.newKey = &kFamilyEventKey;
  // Only the events of the unions this run copied.
  stage.filters = {{kUnion, "EV_FAM_KLE_FAMILLE", kUnionNotCopied}};
  return stage;
}

void importUnions(RunContext& run) { copyRows(run, unionsStage(run)); }

void importFamilyEvents(RunContext& run) {
  copyRows(run, familyEventsStage(run));
}

}  // namespace importing
