/*
 * Copies the individuals of the origin folder, then translates their parent links in a second
 * pass. Rows first go in with the parent keys of the origin; updateParent then rewrites CLE_PERE
 * and CLE_MERE with one set-based update each, using the pairs held in TQ_CONSANG. Later stages
 * resolve individuals through the same ID=1 pairs, so this one has to come before them.
 */
#include <string>

#include "import/Stages.h"

namespace importing {
namespace {

const NewKey kIndividualKey{"INDIVIDU", "CLE_FICHE", kIndividual};

// Replaces the origin parent keys of this run's individuals by their copies'
// keys (null when the parent was not copied).
void updateParent(RunContext& run, const std::string& column,
                  const std::string& statusText) {
  run.writer.clear();
  // With the pair (1, 12, 340) recorded, a parent key 12 becomes 340. The subquery must match at
  // most one row, which is one reason the mapping table is emptied before a run. A column can be
  // translated only once, since a second pass would look up 340 as if it were an origin key.
  run.writer.add("update INDIVIDU i set i." + column +
                 "=(select DECUJUS from TQ_CONSANG");
  run.writer.add(" where ID=1 and INDI=i." + column + ")");
  // The marker confines the update to rows inserted by this run; older individuals of the
  // destination may hold parent keys equal to some origin key.
  run.writer.add(" where i.ID_IMPORT_GEDCOM=" + std::to_string(run.markerKey));
  run.writer.add(" and i." + column + " is not null");
  run.status(statusText);
  run.writer.execute();
  run.writer.close();
}

}  // namespace

StageDefinition individualsStage(const FolderKeys& run) {
  StageDefinition stage;
  stage.table = "INDIVIDU";
  stage.firstStatus = "Importation INDIVIDU en cours...";
  stage.rowPrefix = "Importation INDIVIDU ";
  stage.select = {"select *",
                  " from INDIVIDU where KLE_DOSSIER=" + run.origin()};
  stage.insert = {
      "insert into INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,PREFIXE,"
      "NOM,PRENOM,SURNOM,SUFFIXE,SEXE,SOURCE,COMMENT,FILLIATION,MODIF_PAR_QUI,"
      "NCHI,NMR,CLE_FIXE,ID_IMPORT_GEDCOM) values(:CLE_FICHE," +
      run.destinationText() +
      ",:CLE_PERE,:CLE_MERE,:PREFIXE,:NOM,:PRENOM,:SURNOM,:SUFFIXE,:SEXE,"
      ":SOURCE,:COMMENT,:FILLIATION,:MODIF_PAR_QUI,:NCHI,:NMR,:CLE_FIXE,"
      ":ID_IMPORT_GEDCOM)"};
  stage.columns = {
      {"CLE_PERE", Kind::Integer},
      {"CLE_MERE", Kind::Integer},
      {"PREFIXE", Kind::Text},
      {"NOM", Kind::Text},
      {"PRENOM", Kind::Text},
      {"SURNOM", Kind::Text},
      {"SUFFIXE", Kind::Text},
      {"SEXE", Kind::Integer},
      {"SOURCE", Kind::Blob},
      {"COMMENT", Kind::Blob},
      {"FILLIATION", Kind::Text},
      {"MODIF_PAR_QUI", Kind::Text},
      {"NCHI", Kind::Integer, Use::Optional},
      {"NMR", Kind::Integer, Use::Optional},
      {"CLE_FIXE", Kind::Integer, Use::Optional},
  };
  stage.newKey = &kIndividualKey;
  // This stores the run's marker in each row, the value updateParent filters on.
  stage.markerParameter = "ID_IMPORT_GEDCOM";
  return stage;
}

void importIndividuals(RunContext& run) {
  // When copyRows returns false, both parent updates are skipped.
  if (!copyRows(run, individualsStage(run))) return;
  // Parents are translated once every individual is mapped, so the order in
  // which the origin returns them does not matter.
  updateParent(run, "CLE_PERE", "Mise à jour INDIVIDU cle_pere...");
  updateParent(run, "CLE_MERE", "Mise à jour INDIVIDU cle_mere...");
}

}  // namespace importing
