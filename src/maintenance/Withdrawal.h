#pragma once

#include "core/Workspace.h"

namespace maintenance {

// MenuItemRetirerImportationClick, "&Retirer une importation": takes one import
// run back from the selected destination folder, exactly what it added,
// finished or interrupted.
void withdrawImport(Workspace& ws);

// MenuItemVerifierImportationClick, "&Vérifier une importation": compares one
// run of the selected destination folder with the origin it came from, and
// tells the differences.
void verifyImport(Workspace& ws);

// "Revoir le rapport d'une importation": shows again the report of one run
// of the selected destination folder, as kept with its record.
void showRunReport(Workspace& ws);

}  // namespace maintenance
