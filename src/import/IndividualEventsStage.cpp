/*
 * Describes how the events of individuals are copied and hands that description to copyRows. The
 * select reaches events through the origin folder's individuals, and the insert swaps each
 * individual's key for that of its copy with a subquery on TQ_CONSANG. The stage therefore has to
 * run after importIndividuals, whose ID=1 rows it reads. Its own new keys go under kind 3, which
 * the media links on individual events need later.
 */
#include <string>

#include "import/Stages.h"

namespace importing {
namespace {

// The kind must stay in step with the literal ID=3 in the media link insert.
const NewKey kEventKey{"EVENEMENTS_IND", "EV_IND_CLEF", kIndividualEvent};

}  // namespace

StageDefinition individualEventsStage(const FolderKeys& run) {
  StageDefinition stage;
  stage.table = "EVENEMENTS_IND";
  stage.firstStatus = "Importation EVENEMENTS_IND en cours...";
  stage.rowPrefix = "Importation EVENEMENTS_IND ";
  // The folder is tested on the individual, so EV_IND_KLE_DOSSIER of the origin row plays no part
  // in the choice.
  stage.select = {
      "select e.*",
      " FROM EVENEMENTS_IND e WHERE e.EV_IND_KLE_FICHE IN (SELECT CLE_FICHE",
      " FROM INDIVIDU WHERE KLE_DOSSIER=" + run.origin() + ")"};
  // Without a mapping row the subquery yields null, so an origin key never lands in
  // EV_IND_KLE_FICHE. The destination folder is part of the SQL text, which is why
  // EV_IND_KLE_DOSSIER has no entry in the columns below.
  stage.insert = {
      "insert into EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,"
      "EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_ADRESSE,"
      "EV_IND_CP,EV_IND_VILLE,EV_IND_DEPT,EV_IND_PAYS,EV_IND_CAUSE,"
      "EV_IND_SOURCE,EV_IND_COMMENT,EV_IND_TYPEANNEE,EV_IND_DESCRIPTION,"
      "EV_IND_REGION,EV_IND_SUBD,EV_IND_ACTE,EV_IND_INSEE,EV_IND_ORDRE,"
      "EV_IND_HEURE,EV_IND_TITRE_EVENT,EV_IND_LATITUDE,EV_IND_LONGITUDE) "
      "values(:EV_IND_CLEF,(select DECUJUS from TQ_CONSANG where ID=1 AND "
      "INDI=:EV_IND_KLE_FICHE)," +
      run.destinationText() +
      ",:EV_IND_TYPE,:EV_IND_DATE_WRITEN,:EV_IND_ADRESSE,:EV_IND_CP,"
      ":EV_IND_VILLE,:EV_IND_DEPT,:EV_IND_PAYS,:EV_IND_CAUSE,:EV_IND_SOURCE,"
      ":EV_IND_COMMENT,:EV_IND_TYPEANNEE,:EV_IND_DESCRIPTION,:EV_IND_REGION,"
      ":EV_IND_SUBD,:EV_IND_ACTE,:EV_IND_INSEE,:EV_IND_ORDRE,:EV_IND_HEURE,"
      ":EV_IND_TITRE_EVENT,:EV_IND_LATITUDE,:EV_IND_LONGITUDE)"};
  // Each name is both a column of the select and a parameter of the insert; a new column has to be
  // added to the insert's two lists and here.
  stage.columns = {
      {"EV_IND_KLE_FICHE", Kind::Integer, Use::Reference},
      {"EV_IND_TYPE", Kind::Text, Use::Copied, Conversion::EventType},
      {"EV_IND_DATE_WRITEN", Kind::Text},
      {"EV_IND_ADRESSE", Kind::Text},
      {"EV_IND_CP", Kind::Text},
      {"EV_IND_VILLE", Kind::Text},
      {"EV_IND_DEPT", Kind::Text},
      {"EV_IND_PAYS", Kind::Text},
      {"EV_IND_CAUSE", Kind::Text},
      {"EV_IND_SOURCE", Kind::Blob},
      {"EV_IND_COMMENT", Kind::Blob},
      {"EV_IND_TYPEANNEE", Kind::Integer},
      {"EV_IND_DESCRIPTION", Kind::Text},
      {"EV_IND_REGION", Kind::Text},
      {"EV_IND_SUBD", Kind::Text},
      {"EV_IND_ACTE", Kind::Integer},
      {"EV_IND_INSEE", Kind::Text},
      {"EV_IND_ORDRE", Kind::Integer, Use::Optional},
      {"EV_IND_HEURE", Kind::DateTime, Use::Optional},
      {"EV_IND_TITRE_EVENT", Kind::Text, Use::Optional, Conversion::Cut25},
      {"EV_IND_LATITUDE", Kind::Double, Use::Optional},
      {"EV_IND_LONGITUDE", Kind::Double, Use::Optional},
  };
  stage.newKey = &kEventKey;
  return stage;
}

void importIndividualEvents(RunContext& run) {
  copyRows(run, individualEventsStage(run));
}

}  // namespace importing
