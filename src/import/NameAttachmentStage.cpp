#include <string>

#include "import/Stages.h"

namespace importing {

StageDefinition nameAttachmentsStage(const FolderKeys& run) {
  StageDefinition stage;
  stage.table = "NOM_ATTACHEMENT";
  stage.firstStatus = "Importation NOM_ATTACHEMENT en cours...";
  stage.rowPrefix = "Importation NOM_ATTACHEMENT ";
  // Only the attachments still carrying their individual's surname.
  stage.select = {
      "select t.id_indi,t.nom from nom_attachement t inner join individu i on "
      "i.cle_fiche=t.id_indi and i.nom=t.nom_indi and i.kle_dossier=" +
      run.origin()};
  stage.insert = {
      "insert into NOM_ATTACHEMENT (id_indi,nom,nom_indi,kle_dossier) "
      "values((select DECUJUS from TQ_CONSANG where ID=1 AND INDI=:id_indi),"
      ":nom,(select i.nom from tq_consang t inner join individu i on "
      "i.cle_fiche=t.decujus where t.id=1 and t.indi=:id_indi)," +
      run.destinationText() + ")"};
  stage.columns = {
      {"ID_INDI", Kind::Integer, Use::Reference},
      {"NOM", Kind::Text},
  };
  return stage;
}

void importNameAttachments(RunContext& run) {
  copyRows(run, nameAttachmentsStage(run));
}

void refreshTags(RunContext& run) {
  run.writer.clear();
  run.writer.add("execute procedure PROC_MAJ_TAGS");
  run.writer.execute();
  run.writer.close();
}

}  // namespace importing
