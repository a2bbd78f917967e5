#pragma once

#include "core/Workspace.h"

// Connecting the two databases and browsing their folders. Each function is
// the body of the window handler of the same name.
namespace browse {

// Connects the origin, lists its folders, selects the first, fills its grid.
void ButtonBaseSourceClick(Workspace& ws);
// Takes the selected origin entry: DossierSource, grid and counter.
void ComboBoxDossierSourceChange(Workspace& ws);
// Connects the destination and lists its folders (no selection, no grid).
void InitBaseCible(Workspace& ws);
// InitBaseCible, first entry selected, then ComboBoxDossierCibleChange.
void ButtonBaseCibleClick(Workspace& ws);
// Takes the selected destination entry: DossierCible, grid and counter.
void ComboBoxDossierCibleChange(Workspace& ws);

// Version texts compared byte by byte, the shorter common prefix smaller.
bool versionBelow(const std::string& version, const std::string& threshold);

}  // namespace browse
