/*
 * Describes how rows of T_ASSOCIATIONS are imported, once for those tied to individual events
 * (ASSOC_TABLE 'I') and once for those tied to family events ('U'). Each function only builds a
 * StageDefinition: the select that reads the origin folder, and the columns that say how each
 * value is written. Keys of people and events are translated through mappings, so those mappings
 * must be filled before these stages run.
 */
#include <string>

#include "import/stages/Stages.h"

namespace importing {
namespace {

// The closing parenthesis ends the subquery its caller opened with "IN (SELECT CLE_FICHE"; used
// anywhere else it unbalances the statement.
std::string folderLine(const FolderKeys& run) {
  return " FROM INDIVIDU WHERE KLE_DOSSIER=" + run.originText() + ")";
}

}  // namespace

StageDefinition individualAssociationsStage(const FolderKeys& run) {
  StageDefinition stage;
  stage.table = "T_ASSOCIATIONS";
  stage.firstStatus = "Importation T_ASSOCIATIONS à ev.individuels en cours...";
  stage.rowPrefix = "Importation T_ASSOCIATIONS à ev.individuels ";
  // Both people and the owner of the event must belong to the origin folder. The last condition
  // nests two subqueries and so closes two parentheses, which is why it cannot end with
  // folderLine.
  stage.select = {
      "select *",
      " FROM T_ASSOCIATIONS WHERE ASSOC_TABLE='I'",
      " AND ASSOC_KLE_IND IN(SELECT CLE_FICHE",
      folderLine(run),
      " AND ASSOC_KLE_ASSOCIE IN (SELECT CLE_FICHE",
      folderLine(run),
      " AND ASSOC_EVENEMENT IN (SELECT EV_IND_CLEF FROM EVENEMENTS_IND",
      " WHERE EV_IND_KLE_FICHE IN (SELECT CLE_FICHE",
      " FROM INDIVIDU WHERE KLE_DOSSIER=" + run.originText() + "))"};
  stage.columns = {
      {"ASSOC_CLEF", Source::ServerKey},
      translated("ASSOC_KLE_IND", MappingKind::Individual),
      translated("ASSOC_KLE_ASSOCIE", MappingKind::Individual),
      literal("ASSOC_KLE_DOSSIER", run.destinationText()),
      copied("ASSOC_NOTES", Kind::Blob),
      copied("ASSOC_SOURCES", Kind::Blob),
      copied("ASSOC_TYPE", Kind::Integer),
      translated("ASSOC_EVENEMENT", MappingKind::IndividualEvent),
      literal("ASSOC_TABLE", "'I'"),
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
  // Only the associate is tied to the origin folder here; the family event is left to the filter
  // below, which checks ASSOC_EVENEMENT against the FamilyEvent mapping.
  stage.select = {"select *", " FROM T_ASSOCIATIONS WHERE ASSOC_TABLE='U'",
                  " AND ASSOC_KLE_ASSOCIE IN (SELECT CLE_FICHE",
                  folderLine(run)};
  // ASSOC_KLE_IND of a family association names the family event too.
  stage.columns = {
      {"ASSOC_CLEF", Source::ServerKey},
      translated("ASSOC_KLE_IND", MappingKind::FamilyEvent, "ASSOC_EVENEMENT"),
      translated("ASSOC_KLE_ASSOCIE", MappingKind::Individual),
      literal("ASSOC_KLE_DOSSIER", run.destinationText()),
      copied("ASSOC_NOTES", Kind::Blob),
      copied("ASSOC_SOURCES", Kind::Blob),
      copied("ASSOC_TYPE", Kind::Integer),
      translated("ASSOC_EVENEMENT", MappingKind::FamilyEvent),
      literal("ASSOC_TABLE", "'U'"),
  };
  stage.filters = {
      {MappingKind::FamilyEvent, "ASSOC_EVENEMENT", kFamilyEventNotCopied}};
  // Carries on the count the individual stage starts, so this stage has to come after it.
  stage.counterStart = CounterStart::Continue;
  return stage;
}

}  // namespace importing
