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

// Counts on the origin, through a query of their own on a connection the
// run does not use meanwhile (they run beside the copy). A table the origin
// lacks (an older layout) counts nothing.

// How many rows the stages will read: the progress bar's whole.
std::int64_t rowsToRead(database::Query& query,
                        const std::vector<StageDefinition>& stages);

// Which rows of the origin folder the stages' selections leave out, and why:
// for the report, in the run's own snapshot.
std::vector<LeftOutCount> rowsLeftOut(database::Query& query,
                                      const FolderKeys& keys);

}  // namespace importing
