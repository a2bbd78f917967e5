#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/Workspace.h"
#include "import/record/RunMarkers.h"

namespace importing {

// The questions asked before an import writes anything.
inline constexpr const char* kUnfinishedCaption = "Importation interrompue";
inline constexpr const char* kUnfinishedQuestion =
    "ATTENTION\r\nUne importation précédente dans ce dossier\r\nne s'est "
    "pas terminée ; il peut être incomplet.";
inline constexpr const char* kAlreadyImportedCaption = "Importation déjà faite";
inline constexpr const char* kAlreadyImportedQuestion =
    "ATTENTION\r\nCe dossier d'origine a déjà été importé\r\ndans ce "
    "dossier de destination.\r\nUne nouvelle importation créera des "
    "doublons.";

// The checks "Importer" makes before anything else, each refusal told in
// its message box: the run's marker text when the import may go on.
std::optional<std::string> importAllowed(Workspace& ws);

// What earlier runs into the destination folder make an import ask, as the
// database holds them now.
struct PriorRuns {
  std::vector<RunMarker> unfinished;  // whose rows the folder holds
  bool alreadyImported = false;       // the same origin folder, finished
};
PriorRuns priorRuns(Workspace& ws);

// ButtonImporterClick, "Importer": appends the whole origin folder to the
// destination folder.
void importFolder(Workspace& ws);

}  // namespace importing
