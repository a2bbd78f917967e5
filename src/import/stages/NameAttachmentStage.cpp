#include <chrono>
#include <string>

#include "core/OffThread.h"
#include "database/Error.h"
#include "import/stages/Stages.h"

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
      translated("id_indi", MappingKind::Individual, "ID_INDI"),
      copied("nom", Kind::Text),
      {"nom_indi", Source::SurnameOf, "id_indi"},
      literal("kle_dossier", run.destinationText()),
  };
  // No key of its own: the individual it names and the name tell it.
  stage.keyless = KeylessRow{"id_indi", "nom"};
  return stage;
}

void refreshTags(RunContext& run) {
  // The refresh recounts the tags of every folder: on a snapshot of its own,
  // so that tags others committed while the run went on are no conflict,
  // and again, for as long as any lock is waited for, when another writer
  // of them gets in its way.
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::seconds(database::kLockWaitSeconds);
  for (;;) {
    try {
      whileWindowWaits(run.report, run.destination, [&run] {
        run.destination.commit();
        run.writer.clear();
        run.writer.add("execute procedure PROC_MAJ_TAGS");
        run.writer.execute();
        run.writer.close();
      });
      return;
    } catch (const database::LockConflict&) {
      if (std::chrono::steady_clock::now() >= until) throw;
    }
    for (int i = 0; i < 20; ++i) keepWindowAlive(run.report);
  }
}

}  // namespace importing
