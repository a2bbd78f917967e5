#pragma once

#include "core/Workspace.h"

// Connecting the two databases and browsing their folders: the bodies of the
// window's handlers ButtonBaseSourceClick, ComboBoxDossierSourceChange,
// ButtonBaseCibleClick and ComboBoxDossierCibleChange.
namespace browse {

// Connects the origin, lists its folders, selects the first, fills its grid.
void connectOrigin(Workspace& ws);
// Takes the selected origin entry: DossierSource, grid and counter.
void selectOriginFolder(Workspace& ws);
// Connects the destination and lists its folders (no selection, no grid).
void listDestinationFolders(Workspace& ws);
// listDestinationFolders, first entry selected, then selectDestinationFolder.
void connectDestination(Workspace& ws);
// Takes the selected destination entry: DossierCible, grid and counter.
void selectDestinationFolder(Workspace& ws);

// Version texts compared byte by byte, the shorter common prefix smaller.
bool versionBelow(const std::string& version, const std::string& threshold);

}  // namespace browse
