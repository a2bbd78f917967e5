/*
 * Describes how the events of the origin folder's people are imported into EVENEMENTS_IND. The
 * events are found through their owner in INDIVIDU, not through their own folder column. Each one
 * gets a new key, recorded under the IndividualEvent mapping that the individual associations
 * later use to translate ASSOC_EVENEMENT, so people must come before this stage and associations
 * after it.
 */
#include <string>

#include "import/stages/Stages.h"

namespace importing {

StageDefinition individualEventsStage(const FolderKeys& run) {
  StageDefinition stage;
  stage.table = "EVENEMENTS_IND";
  stage.firstStatus = "Importation EVENEMENTS_IND en cours...";
  stage.rowPrefix = "Importation EVENEMENTS_IND ";
  // With origin folder 3 and destination folder 8, this reads the events of people in folder 3,
  // while the literal below writes 8 in EV_IND_KLE_DOSSIER. Since e.* names no optional column,
  // the statement itself does not fail on a table that lacks one.
  stage.select = {
      "select e.*",
      " FROM EVENEMENTS_IND e WHERE e.EV_IND_KLE_FICHE IN (SELECT CLE_FICHE",
      " FROM INDIVIDU WHERE KLE_DOSSIER=" + run.originText() + ")"};
  stage.columns = {
      {"EV_IND_CLEF", Source::NewKey},
      translated("EV_IND_KLE_FICHE", MappingKind::Individual),
      literal("EV_IND_KLE_DOSSIER", run.destinationText()),
      copied("EV_IND_TYPE", Kind::Text, Conversion::EventType),
      copied("EV_IND_DATE_WRITEN", Kind::Text),
      copied("EV_IND_ADRESSE", Kind::Text),
      copied("EV_IND_CP", Kind::Text),
      copied("EV_IND_VILLE", Kind::Text),
      copied("EV_IND_DEPT", Kind::Text),
      copied("EV_IND_PAYS", Kind::Text),
      copied("EV_IND_CAUSE", Kind::Text),
      copied("EV_IND_SOURCE", Kind::Blob),
      copied("EV_IND_COMMENT", Kind::Blob),
      copied("EV_IND_TYPEANNEE", Kind::Integer),
      copied("EV_IND_DESCRIPTION", Kind::Text),
      copied("EV_IND_REGION", Kind::Text),
      copied("EV_IND_SUBD", Kind::Text),
      copied("EV_IND_ACTE", Kind::Integer),
      copied("EV_IND_INSEE", Kind::Text),
      optional("EV_IND_ORDRE", Kind::Integer),
      optional("EV_IND_HEURE", Kind::DateTime),
      optional("EV_IND_TITRE_EVENT", Kind::Text, Conversion::Cut25),
      optional("EV_IND_LATITUDE", Kind::Double),
      optional("EV_IND_LONGITUDE", Kind::Double),
  };
  stage.newKey =
      NewKey{"EVENEMENTS_IND", "EV_IND_CLEF", MappingKind::IndividualEvent};
  return stage;
}

}  // namespace importing
