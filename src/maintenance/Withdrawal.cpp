/*
 * Serves two menu commands on the import runs of the selected destination folder: one takes a run
 * back, the other compares it with its origin. Both start from the same picker, which needs a
 * connected destination and a selected folder, and which returns no run once it has told the user
 * why or the user has cancelled. Withdrawal passes the chosen run on and asks for confirmation.
 * Verification first needs a record of the run on this computer and a connection to the origin
 * database named there, then commits both connections around the comparison and reports the
 * result.
 */
#include "maintenance/Withdrawal.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "core/ErrorText.h"
#include "core/FolderEntry.h"
#include "core/HeldMeans.h"
#include "database/Text.h"
#include "import/RunMarkers.h"
#include "import/RunRecord.h"
#include "import/RunVerification.h"
#include "import/RunWithdrawal.h"
#include "maintenance/CommandFrame.h"

namespace maintenance {
namespace {

// How many differences a verification tells.
constexpr std::size_t kDifferencesShown = 100;

// The runs of the selected destination folder as the user picks one:
// nothing when there is none (said in `none`) or the user says "Annuler".
std::optional<importing::RunMarker> chooseRun(Workspace& ws,
                                              const std::string& caption,
                                              const std::string& none) {
  Side& side = ws.destination;
  if (!side.connection.isConnected() || side.folderKey.empty()) {
    ws.report.messageBox(kNoDestinationFolder);
    return std::nullopt;
  }
  const int folder = folderKeyValue(side.folderKey);
  // The runs as they are now, others' commits included.
  side.connection.commit();
  const std::vector<importing::RunMarker> runs =
      importing::runsInFolder(side.connection, folder);
  if (runs.empty()) {
    ws.report.messageBox(none);
    return std::nullopt;
  }
  // Runs of the same origin folder read alike: their counts and keys tell
  // them apart.
  std::vector<std::string> lines;
  // One line per run, in the order of runs, so the index the user picks also finds the run.
  // Sorting or filtering the lines alone would return the wrong run.
  for (const importing::RunMarker& run : runs)
    lines.push_back(database::fromLatin1(run.text) + " (" +
                    std::to_string(run.individuals) + " individus, n° " +
                    std::to_string(run.key) + ")");
  const std::optional<std::size_t> chosen = ws.report.choose(caption, lines);
  if (!chosen) return std::nullopt;
  return runs[*chosen];
}

}  // namespace

void withdrawImport(Workspace& ws) {
  const std::optional<importing::RunMarker> run =
      chooseRun(ws, "Retirer une importation",
                "Aucune importation à retirer dans ce dossier.");
  if (run) importing::withdrawRuns(ws, {*run}, importing::Confirmation::Ask);
}

void verifyImport(Workspace& ws) {
  const std::optional<importing::RunMarker> run =
      chooseRun(ws, "Vérifier une importation",
                "Aucune importation à vérifier dans ce dossier.");
  // Silent because chooseRun has already shown its message, or the user cancelled.
  if (!run) return;
  Side& side = ws.destination;
  const std::optional<importing::RunRecord> record = importing::findRecord(
      importing::recordFolder(ws.dataFolder), side.connection, *run);
  if (!record) {
    ws.report.messageBox(
        "Vérification impossible\r\nAucun relevé de cette importation sur cet "
        "ordinateur.");
    return;
  }
  // The origin it came from, by whatever spelling of its path.
  const std::string& originName = record->header.originDatabase;
  // The connection is tested first, so its database name counts only while it is connected. Both
  // names pass through databaseIdentity, because comparing the plain strings would refuse the same
  // database written another way.
  if (!ws.origin.connection.isConnected() ||
      importing::databaseIdentity(ws.origin.connection.databaseName()) !=
          importing::databaseIdentity(originName)) {
    ws.report.messageBox(
        "Vérification impossible\r\nConnectez la base d'origine de cette "
        "importation :\r\n" +
        originName);
    return;
  }

  // Taken after the checks above, so their message boxes appear without the hourglass or the busy
  // lock.
  Hourglass hourglass(ws.report);
  BusyLock busy(ws.report);
  ws.report.statusLine("Vérification en cours...");
  ws.report.processPendingMessages();
  importing::Verification result;
  try {
    // Fresh snapshots on both sides, released at the end.
    ws.origin.gridQuery.close();
    side.gridQuery.close();
    ws.origin.connection.commit();
    side.connection.commit();
    result = importing::verifyRun(ws.report, ws.origin.connection,
                                  side.connection, *record, kDifferencesShown);
    ws.origin.connection.commit();
    side.connection.commit();
  } catch (const std::exception& error) {
    ws.report.statusLine("Vérification interrompue.");
    // Both are released by hand before the error report opens, rather than at the end of the
    // scope, which comes after it.
    busy.release();
    hourglass.release();
    ws.report.errorReport(reportedText(error));
    return;
  }
  std::vector<std::string> lines;
  if (result.differences == 0) {
    lines.push_back("Importation vérifiée : " +
                    std::to_string(result.identical) + " lignes identiques.");
    ws.report.statusLine("Importation vérifiée.");
  } else {
    // The total comes from result.differences, not from the number of lines in result.first, as
    // verifyRun was given a limit of kDifferencesShown.
    lines.push_back("Différences : " + std::to_string(result.differences));
    lines.insert(lines.end(), result.first.begin(), result.first.end());
    ws.report.statusLine("Différences trouvées.");
  }
  busy.release();
  hourglass.release();
  ws.report.processPendingMessages();
  ws.report.showReport("Vérification de l'importation", lines);
}

}  // namespace maintenance
