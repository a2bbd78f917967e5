#pragma once

// An import that merges, planned before it writes: from the people the user
// paired, which rows of the origin folder the destination folder holds
// already (each table as its description says a row is the same), which of
// their nulls the origin knows, and where the two differ.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/Connection.h"
#include "import/copy/PresentRows.h"
#include "import/copy/StageDefinition.h"

namespace importing {

// Runs the reading of the origin and that of the destination, each on its
// side's connection, together (the window waiting meanwhile, as a command's
// reads do).
using BothSides =
    std::function<void(const std::function<void()>& onOrigin,
                       const std::function<void()>& onDestination)>;

// `people`: origin CLE_FICHE and the destination CLE_FICHE of the same
// person. Reads both sides, writes nothing. A table either side lacks is
// copied as it would be without a merge.
MergePlan planMerge(database::Connection& origin,
                    database::Connection& destination, const FolderKeys& keys,
                    const std::vector<std::pair<int, int>>& people,
                    const BothSides& onBoth);

// A text as two rows are compared: blanks at either end and repeated ones
// dropped, letters without case or accent (ISO8859_1 in).
std::string comparedText(std::string_view text);

}  // namespace importing
