#include "maintenance/Withdrawal.h"

#include <optional>
#include <string>
#include <vector>

#include "core/FolderEntry.h"
#include "database/Text.h"
#include "import/RunMarkers.h"
#include "import/RunWithdrawal.h"
#include "maintenance/CommandFrame.h"

namespace maintenance {

void MenuItemRetirerImportationClick(Workspace& ws) {
  Side& side = ws.destination;
  if (!side.connection.isConnected() || side.folderKey.empty()) {
    ws.report.messageBox(kNoDestinationFolder);
    return;
  }
  const int folder = folderKeyValue(side.folderKey);
  // The runs as they are now, others' commits included.
  side.connection.commit();
  const std::vector<importing::RunMarker> runs =
      importing::runsInFolder(side.connection, folder);
  if (runs.empty()) {
    ws.report.messageBox("Aucune importation à retirer dans ce dossier.");
    return;
  }
  // Runs of the same origin folder read alike: their counts and keys tell
  // them apart.
  std::vector<std::string> lines;
  for (const importing::RunMarker& run : runs)
    lines.push_back(database::fromLatin1(run.text) + " (" +
                    std::to_string(run.individuals) + " individus, n° " +
                    std::to_string(run.key) + ")");
  const std::optional<std::size_t> chosen =
      ws.report.choose("Retirer une importation", lines);
  if (!chosen) return;
  importing::withdrawRuns(ws, {runs[*chosen]}, importing::Confirmation::Ask);
}

}  // namespace maintenance
