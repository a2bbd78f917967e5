#pragma once

#include "core/Workspace.h"

// The destination commands of the two popup menus, each the body of the
// window's handler named beside it.
namespace maintenance {

void createFolder(Workspace& ws);      // MenuItem1Click
void renameFolder(Workspace& ws);      // MenuItem2Click
void emptyFolder(Workspace& ws);       // MenuItem3Click
void deleteFolder(Workspace& ws);      // MenuItem4Click
void emptyDatabase(Workspace& ws);     // MenuItemVideBaseClick
void optimiseDatabase(Workspace& ws);  // MenuItemOptimiseBaseClick

}  // namespace maintenance
