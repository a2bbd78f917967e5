#pragma once

#include "core/Workspace.h"

// The destination commands of the two popup menus.
namespace maintenance {

void MenuItem1Click(Workspace& ws);             // "&Nouveau dossier"
void MenuItem2Click(Workspace& ws);             // "&Modifier désignation"
void MenuItem3Click(Workspace& ws);             // "&Vider dossier"
void MenuItem4Click(Workspace& ws);             // "&Supprimer dossier"
void MenuItemVideBaseClick(Workspace& ws);      // "&Vider la base"
void MenuItemOptimiseBaseClick(Workspace& ws);  // "&Optimiser la base"

}  // namespace maintenance
