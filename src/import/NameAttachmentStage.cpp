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
      run.originText()};
  // The surname is the one the copied individual bears in the destination.
  stage.columns = {
      translated("id_indi", kIndividual, "ID_INDI"),
      copied("nom", Kind::Text),
      {"nom_indi", Source::SurnameOf, "id_indi"},
      literal("kle_dossier", run.destinationText()),
  };
  // No key of its own: the individual it names and the name tell it.
  stage.keyless = KeylessRow{"id_indi", "nom"};
  return stage;
}

void refreshTags(RunContext& run) {
  run.writer.clear();
  run.writer.add("execute procedure PROC_MAJ_TAGS");
  run.writer.execute();
  run.writer.close();
}

}  // namespace importing
