#pragma once

#include <optional>
#include <string_view>

#include "database/Connection.h"
#include "database/Query.h"

namespace importing {

// What a row of TQ_CONSANG maps during a run (its ID column).
enum MappingKind : int {
  kIndividual = 1,       // INDIVIDU.CLE_FICHE
  kMultimedia = 2,       // MULTIMEDIA.MULTI_CLEF
  kIndividualEvent = 3,  // EVENEMENTS_IND.EV_IND_CLEF
  kUnion = 4,            // T_UNION.UNION_CLEF
  kFamilyEvent = 5,      // EVENEMENTS_FAM.EV_FAM_CLEF
  kSource = 6,           // SOURCES_RECORD.ID
};

// The run's key-mapping service: three statements on the destination,
// prepared at their first use and only re-executed afterwards.
class KeyMapping {
 public:
  explicit KeyMapping(database::Connection& destination);

  // A key no row of `table` uses yet, from PROC_GET_CLEF_UNIQUE.
  int AllocateKey(std::string_view table);
  void RecordMapping(int kind, int originKey, int newKey);
  // The new key of an origin key, or 0 when none was recorded.
  int FindMapping(int kind, int originKey);

 private:
  database::Query allocate_;
  database::Query record_;
  database::Query lookup_;
  std::optional<database::Parameter> tableName_;
  std::optional<database::Parameter> recordKind_, recordOrigin_, recordNew_;
  std::optional<database::Parameter> lookupKind_, lookupOrigin_;
};

}  // namespace importing
