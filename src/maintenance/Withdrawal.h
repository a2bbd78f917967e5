#pragma once

#include "core/Workspace.h"

namespace maintenance {

// "&Retirer une importation": takes one import run back from the selected
// destination folder, exactly what it added, finished or interrupted.
void MenuItemRetirerImportationClick(Workspace& ws);

}  // namespace maintenance
