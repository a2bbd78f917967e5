/*
 * Describes the copies of two tables of the folder, the media and the individuals' addresses, as
 * data for the row copy to run. The two differ in how they choose rows and treat keys: media are
 * selected by their own folder column and their new keys are mapped, while addresses are selected
 * through their individual and declare no mapping. Addresses translate their individual's key, so
 * they must come after the individuals.
 */
#include <string>

#include "import/stages/Stages.h"

namespace importing {

StageDefinition multimediaStage(const FolderKeys& run) {
  StageDefinition stage;
  stage.table = "MULTIMEDIA";
  stage.firstStatus = "Importation MULTIMEDIA en cours...";
  stage.rowPrefix = "Importation MULTIMEDIA ";
  stage.select = {"select m.*",
                  " from MULTIMEDIA m where MULTI_DOSSIER=" + run.originText()};
  // MULTI_INDIVIDU is written as 0 instead of a translated key, which is why references() lists it
  // with `translated` false.
  stage.columns = {
      {"MULTI_CLEF", Source::NewKey},
      // The genealogy application may name the picture's individual there.
      unsetReference("MULTI_INDIVIDU", "0", MappingKind::Individual),
      copied("MULTI_INFOS", Kind::Text),
      copied("MULTI_MEDIA", Kind::Blob),
      literal("MULTI_DOSSIER", run.destinationText()),
      copied("MULTI_DATE_MODIF", Kind::DateTime),
      copied("MULTI_MEMO", Kind::Blob),
      copied("MULTI_REDUITE", Kind::Blob),
      copied("MULTI_IMAGE_RTF", Kind::Integer),
      copied("MULTI_PATH", Kind::Text),
      {"ID_IMPORT_GEDCOM", Source::Marker},
  };
  // Maps each origin MULTI_CLEF to its new key. The media links translate MP_MEDIA through this
  // mapping, so this stage has to run before them.
  stage.newKey = NewKey{"MULTIMEDIA", "MULTI_CLEF", MappingKind::Multimedia};
  return stage;
}

StageDefinition addressesStage(const FolderKeys& run) {
  StageDefinition stage;
  stage.table = "ADRESSES_IND";
  stage.firstStatus = "Importation ADRESSES_IND en cours...";
  stage.rowPrefix = "Importation ADRESSES_IND ";
  // Chosen by their individual, not by their own folder column.
  stage.select = {"select *",
                  " FROM ADRESSES_IND WHERE ADR_KLE_IND IN (SELECT CLE_FICHE",
                  " FROM INDIVIDU WHERE KLE_DOSSIER=" + run.originText() + ")"};
  // ADR_KLE_DOSSIER is always the destination folder, even if the origin's value differs from the
  // individual's folder. Unlike the media, this stage sets no newKey, so later stages cannot
  // translate an address key.
  stage.columns = {
      {"ADR_CLEF", Source::ServerKey},
      copied("ADR_TYPE", Kind::Integer),
      literal("ADR_KLE_DOSSIER", run.destinationText()),
      translated("ADR_KLE_IND", MappingKind::Individual),
      copied("ADR_ADRESSE", Kind::Blob),
      copied("ADR_CP", Kind::Text),
      copied("ADR_VILLE", Kind::Text),
      copied("ADR_DEPT", Kind::Text),
      copied("ADR_REGION", Kind::Text),
      copied("ADR_PAYS", Kind::Text),
      copied("ADR_TEL", Kind::Blob),
      copied("ADR_MAIL", Kind::Text),
      copied("ADR_DATE_WRITEN", Kind::Text),
      copied("ADR_INSEE", Kind::Text),
      optional("ADR_PHOTO", Kind::Text),
      optional("ADR_WEB", Kind::Text),
      optional("ADR_MEMO", Kind::Blob),
      optional("ADR_SUBD", Kind::Text),
      optional("ADR_LATITUDE", Kind::Double),
      optional("ADR_LONGITUDE", Kind::Double),
  };
  return stage;
}

}  // namespace importing
