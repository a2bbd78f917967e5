#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "import/copy/RunContext.h"
#include "import/copy/StageDefinition.h"

namespace importing {

// The standard row copy: status line, origin selection, the rows written in
// batches of one statement each, mappings kept in memory and recorded in
// the key-mapping table as they are written, every written row in the run's
// record with its references. Returns whether the origin returned any row.
bool copyRows(RunContext& run, const StageDefinition& stage);

// Updates one integer column of rows found by their key, in batches:
// (key, value) pairs, a null value writing null.
void updateByKey(RunContext& run, std::string_view table,
                 std::string_view keyColumn, std::string_view column,
                 const std::vector<std::pair<int, std::optional<int>>>& rows);

}  // namespace importing
