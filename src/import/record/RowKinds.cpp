#include "import/record/RowKinds.h"

#include <algorithm>

namespace importing {

const std::vector<KindTable>& kindTables() {
  static const std::vector<KindTable> tables = {
      {RowKind::Individual, MappingKind::Individual, "INDIVIDU", "CLE_FICHE",
       "individus"},
      {RowKind::Multimedia, MappingKind::Multimedia, "MULTIMEDIA", "MULTI_CLEF",
       "médias"},
      {RowKind::IndividualEvent, MappingKind::IndividualEvent, "EVENEMENTS_IND",
       "EV_IND_CLEF", "événements individuels"},
      {RowKind::Union, MappingKind::Union, "T_UNION", "UNION_CLEF", "unions"},
      {RowKind::FamilyEvent, MappingKind::FamilyEvent, "EVENEMENTS_FAM",
       "EV_FAM_CLEF", "événements familiaux"},
      {RowKind::Source, MappingKind::Source, "SOURCES_RECORD", "ID", "sources"},
  };
  return tables;
}

const KindTable& kindTable(RowKind kind) {
  const auto& tables = kindTables();
  return *std::find_if(tables.begin(), tables.end(),
                       [kind](const KindTable& t) { return t.kind == kind; });
}

const KindTable& kindTable(MappingKind kind) {
  const auto& tables = kindTables();
  return *std::find_if(
      tables.begin(), tables.end(),
      [kind](const KindTable& t) { return t.mapping == kind; });
}

}  // namespace importing
