#pragma once

// "Vérifier une importation": every row a run wrote compared with the origin
// row it came from, column by column as the import copies it; references
// through the run's record, the values the import sets against what it
// sets. Nothing is written.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/ReportingMeans.h"
#include "database/Connection.h"
#include "import/copy/RunProgress.h"
#include "import/record/RunRecord.h"

namespace importing {

struct Verification {
  std::int64_t identical = 0;  // rows equal in every column compared
  // The same per table, in the order the tables were compared.
  std::vector<std::pair<std::string, std::int64_t>> identicalPerTable;
  std::int64_t differences = 0;  // columns that differ, rows missing
  // The first differences: "TABLE KEY COLUMN : origine «…» ; destination
  // «…»", "TABLE KEY : absente de la destination" or "… de l'origine".
  std::vector<std::string> first;
  // An import that merges: per table, the origin rows that became rows the
  // destination held already, and the nulls it filled there.
  std::vector<std::pair<std::string, std::int64_t>> merged;
  std::int64_t fills = 0;
};

// Compares the run `record` names, read on both connections as they now
// are; the first `shown` differences are told. The window is kept alive
// meanwhile, `progress` started and moved by the rows compared (each row of
// the record read on both sides); a stop the user asks for is seen at the
// next step (core/Stopping.h).
Verification verifyRun(ReportingMeans& report, RunProgress& progress,
                       database::Connection& origin,
                       database::Connection& destination,
                       const RunRecord& record, std::size_t shown);

}  // namespace importing
