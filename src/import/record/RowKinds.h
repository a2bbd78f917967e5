#pragma once

// The kinds of rows a folder holds that others refer to, and how the import
// names them: the mapping kinds of TQ_CONSANG, the tables and keys of their
// rows.

#include <string>
#include <string_view>
#include <vector>

namespace importing {

// What a row of TQ_CONSANG maps during a run (its ID column).
enum class MappingKind : int {
  Individual = 1,       // INDIVIDU.CLE_FICHE
  Multimedia = 2,       // MULTIMEDIA.MULTI_CLEF
  IndividualEvent = 3,  // EVENEMENTS_IND.EV_IND_CLEF
  Union = 4,            // T_UNION.UNION_CLEF
  FamilyEvent = 5,      // EVENEMENTS_FAM.EV_FAM_CLEF
  Source = 6,           // SOURCES_RECORD.ID
};

// The rows others may refer to.
enum class RowKind {
  Individual,
  Multimedia,
  IndividualEvent,
  Union,
  FamilyEvent,
  Source,
};

// Where the rows of a kind live.
struct KindTable {
  RowKind kind;
  MappingKind mapping;  // how the import's key mapping names them
  std::string_view table;
  std::string_view keyColumn;
  std::string_view noun;  // plural, as a genealogist says it
};

// A table's rows as a genealogist names them ("Individus" for INDIVIDU),
// the table's own name for one the import does not write.
std::string_view genealogyName(std::string_view table);
// The same with the table's name beside it, as a line that counts rows
// says it: "Individus (INDIVIDU)".
std::string tableLabel(std::string_view table);

const KindTable& kindTable(RowKind kind);
const KindTable& kindTable(MappingKind kind);
const std::vector<KindTable>& kindTables();

}  // namespace importing
