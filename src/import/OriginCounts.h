#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "import/RowCopy.h"

namespace importing {

// Rows of the origin folder that no stage reads, by table and reason.
struct LeftOutCount {
  std::string table;
  std::string reason;
  std::int64_t rows = 0;
};

// What the origin tells at the start of a run, in the run's own snapshot:
// how many rows the stages will read (the progress bar's whole), and which
// rows of the folder their selections leave out (the report). Cheap counts;
// a table the origin lacks (an older layout) counts nothing.
struct OriginCounts {
  std::int64_t rowsToRead = 0;
  std::vector<LeftOutCount> leftOut;
};

OriginCounts countOrigin(RunContext& run,
                         const std::vector<StageDefinition>& stages);

}  // namespace importing
