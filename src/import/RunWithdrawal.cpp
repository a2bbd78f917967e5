/*
 * Takes import runs back from the destination folder in up to two passes over the same survey.
 * When the user must confirm, the first pass counts the runs' rows and looks for rows of others
 * that refer to them, then the question is asked. The second pass surveys again and removes the
 * rows in the transaction that checked them, so the answer given to the user is never relied on
 * for the check. Referring rows found in either pass lead to the same refusal.
 */
#include "import/RunWithdrawal.h"

#include <exception>
#include <optional>
#include <string>

#include "browse/Browse.h"
#include "core/ErrorText.h"
#include "core/FolderEntry.h"
#include "core/HeldMeans.h"
#include "import/OffThread.h"
#include "import/RunRows.h"
#include "import/Stages.h"

namespace importing {
namespace {

constexpr const char* kCaption = "Retirer une importation";
// How many of the rows that refer to a run a refusal names.
constexpr std::size_t kNamedRows = 5;

std::string confirmationText(const std::vector<TableRows>& rows) {
  std::string text =
      "ATTENTION\r\nToutes les lignes ajoutées par cette importation\r\nvont "
      "être supprimées :";
  for (const TableRows& table : rows)
    text +=
        "\r\n" + std::string(table.table) + " : " + std::to_string(table.rows);
  return text;
}

// The count is the full total, while the names stop at kNamedRows: 7 referring rows give five
// names and then "...", 5 give five names and no dots.
std::string refusalText(const ReferringRows& found) {
  std::string text =
      "Retrait impossible\r\n" + std::to_string(found.count) +
      (found.count == 1 ? " ligne ajoutée ou modifiée depuis fait référence"
                        : " lignes ajoutées ou modifiées depuis font "
                          "référence") +
      "\r\naux lignes de cette importation :";
  for (const std::string& row : found.first) text += "\r\n" + row;
  if (found.count > static_cast<std::int64_t>(found.first.size()))
    text += "\r\n...";
  return text;
}

// What the runs wrote, table by table (when `counted`), and the rows of
// others that refer to it.
struct Survey {
  // Kept after the survey because the removal works through these same objects.
  std::vector<RunRows> runs;
  std::vector<TableRows> rows;
  ReferringRows referring;

  Survey(database::Connection& destination, int folder,
         const std::vector<int>& markerKeys, bool counted) {
    for (int key : markerKeys) {
      // The reference holds for this turn of the loop only: the next emplace_back may move the
      // vector's elements.
      RunRows& run = runs.emplace_back(destination, folder, key);
      if (counted) add(run.count());
      // The runs share one allowance of names: if the first gives 3, the second is asked for 2.
      // The subtraction is unsigned, so no call may return more names than it was asked for.
      const ReferringRows found =
          run.referringRows(kNamedRows - referring.first.size());
      referring.count += found.count;
      referring.first.insert(referring.first.end(), found.first.begin(),
                             found.first.end());
    }
  }

 private:
  // Sums by position, so count() must list the same tables in the same order for each run.
  void add(const std::vector<TableRows>& counts) {
    if (rows.empty()) {
      rows = counts;
      return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i)
      rows[i].rows += counts[i].rows;
  }
};

void refuse(ReportingMeans& report, const ReferringRows& found) {
  report.statusLine("Retrait impossible.");
  report.processPendingMessages();
  report.messageBox(refusalText(found));
}

}  // namespace

// Refusal, a declined question and a failure all return false. Confirmation::Given skips the
// question and the counting, not the check for referring rows.
bool withdrawRuns(Workspace& ws, const std::vector<int>& markerKeys,
                  Confirmation confirmation) {
  Side& side = ws.destination;
  database::Connection& destination = side.connection;
  const int folder = folderKeyValue(side.folderKey);

  if (confirmation == Confirmation::Ask) {
    // Counted on a fresh snapshot, so that what others committed since
    // counts too; refused before anything is asked.
    std::optional<Survey> survey;
    {
      Hourglass hourglass(ws.report);
      side.gridQuery.close();
      whileWindowWaits(ws.report, destination, [&] {
        destination.commit();
        survey.emplace(destination, folder, markerKeys, true);
        // Ends the reading transaction, so that none stays open while the user thinks about the
        // question.
        destination.commit();
      });
    }
    if (survey->referring.count > 0) {
      refuse(ws.report, survey->referring);
      return false;
    }
    if (ws.report.question(kCaption, confirmationText(survey->rows),
                           {"Retirer", "Annuler"}, 1, 1) != 0)
      return false;
  }

  Hourglass hourglass(ws.report);
  BusyLock busy(ws.report);
  ws.report.statusLine("Retrait en cours...");
  ws.report.processPendingMessages();
  std::optional<Survey> survey;
  bool withoutTags = false;
  try {
    side.gridQuery.close();
    whileWindowWaits(ws.report, destination, [&] {
      // A new snapshot again: rows written while the user was asked refer
      // to the runs too. Checked and removed in one transaction.
      destination.commit();
      survey.emplace(destination, folder, markerKeys, false);
      // Leaves only the lambda, with the transaction still open; the refusal below rolls it back.
      if (survey->referring.count > 0) return;
      for (RunRows& run : survey->runs) run.remove();
      // A missing tag refresh does not stop the withdrawal: the rows go and are committed, and the
      // user is told afterwards.
      withoutTags = !hasTagRefresh(destination);
      if (!withoutTags) runTagRefresh(destination);
      destination.commit();
    });
  } catch (const std::exception& error) {
    // A rollback that fails too must not hide the first error, which is the one reported.
    try {
      destination.rollback();
    } catch (...) {
    }
    ws.report.statusLine("Retrait interrompu.");
    busy.release();
    hourglass.release();
    ws.report.errorReport(reportedText(error));
    return false;
  }
  if (survey->referring.count > 0) {
    destination.rollback();
    busy.release();
    hourglass.release();
    refuse(ws.report, survey->referring);
    return false;
  }

  if (withoutTags) {
    // The hourglass is still held here, unlike in the refusals, so the ordinary cursor is put back
    // just for this message.
    DefaultCursor reading(ws.report);
    ws.report.messageBox(kTagRefreshMissing);
  }
  browse::ComboBoxDossierCibleChange(ws);
  ws.report.statusLine("Importation retirée.");
  busy.release();
  hourglass.release();
  ws.report.processPendingMessages();
  return true;
}

}  // namespace importing
