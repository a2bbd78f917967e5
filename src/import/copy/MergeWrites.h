#pragma once

// What an import that merges writes beside its copies: the mappings of the
// rows the destination holds already, so that every reference to them goes
// to the destination's row, and the nulls of those rows that the origin
// knows.

#include <string_view>

#include "import/copy/RunContext.h"

namespace importing {

// Maps each origin row that became a destination row to it, in the memory
// of the run's key mapping.
void mapPresentRows(RunContext& run);

// Once the rows of `table` are written: fills the nulls the plan names for
// it (never a value: a row that holds one since keeps it), records each fill
// with its value before, and tells the report the fills and the values on
// which the two rows differ.
void fillPresentRows(RunContext& run, std::string_view table);

}  // namespace importing
