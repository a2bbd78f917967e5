/*
 * Describes and runs the copies of MULTIMEDIA and ADRESSES_IND, two tables handled in different
 * ways. Media rows get a new key that is recorded under kind 2, so that the media links can find
 * their copies later. Addresses draw their key inside the insert and leave no mapping, but they
 * need the individuals copied first because ADR_KLE_IND is translated through the ID=1 pairs.
 */
#include <string>

#include "import/Stages.h"

namespace importing {
namespace {

// The media link insert finds these pairs with a literal ID=2, which has to match this kind.
const NewKey kMultimediaKey{"MULTIMEDIA", "MULTI_CLEF", kMultimedia};

}  // namespace

StageDefinition multimediaStage(const FolderKeys& run) {
  StageDefinition stage;
  stage.table = "MULTIMEDIA";
  stage.firstStatus = "Importation MULTIMEDIA en cours...";
  stage.rowPrefix = "Importation MULTIMEDIA ";
  // Media are chosen by their own folder column, whether or not an individual is linked to them.
  stage.select = {"select m.*",
                  " from MULTIMEDIA m where MULTI_DOSSIER=" + run.origin()};
  // MULTI_INDIVIDU is written as a constant 0, so the origin's value is not carried over and the
  // column is absent from the list below.
  stage.insert = {
      "insert into MULTIMEDIA (MULTI_CLEF,MULTI_INDIVIDU,MULTI_INFOS,"
      "MULTI_MEDIA,MULTI_DOSSIER,MULTI_DATE_MODIF,MULTI_MEMO,MULTI_REDUITE,"
      "MULTI_IMAGE_RTF,MULTI_PATH,ID_IMPORT_GEDCOM) "
      "values(:MULTI_CLEF,0,:MULTI_INFOS,:MULTI_MEDIA," +
      run.destinationText() +
      ",:MULTI_DATE_MODIF,:MULTI_MEMO,:MULTI_REDUITE,:MULTI_IMAGE_RTF,"
      ":MULTI_PATH,:ID_IMPORT_GEDCOM)"};
  stage.columns = {
      {"MULTI_INFOS", Kind::Text},          {"MULTI_MEDIA", Kind::Blob},
      {"MULTI_DATE_MODIF", Kind::DateTime}, {"MULTI_MEMO", Kind::Blob},
      {"MULTI_REDUITE", Kind::Blob},        {"MULTI_IMAGE_RTF", Kind::Integer},
      {"MULTI_PATH", Kind::Text},
  };
  stage.newKey = &kMultimediaKey;
  // Rows carry the run's marker here too, as in INDIVIDU.
  stage.markerParameter = "ID_IMPORT_GEDCOM";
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
                  " FROM INDIVIDU WHERE KLE_DOSSIER=" + run.origin() + ")"};
  // An address of origin individual 12, mapped by (1, 12, 340), is stored with ADR_KLE_IND 340;
  // with no such pair the subquery gives null.
  stage.insert = {
      "insert into ADRESSES_IND (ADR_CLEF,ADR_TYPE,ADR_KLE_DOSSIER,ADR_KLE_IND,"
      "ADR_ADRESSE,ADR_CP,ADR_VILLE,ADR_DEPT,ADR_REGION,ADR_PAYS,ADR_TEL,"
      "ADR_MAIL,ADR_DATE_WRITEN,ADR_INSEE,ADR_PHOTO,ADR_WEB,ADR_MEMO,ADR_SUBD,"
      "ADR_LATITUDE,ADR_LONGITUDE) values((select CLE_UNIQUE from "
      "PROC_GET_CLEF_UNIQUE('ADRESSES_IND')),:ADR_TYPE," +
      run.destinationText() +
      ",(select DECUJUS from TQ_CONSANG where ID=1 AND INDI=:ADR_KLE_IND)"
      ",:ADR_ADRESSE,:ADR_CP,:ADR_VILLE,:ADR_DEPT,:ADR_REGION,:ADR_PAYS,"
      ":ADR_TEL,:ADR_MAIL,:ADR_DATE_WRITEN,:ADR_INSEE,:ADR_PHOTO,:ADR_WEB,"
      ":ADR_MEMO,:ADR_SUBD,:ADR_LATITUDE,:ADR_LONGITUDE)"};
  // ADR_CLEF and ADR_KLE_DOSSIER are missing on purpose: the insert text produces both, so neither
  // is read from the origin row.
  stage.columns = {
      {"ADR_TYPE", Kind::Integer},
      {"ADR_KLE_IND", Kind::Integer, Use::Reference},
      {"ADR_ADRESSE", Kind::Blob},
      {"ADR_CP", Kind::Text},
      {"ADR_VILLE", Kind::Text},
      {"ADR_DEPT", Kind::Text},
      {"ADR_REGION", Kind::Text},
      {"ADR_PAYS", Kind::Text},
      {"ADR_TEL", Kind::Blob},
      {"ADR_MAIL", Kind::Text},
      {"ADR_DATE_WRITEN", Kind::Text},
      {"ADR_INSEE", Kind::Text},
      {"ADR_PHOTO", Kind::Text, Use::Optional},
      {"ADR_WEB", Kind::Text, Use::Optional},
      {"ADR_MEMO", Kind::Blob, Use::Optional},
      {"ADR_SUBD", Kind::Text, Use::Optional},
      {"ADR_LATITUDE", Kind::Double, Use::Optional},
      {"ADR_LONGITUDE", Kind::Double, Use::Optional},
  };
  // newKey and markerParameter stay unset, since the insert has no parameter for a key or a
  // marker.
  return stage;
}

void importMultimedia(RunContext& run) { copyRows(run, multimediaStage(run)); }

void importAddresses(RunContext& run) { copyRows(run, addressesStage(run)); }

}  // namespace importing
