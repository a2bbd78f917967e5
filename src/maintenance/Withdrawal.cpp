#include "maintenance/Withdrawal.h"

#include <ctime>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "core/ErrorText.h"
#include "core/FolderEntry.h"
#include "core/HeldMeans.h"
#include "core/OffThread.h"
#include "core/Stopping.h"
#include "database/Text.h"
#include "import/copy/RunProgress.h"
#include "import/record/RowKinds.h"
#include "import/record/RunMarkers.h"
#include "import/record/RunRecord.h"
#include "import/takeback/RecordedRun.h"
#include "import/takeback/RunVerification.h"
#include "import/takeback/RunWithdrawal.h"
#include "maintenance/CommandFrame.h"

namespace maintenance {
namespace {

// How many differences a verification tells.
constexpr std::size_t kDifferencesShown = 100;
// How many rows in the way of a take-back a survey names.
constexpr std::size_t kNamedRows = 5;

// When a run started, as a person reads it: " — le 03/01/2027 à 13:15".
std::string startedOn(std::int64_t startedAt) {
  const std::time_t time = static_cast<std::time_t>(startedAt);
  std::tm local{};
  if (!::localtime_r(&time, &local)) return {};
  char text[40];
  std::strftime(text, sizeof text, " — le %d/%m/%Y à %H:%M", &local);
  return text;
}

// The folders a run went from and to, as its record names them.
std::string foldersOf(const importing::RecordHeader& header) {
  if (header.originFolderName.empty() && header.destinationFolderName.empty())
    return {};
  return " — de « " + database::fromLatin1(header.originFolderName) +
         " » dans « " + database::fromLatin1(header.destinationFolderName) +
         " »";
}

// A run the user chose, with its record when this computer has one that
// the database confirms.
struct ChosenRun {
  importing::RunMarker marker;
  std::optional<importing::RecordedRun> recorded;
  importing::RecordFolder records;
};

// The runs of the selected destination folder as the user picks one:
// nothing when there is none (said in `none`) or the user says "Annuler".
std::optional<ChosenRun> chooseRun(Workspace& ws, const std::string& caption,
                                   const std::string& none) {
  Side& side = ws.destination;
  if (!side.connection.isConnected() || !side.folder.chosen()) {
    ws.report.messageBox(kNoDestinationFolder);
    return std::nullopt;
  }
  const int folder = side.folder.key();
  std::vector<importing::RunMarker> runs;
  std::vector<std::optional<importing::RecordedRun>> recorded;
  importing::RecordFolder records;
  {
    Hourglass hourglass(ws.report);
    whileWindowWaits(ws.report, side.connection, [&] {
      // The runs as they are now, others' commits included.
      side.connection.commit();
      runs = importing::runsInFolder(side.connection, folder);
      records =
          importing::scanRecordFolder(importing::recordFolder(ws.dataFolder));
      for (const importing::RunMarker& run : runs)
        recorded.push_back(importing::confirmedRecord(
            side.connection, folder, run, records, kNamedRows));
      side.connection.commit();
    });
  }
  if (runs.empty()) {
    ws.report.messageBox(none);
    return std::nullopt;
  }
  // Runs of the same origin folder read alike: their dates, folders, counts
  // and keys tell them apart.
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    std::string line = database::fromLatin1(runs[i].text);
    if (recorded[i]) {
      const importing::RecordHeader& header = recorded[i]->record().header;
      line += startedOn(header.startedAt) + foldersOf(header);
    }
    lines.push_back(line + " (" + std::to_string(runs[i].individuals) +
                    " individus, n° " + std::to_string(runs[i].key) + ")");
  }
  const std::optional<std::size_t> chosen = ws.report.choose(caption, lines);
  if (!chosen) return std::nullopt;
  return ChosenRun{runs[*chosen], std::move(recorded[*chosen]),
                   std::move(records)};
}

}  // namespace

void withdrawImport(Workspace& ws) {
  const std::optional<ChosenRun> run =
      chooseRun(ws, "Retirer une importation",
                "Aucune importation à retirer dans ce dossier.");
  if (run)
    importing::withdrawRuns(ws, {run->marker}, importing::Confirmation::Ask);
}

void verifyImport(Workspace& ws) {
  const std::optional<ChosenRun> run =
      chooseRun(ws, "Vérifier une importation",
                "Aucune importation à vérifier dans ce dossier.");
  if (!run) return;
  Side& side = ws.destination;
  if (!run->recorded) {
    ws.report.messageBox(
        std::string("Vérification impossible\r\n") + importing::kWithoutRecord +
        (run->records.unreadable.empty()
             ? std::string()
             : "\r\n" + importing::unreadableRecords(run->records)));
    return;
  }
  const importing::RunRecord& record = run->recorded->record();
  if (run->recorded->coverage() == importing::Coverage::Incomplete) {
    ws.report.messageBox(
        "Vérification impossible\r\nLe relevé de cette importation est "
        "incomplet : " +
        importing::coveredByRecord(record) + ".");
    return;
  }
  // The origin it came from, by whatever spelling of its path.
  const std::string& originName = record.header.originDatabase;
  if (!ws.origin.connection.isConnected() ||
      importing::databaseIdentity(ws.origin.connection.databaseName()) !=
          importing::databaseIdentity(originName)) {
    ws.report.messageBox(
        "Vérification impossible\r\nConnectez la base d'origine de cette "
        "importation :\r\n" +
        originName);
    return;
  }

  Hourglass hourglass(ws.report);
  BusyLock busy(ws.report);
  StopOffer stop(ws.report);
  importing::RunProgress progress(ws.report);
  ws.report.statusLine("Vérification en cours...");
  ws.report.processPendingMessages();
  importing::Verification result;
  try {
    // Fresh snapshots on both sides, released at the end.
    ws.origin.gridQuery.close();
    side.gridQuery.close();
    ws.origin.connection.commit();
    side.connection.commit();
    result = importing::verifyRun(ws.report, progress, ws.origin.connection,
                                  side.connection, record, kDifferencesShown);
    stopIfRequested(ws.report);
    stop.release();
    ws.origin.connection.commit();
    side.connection.commit();
  } catch (const std::exception& error) {
    const bool stopped = endedByStop(ws.report, error);
    stop.release();
    progress.hide();
    // It only read: its snapshots go, whatever the stop cut.
    if (stopped) {
      for (database::Connection* connection :
           {&ws.origin.connection, &side.connection}) {
        try {
          connection->rollback();
        } catch (...) {
        }
      }
    }
    ws.report.statusLine(stopped ? "Vérification arrêtée."
                                 : "Vérification interrompue.");
    busy.release();
    hourglass.release();
    if (!stopped)
      ws.report.errorReport(sideFailureText(error,
                                            ws.origin.connection.databaseName(),
                                            side.connection.databaseName()));
    return;
  }
  progress.complete();
  std::vector<std::string> lines;
  if (result.differences == 0) {
    lines.push_back(
        "Importation vérifiée : " + std::to_string(result.identical) +
        " éléments identiques à l'origine.");
    ws.report.statusLine("Importation vérifiée.");
    for (const auto& [table, rows] : result.identicalPerTable)
      lines.push_back(importing::tableLabel(table) + " : " +
                      std::to_string(rows) +
                      (rows == 1 ? " identique" : " identiques"));
  } else {
    lines.push_back("Différences : " + std::to_string(result.differences));
    lines.insert(lines.end(), result.first.begin(), result.first.end());
    ws.report.statusLine("Différences trouvées.");
  }
  // What a run that merged linked to rather than copied.
  if (!result.merged.empty()) {
    lines.push_back("Reliés à ce que le dossier contenait déjà :");
    for (const auto& [table, rows] : result.merged)
      lines.push_back("  " + importing::tableLabel(table) + " : " +
                      std::to_string(rows));
  }
  if (result.fills > 0)
    lines.push_back("Valeurs complétées par l'importation : " +
                    std::to_string(result.fills));
  busy.release();
  hourglass.release();
  ws.report.processPendingMessages();
  progress.hide();
  ws.report.showReport("Vérification de l'importation", lines);
}

void showRunReport(Workspace& ws) {
  const std::optional<ChosenRun> run = chooseRun(
      ws, "Rapport d'une importation", "Aucune importation dans ce dossier.");
  if (!run) return;
  // Only the record the database confirms says which report is the run's.
  const std::optional<std::vector<std::string>> lines =
      run->recorded ? importing::readKeptReport(run->recorded->record().file)
                    : std::nullopt;
  if (!lines) {
    ws.report.messageBox(
        "Rapport indisponible\r\nAucun rapport de cette importation n'est "
        "conservé sur cet ordinateur.");
    return;
  }
  ws.report.showReport("Rapport d'importation", *lines);
}

}  // namespace maintenance
