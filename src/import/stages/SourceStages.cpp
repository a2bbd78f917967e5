#include <optional>
#include <string>

#include "import/stages/Stages.h"

namespace importing {
namespace {

// The columns both steps copy, in the order of their statements. QUAY is a
// quality code, not a key: it travels unchanged.
std::vector<Column> sourceColumns() {
  return {
      copied("SOURCE_PAGE", Kind::Text),
      copied("EVEN", Kind::Text),
      copied("EVEN_ROLE", Kind::Text),
      copied("DATA_EVEN", Kind::Text),
      copied("DATA_EVEN_PERIOD", Kind::Text),
      copied("DATA_EVEN_PLAC", Kind::Text),
      copied("DATA_AGNC", Kind::Text),
      copied("QUAY", Kind::Integer),
      copied("AUTH", Kind::Blob),
      copied("TITL", Kind::Blob),
      copied("ABR", Kind::Text),
      copied("PUBL", Kind::Blob),
      copied("TEXTE", Kind::Blob),
      copied("USER_REF", Kind::Blob),
      copied("RIN", Kind::Text),
      copied("CHANGE_NOTE", Kind::Blob),
  };
}

}  // namespace

StageDefinition familySourcesStage(const FolderKeys& run) {
  StageDefinition stage;
  stage.table = "SOURCES_RECORD";
  stage.firstStatus = "Importation SOURCES_RECORD en cours...";
  stage.rowPrefix = "Maj SOURCES_RECORD famille ";
  stage.select = {"select *", " FROM SOURCES_RECORD WHERE TYPE_TABLE='F'",
                  " AND KLE_DOSSIER=" + run.originText()};
  // The destination already holds one family source per copied family
  // event: it is found and overwritten, never inserted.
  stage.columns = sourceColumns();
  stage.familySource =
      FamilySourceUpdate{"ID", "DATA_ID", "KLE_DOSSIER", "TYPE_TABLE"};
  stage.filters = {
      {MappingKind::FamilyEvent, "DATA_ID", kFamilyEventNotCopied}};
  stage.counterStart = CounterStart::Always;
  return stage;
}

StageDefinition individualSourcesStage(const FolderKeys& run) {
  StageDefinition stage;
  stage.table = "SOURCES_RECORD";
  stage.firstStatus = "Importation SOURCES_RECORD en cours...";
  stage.rowPrefix = "Création SOURCES_RECORD individuels ";
  stage.select = {"select *", " FROM SOURCES_RECORD WHERE TYPE_TABLE='I'",
                  " AND DATA_ID IN (SELECT EV_IND_CLEF FROM EVENEMENTS_IND",
                  " WHERE EV_IND_KLE_FICHE IN (SELECT CLE_FICHE FROM INDIVIDU",
                  " WHERE KLE_DOSSIER=" + run.originText() + "))"};
  std::vector<Column> columns = sourceColumns();
  columns.insert(columns.begin(), {"ID", Source::NewKey});
  columns.insert(columns.begin() + 4,
                 translated("DATA_ID", MappingKind::IndividualEvent));
  // After RIN: the destination's own date, then the rest.
  columns.insert(columns.end() - 1, literal("CHANGE_DATE", "'now'"));
  columns.push_back(literal("KLE_DOSSIER", run.destinationText()));
  columns.push_back(literal("TYPE_TABLE", "'I'"));
  stage.columns = std::move(columns);
  stage.newKey = NewKey{"SOURCES_RECORD", "ID", MappingKind::Source,
                        /*recordBeforeInsert=*/true};
  // Numbering goes on from the family sources.
  stage.counterStart = CounterStart::Continue;
  return stage;
}

}  // namespace importing
