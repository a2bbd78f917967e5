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

inline constexpr const char* kPeopleThereCaption = "Personnes déjà présentes";

// A run the user stopped: the first line of its report, and the question
// that offers to take back what it committed before the stop.
inline constexpr const char* kStoppedByUser =
    "Importation arrêtée par l'utilisateur.";
inline constexpr const char* kStoppedCaption = "Importation arrêtée";
inline constexpr const char* kStoppedQuestion =
    "L'importation a été arrêtée.\r\nCe qu'elle a validé avant l'arrêt "
    "reste dans le dossier de destination.\r\n« Retirer » le reprend "
    "maintenant ; « Garder » le laisse, à retirer plus tard par « Retirer "
    "une importation ».";

// ButtonImporterClick, "Importer": appends the whole origin folder to the
// destination folder. When people of the folder are surely there already,
// it first offers to merge them.
void importFolder(Workspace& ws);

// "Importer en fusionnant": pairs the people of the origin folder with those
// the destination folder holds already, lets the user review the pairs,
// then imports, linking each checked person to the destination's instead
// of copying it and adding only what the destination lacks.
void importFolderMerging(Workspace& ws);

}  // namespace importing
