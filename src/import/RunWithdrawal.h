#pragma once

#include <vector>

#include "core/Workspace.h"

namespace importing {

// Whether the user still has to confirm what a take-back removes.
enum class Confirmation {
  Ask,    // "Retirer une importation" with the rows per table
  Given,  // the question that led here was the confirmation
};

// Takes runs back from the selected destination folder: every row they
// wrote and their markers go in one transaction, followed by the tag
// refresh and a commit; the grid then shows the folder as it is. Nothing
// is removed when rows of others refer to theirs ("Retrait impossible"),
// and a failure rolls the whole back ("Retrait interrompu."). Returns
// whether the runs were taken back.
bool withdrawRuns(Workspace& ws, const std::vector<int>& markerKeys,
                  Confirmation confirmation);

}  // namespace importing
