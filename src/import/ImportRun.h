#pragma once

#include "core/Workspace.h"

namespace importing {

// "Importer": appends the whole origin folder to the destination folder.
void ButtonImporterClick(Workspace& ws);

}  // namespace importing
