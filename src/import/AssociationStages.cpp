/*
 * Defines and runs the two copies of T_ASSOCIATIONS rows: those tied to individual events
 * (ASSOC_TABLE 'I') and those tied to family events ('U'). Each definition pairs a select on the
 * origin folder with an insert whose named parameters come from the listed columns, and copyRows
 * carries it out. The inserts translate origin keys through TQ_CONSANG, so people and events must
 * have been mapped there first.
 */
#include <string>

#include "import/Stages.h"

namespace importing {
namespace {

// Leaves the values list open after the new key: each stage must add the other eight values in
// this column order, then the closing parenthesis.
constexpr const char* kInsertStart =
    "insert into T_ASSOCIATIONS (ASSOC_CLEF,ASSOC_KLE_IND,ASSOC_KLE_ASSOCIE,"
    "ASSOC_KLE_DOSSIER,ASSOC_NOTES,ASSOC_SOURCES,ASSOC_TYPE,ASSOC_EVENEMENT,"
    "ASSOC_TABLE) values((select CLE_UNIQUE from "
    "PROC_GET_CLEF_UNIQUE('T_ASSOCIATIONS')),";

// The last parenthesis closes the IN (SELECT that the line before it in the select opens.
std::string folderLine(const FolderKeys& run) {
  return " FROM INDIVIDU WHERE KLE_DOSSIER=" + run.origin() + ")";
}

}  // namespace

StageDefinition individualAssociationsStage(const FolderKeys& run) {
  StageDefinition stage;
  stage.table = "T_ASSOCIATIONS";
  stage.firstStatus = "Importation T_ASSOCIATIONS à ev.individuels en cours...";
  stage.rowPrefix = "Importation T_ASSOCIATIONS à ev.individuels ";
  // Both people and the event's owner must belong to the origin folder; an association with
  // someone of another folder is not read.
  stage.select = {
      "select *",
      " FROM T_ASSOCIATIONS WHERE ASSOC_TABLE='I'",
      " AND ASSOC_KLE_IND IN(SELECT CLE_FICHE",
      folderLine(run),
      " AND ASSOC_KLE_ASSOCIE IN (SELECT CLE_FICHE",
      folderLine(run),
      " AND ASSOC_EVENEMENT IN (SELECT EV_IND_CLEF FROM EVENEMENTS_IND",
      " WHERE EV_IND_KLE_FICHE IN (SELECT CLE_FICHE",
      " FROM INDIVIDU WHERE KLE_DOSSIER=" + run.origin() + "))"};
  // ID=1 translates people and ID=3 individual events: a mapping row (1, 12, 340) makes person 12
  // of the origin person 340 here. A key without a mapping gives null.
  stage.insert = {
      std::string(kInsertStart) +
      "(select DECUJUS from TQ_CONSANG where ID=1 AND INDI=:ASSOC_KLE_IND),"
      "(select DECUJUS from TQ_CONSANG where ID=1 AND "
      "INDI=:ASSOC_KLE_ASSOCIE)," +
      run.destinationText() +
      ",:ASSOC_NOTES,:ASSOC_SOURCES,:ASSOC_TYPE,(select DECUJUS from "
      "TQ_CONSANG where ID=3 AND INDI=:ASSOC_EVENEMENT),'I')"};
  stage.columns = {
      {"ASSOC_KLE_IND", Kind::Integer, Use::Reference},
      {"ASSOC_KLE_ASSOCIE", Kind::Integer, Use::Reference},
      {"ASSOC_NOTES", Kind::Blob},
      {"ASSOC_SOURCES", Kind::Blob},
      {"ASSOC_TYPE", Kind::Integer},
      {"ASSOC_EVENEMENT", Kind::Integer, Use::Reference},
  };
  // One count of T_ASSOCIATIONS rows across both stages.
  stage.counterStart = CounterStart::Always;
  return stage;
}

StageDefinition familyAssociationsStage(const FolderKeys& run) {
  StageDefinition stage;
  stage.table = "T_ASSOCIATIONS";
  stage.firstStatus = "Importation T_ASSOCIATIONS à ev.familiaux en cours...";
  stage.rowPrefix = "Importation T_ASSOCIATIONS à ev.familiaux ";
  stage.select = {"select *", " FROM T_ASSOCIATIONS WHERE ASSOC_TABLE='U'",
                  " AND ASSOC_KLE_ASSOCIE IN (SELECT CLE_FICHE",
                  folderLine(run)};
  // ASSOC_KLE_IND of a family association names the family event too.
  stage.insert = {
      std::string(kInsertStart) +
      "(select DECUJUS from TQ_CONSANG where ID=5 AND INDI=:ASSOC_EVENEMENT),"
      "(select DECUJUS from TQ_CONSANG where ID=1 AND "
      "INDI=:ASSOC_KLE_ASSOCIE)," +
      run.destinationText() +
      ",:ASSOC_NOTES,:ASSOC_SOURCES,:ASSOC_TYPE,(select DECUJUS from "
      "TQ_CONSANG where ID=5 AND INDI=:ASSOC_EVENEMENT),'U')"};
  stage.columns = {
      {"ASSOC_KLE_ASSOCIE", Kind::Integer, Use::Reference},
      {"ASSOC_NOTES", Kind::Blob},
      {"ASSOC_SOURCES", Kind::Blob},
      {"ASSOC_TYPE", Kind::Integer},
      {"ASSOC_EVENEMENT", Kind::Integer, Use::Reference},
  };
  // The select does not test the event, so this filter leaves out the rows whose family event was
  // not copied.
  stage.filters = {{kFamilyEvent, "ASSOC_EVENEMENT", kFamilyEventNotCopied}};
  // Goes on from the individual stage's count, so that stage has to run first.
  stage.counterStart = CounterStart::Continue;
  return stage;
}

void importIndividualAssociations(RunContext& run) {
  copyRows(run, individualAssociationsStage(run));
}

void importFamilyAssociations(RunContext& run) {
  copyRows(run, familyAssociationsStage(run));
}

}  // namespace importing
