/*
 * Tells which table, key column and mapping kind belong to a kind of row, and gives tables a
 * readable French name. Both kindTable overloads search the one list in kindTables, by row kind or
 * by mapping kind. genealogyName has a separate, longer list of its own, and tableLabel builds on
 * it.
 */
#include "import/record/RowKinds.h"

#include <algorithm>
#include <utility>

namespace importing {

// Each enumerator of RowKind and MappingKind has its entry here, and kindTable dereferences its
// search result on that ground: a new kind needs a new entry.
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

std::string_view genealogyName(std::string_view table) {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"INDIVIDU", "Individus"},
      {"EVENEMENTS_IND", "Événements individuels"},
      {"T_UNION", "Unions"},
      {"EVENEMENTS_FAM", "Événements familiaux"},
      {"T_ASSOCIATIONS", "Témoins et associés"},
      {"SOURCES_RECORD", "Sources"},
      {"MULTIMEDIA", "Médias"},
      {"MEDIA_POINTEURS", "Liens vers les médias"},
      {"NOM_ATTACHEMENT", "Noms"},
      {"ADRESSES_IND", "Adresses"},
  };
  for (const auto& [name, words] : kNames)
    if (name == table) return words;
  // This returns the caller's own view, so it lasts no longer than the text passed in, unlike the
  // static words above.
  return table;
}

std::string tableLabel(std::string_view table) {
  const std::string_view words = genealogyName(table);
  // Equality means genealogyName found no words for the table, so the name is not said twice: an
  // unlisted "X" stays "X".
  if (words == table) return std::string(table);
  return std::string(words) + " (" + std::string(table) + ")";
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
