/*
 * Defines how unions and then their family events are copied: where the origin rows are selected,
 * what each destination column receives and under which kind the new keys are recorded. Nothing is
 * run here; both functions only fill and return a StageDefinition. The unions must be copied
 * first, because the family events translate their union key and are filtered by the Union keys of
 * the same run.
 */
#include <string>

#include "import/stages/Stages.h"

namespace importing {
// The select has to choose the same rows as the copy rule of T_UNION in the table descriptions. A
// union with both spouses null matches none of the three branches and is not read.
StageDefinition unionsStage(const FolderKeys& run) {
  // Ends with the parenthesis that closes each "(SELECT CLE_FICHE" before it, so the two pieces
  // must stay together.
  const std::string folderLine =
      " FROM INDIVIDU WHERE KLE_DOSSIER=" + run.originText() + ")";
  StageDefinition stage;
  stage.table = "T_UNION";
  stage.firstStatus = "Importation T_UNION en cours...";
  stage.rowPrefix = "Importation T_UNION ";
  // Every spouse present must belong to the origin folder; the three
  // branches exclude one another.
  stage.select = {"select *",
                  " FROM T_UNION WHERE UNION_MARI is not null",
                  " AND UNION_FEMME is not null",
                  " AND UNION_MARI IN (SELECT CLE_FICHE",
                  folderLine,
                  " AND UNION_FEMME IN (SELECT CLE_FICHE",
                  folderLine,
                  " UNION all select *",
                  " FROM T_UNION WHERE UNION_MARI is not null",
                  " AND UNION_FEMME is null",
                  " AND UNION_MARI IN (SELECT CLE_FICHE",
                  folderLine,
                  " UNION all select *",
                  " FROM T_UNION WHERE UNION_MARI is null",
                  " AND UNION_FEMME is not null",
                  " AND UNION_FEMME IN (SELECT CLE_FICHE",
                  folderLine};
  // The folder column receives the destination's key, never the origin's, which may differ.
  stage.columns = {
      {"UNION_CLEF", Source::NewKey},
      // A spouse may be absent: null stays null.
      translated("UNION_MARI", MappingKind::Individual, {},
                 /*nullTested=*/true),
      translated("UNION_FEMME", MappingKind::Individual, {},
                 /*nullTested=*/true),
      literal("KLE_DOSSIER", run.destinationText()),
      copied("UNION_TYPE", Kind::Integer),
      copied("SOURCE", Kind::Blob),
      copied("COMMENT", Kind::Blob),
  };
  // Recorded under Union, the kind by which EV_FAM_KLE_FAMILLE is translated in the next stage.
  stage.newKey = NewKey{"T_UNION", "UNION_CLEF", MappingKind::Union};
  return stage;
}

// Selects by the event's own folder column, so it first reads events whose union was left out; the
// filter then drops them. An event filed under another folder is not read, even if its union is
// copied.
StageDefinition familyEventsStage(const FolderKeys& run) {
  StageDefinition stage;
  stage.table = "EVENEMENTS_FAM";
  stage.firstStatus = "Importation EVENEMENTS_FAM en cours...";
  stage.rowPrefix = "Importation EVENEMENTS_FAM ";
  stage.select = {
      "select e.*",
      " FROM EVENEMENTS_FAM e WHERE e.EV_FAM_KLE_DOSSIER=" + run.originText()};
  // The union key has no null test, unlike the spouses of a union: the filter below keeps only
  // events whose union was copied, so a translated key exists.
  stage.columns = {
      {"EV_FAM_CLEF", Source::NewKey},
      translated("EV_FAM_KLE_FAMILLE", MappingKind::Union),
      literal("EV_FAM_KLE_DOSSIER", run.destinationText()),
      copied("EV_FAM_TYPE", Kind::Text),
      copied("EV_FAM_DATE_WRITEN", Kind::Text),
      copied("EV_FAM_ADRESSE", Kind::Text),
      copied("EV_FAM_CP", Kind::Text),
      copied("EV_FAM_VILLE", Kind::Text),
      copied("EV_FAM_DEPT", Kind::Text),
      copied("EV_FAM_PAYS", Kind::Text),
      copied("EV_FAM_SOURCE", Kind::Blob),
      copied("EV_FAM_COMMENT", Kind::Blob),
      copied("EV_FAM_REGION", Kind::Text),
      copied("EV_FAM_SUBD", Kind::Text),
      copied("EV_FAM_ACTE", Kind::Integer),
      copied("EV_FAM_INSEE", Kind::Text),
      optional("EV_FAM_ORDRE", Kind::Integer),
      optional("EV_FAM_HEURE", Kind::DateTime),
      optional("EV_FAM_TITRE_EVENT", Kind::Text),  // kept whole
      optional("EV_FAM_LATITUDE", Kind::Double),
      optional("EV_FAM_LONGITUDE", Kind::Double),
      optional("EV_FAM_DESCRIPTION", Kind::Text),
      optional("EV_FAM_CAUSE", Kind::Text),
  };
  // Associations, sources and media links that refer to a family event depend on the keys recorded
  // under this kind.
  stage.newKey =
      NewKey{"EVENEMENTS_FAM", "EV_FAM_CLEF", MappingKind::FamilyEvent};
  // Only the events of the unions this run copied.
  stage.filters = {{MappingKind::Union, "EV_FAM_KLE_FAMILLE", kUnionNotCopied}};
  // The destination adds the family source of each family event itself.
  stage.triggered = TriggeredRow{"SOURCES_RECORD", "ID",         "DATA_ID",
                                 "KLE_DOSSIER",    "TYPE_TABLE", "'F'"};
  return stage;
}

}  // namespace importing
