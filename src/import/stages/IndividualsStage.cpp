#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "import/stages/Stages.h"

namespace importing {

StageDefinition individualsStage(const FolderKeys& run) {
  StageDefinition stage;
  stage.table = "INDIVIDU";
  stage.firstStatus = "Importation INDIVIDU en cours...";
  stage.rowPrefix = "Importation INDIVIDU ";
  stage.select = {"select *",
                  " from INDIVIDU where KLE_DOSSIER=" + run.originText()};
  stage.columns = {
      {"CLE_FICHE", Source::NewKey},
      literal("KLE_DOSSIER", run.destinationText()),
      // A parent copied before its child goes in translated; the others
      // keep the origin's key until every individual is in.
      whenKnown("CLE_PERE", MappingKind::Individual),
      whenKnown("CLE_MERE", MappingKind::Individual),
      copied("PREFIXE", Kind::Text),
      copied("NOM", Kind::Text),
      copied("PRENOM", Kind::Text),
      copied("SURNOM", Kind::Text),
      copied("SUFFIXE", Kind::Text),
      copied("SEXE", Kind::Integer),
      copied("SOURCE", Kind::Blob),
      copied("COMMENT", Kind::Blob),
      copied("FILLIATION", Kind::Text),
      copied("MODIF_PAR_QUI", Kind::Text),
      optional("NCHI", Kind::Integer),
      optional("NMR", Kind::Integer),
      optional("CLE_FIXE", Kind::Integer),
      {"ID_IMPORT_GEDCOM", Source::Marker},
  };
  stage.newKey = NewKey{"INDIVIDU", "CLE_FICHE", MappingKind::Individual};

  // The copies and their origin parents, for the parent keys.
  struct Copy {
    int key;
    std::optional<int> father, mother;
  };
  const auto copies = std::make_shared<std::vector<Copy>>();
  stage.kept = {"CLE_PERE", "CLE_MERE"};
  stage.written = [copies](int key,
                           const std::vector<std::optional<int>>& parents) {
    copies->push_back({key, parents[0], parents[1]});
  };
  // The other parents are translated once every individual is mapped, so
  // the order in which the origin returns them does not matter. Each
  // individual of this run with such a parent gets the parent's copy, or
  // null when the parent was not copied.
  stage.afterRows = [copies](RunContext& run) {
    const auto translateParents = [&](std::optional<int> Copy::*parent,
                                      const char* column, const char* text) {
      std::vector<std::pair<int, std::optional<int>>> rows;
      for (const Copy& copy : *copies) {
        if (!(copy.*parent)) continue;
        const int key =
            run.mapping.findMapping(MappingKind::Individual, *(copy.*parent));
        rows.emplace_back(copy.key,
                          key > 0 ? std::optional(key) : std::nullopt);
      }
      run.status(text);
      updateByKey(run, "INDIVIDU", "CLE_FICHE", column, rows);
    };
    translateParents(&Copy::father, "CLE_PERE",
                     "Mise à jour INDIVIDU cle_pere...");
    translateParents(&Copy::mother, "CLE_MERE",
                     "Mise à jour INDIVIDU cle_mere...");
    copies->clear();
  };
  return stage;
}

}  // namespace importing
