#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/Query.h"
#include "import/copy/StageDefinition.h"
#include "import/stages/Tables.h"

namespace importing {

// Rows of the origin folder that no stage reads, by table and reason.
struct LeftOutCount {
  std::string table;
  std::string reason;
  std::int64_t rows = 0;
  // Why the rows could not be counted (an origin of another layout); empty
  // when they were.
  std::string failure = {};
  // The rows by name, where the table's description asks for it: "union
  // n° 12, avec 2 événements familiaux (MARR 1850, DIV) et 1 source".
  std::vector<std::string> named = {};
};

// Counts on the origin, through a query of their own on an attachment of
// their own (they run beside the copy, and are only a bonus: see SideWork).
// A table the origin lacks (an older layout) counts nothing.

// How many rows the stages will read: the progress bar's whole.
std::int64_t rowsToRead(database::Query& query,
                        const std::vector<StageDefinition>& stages);

// Which rows of the origin folder the stages' selections leave out, and why:
// for the report, as the origin stood when the run began.
std::vector<LeftOutCount> rowsLeftOut(database::Query& query,
                                      const FolderKeys& keys);
// The same for these tables only.
std::vector<LeftOutCount> rowsLeftOut(
    database::Query& query, const FolderKeys& keys,
    const std::vector<std::string_view>& tables);

}  // namespace importing
