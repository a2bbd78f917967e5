#pragma once

#include <string>
#include <vector>

#include "core/Workspace.h"
#include "import/record/RunMarkers.h"

namespace importing {

// Whether the user still has to confirm what a take-back removes.
enum class Confirmation {
  Ask,    // "Retirer une importation" with the rows per table
  Given,  // the question that led here was the confirmation
};

// Takes runs back from the selected destination folder: the rows each run
// wrote, as its record on this computer names them, and their markers go in
// one transaction that holds off other writers of those tables, followed by
// the tag refresh and a commit; the grid then shows the folder as it is. A
// run without a record goes by its shape: the rows that hang on its
// individuals and media. Nothing is removed when others' rows hang on a
// run's rows, or a run's rows were moved onto others' ("Retrait
// impossible"), and a failure rolls the whole back ("Retrait interrompu.").
// Returns whether the runs were taken back.
bool withdrawRuns(Workspace& ws, const std::vector<RunMarker>& runs,
                  Confirmation confirmation);

// What taking `runs` back would remove, told on the lines that a question
// offering it adds to its message: the rows per table, after the warning of
// a run without a record.
std::string takeBackSummary(Workspace& ws, const std::vector<RunMarker>& runs);

}  // namespace importing
