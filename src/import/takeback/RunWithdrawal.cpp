#include "import/takeback/RunWithdrawal.h"

#include <atomic>
#include <exception>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "browse/Browse.h"
#include "core/ErrorText.h"
#include "core/FolderEntry.h"
#include "core/HeldMeans.h"
#include "core/OffThread.h"
#include "core/Stopping.h"
#include "database/Lookups.h"
#include "database/Query.h"
#include "import/copy/RunProgress.h"
#include "import/record/RunRecord.h"
#include "import/stages/Stages.h"
#include "import/takeback/RecordedRun.h"
#include "import/takeback/RunRows.h"

namespace importing {
namespace {

constexpr const char* kCaption = "Retirer une importation";
// How many of the rows that stand in the way a refusal names, per case.
constexpr std::size_t kNamedRows = 5;

std::string perTable(const std::vector<TableRows>& rows) {
  std::string text;
  for (const TableRows& table : rows)
    text +=
        "\r\n" + tableLabel(table.table) + " : " + std::to_string(table.rows);
  return text;
}

// "individus", "individus et médias", "individus, médias et sources".
std::string nouns(const std::set<RowKind>& kinds) {
  std::string text;
  std::size_t i = 0;
  for (const RowKind kind : kinds) {
    if (i > 0) text += i + 1 == kinds.size() ? " et " : ", ";
    text += kindTable(kind).noun;
    ++i;
  }
  return text;
}

void listRows(std::string& text, const std::vector<std::string>& rows,
              std::int64_t count) {
  for (const std::string& row : rows) text += "\r\n" + row;
  if (count > static_cast<std::int64_t>(rows.size())) text += "\r\n...";
}

// One case of a refusal: how many rows, what they are, the first of them.
void section(std::string& text, std::int64_t count, const char* one,
             const char* many, const std::string& what,
             const std::vector<std::string>& rows) {
  text += "\r\n" + std::to_string(count) + (count == 1 ? one : many) + what;
  listRows(text, rows, count);
}

// Why a run is taken back by its shape rather than by its record.
enum class WithoutRecord {
  None,        // no record of this computer that the database confirms
  Incomplete,  // its record is cut or damaged
};

// Runs to take back together (the unfinished runs of a folder, or one run
// the user chose): each by its record when this computer has one that the
// database confirms, by its shape otherwise.
class TakeBack {
 public:
  TakeBack(database::Connection& destination, int folder,
           const std::vector<RunMarker>& runs, const std::string& records)
      : destination_(destination), runs_(runs) {
    folder_ = scanRecordFolder(records);
    for (const RunMarker& run : runs) {
      std::optional<RecordedRun> recorded =
          confirmedRecord(destination, folder, run, folder_, kNamedRows);
      if (recorded && recorded->coverage() != Coverage::Incomplete) {
        recorded_.push_back(std::move(*recorded));
        continue;
      }
      if (recorded) {
        incomplete_.push_back(coveredByRecord(recorded->record()));
        why_ = WithoutRecord::Incomplete;
      }
      // What a run that merged hung on the folder's people, and the values
      // it filled there, only its record names.
      if (run.merged) mergedWithoutRecord_ = true;
      shaped_.emplace_back(destination, folder, run.key);
    }
    database::Query query(destination);
    present_ = database::tableNames(query);
  }

  // Reads the database as it now is; `counted`: with the rows per table.
  // A run that changed since it was listed (it completed, or was taken
  // back elsewhere) is not the run the user chose; nor is one whose record
  // the database no longer confirms.
  void survey(bool counted) {
    const auto changed = [] {
      throw std::runtime_error(
          "Erreur BASE : L'importation choisie a changé depuis qu'elle a été "
          "listée (terminée, ou retirée ailleurs).\r\nRecommencez le "
          "retrait.");
    };
    for (const RunMarker& run : runs_) {
      database::Query query(destination_);
      query.setText("select IG_PATH from T_IMPORT_GEDCOM where IG_ID=" +
                    std::to_string(run.key));
      query.open();
      const bool same = !query.eof() && query.field(0).asText() == run.text;
      query.close();
      if (!same) changed();
    }
    rows_.clear();
    obstacles_ = {};
    referring_ = {};
    fillsToUndo_ = fillsChanged_ = 0;
    for (RecordedRun& run : recorded_) {
      run.survey(kNamedRows);
      if (!run.isThisDatabases()) changed();
      add(run.rows());
      obstacles_.add(run.obstacles(), kNamedRows);
      fillsToUndo_ += run.fillsToUndo();
      fillsChanged_ += run.fillsChangedSince();
    }
    for (RunRows& run : shaped_) {
      if (counted) add(run.count());
      const ReferringRows found =
          run.referringRows(kNamedRows - referring_.first.size());
      referring_.count += found.count;
      referring_.first.insert(referring_.first.end(), found.first.begin(),
                              found.first.end());
      stepDone();
    }
  }

  bool refused() const {
    return obstacles_.any() || referring_.count > 0 || mergedWithoutRecord_;
  }
  bool withoutRecord() const { return !shaped_.empty(); }
  const std::vector<TableRows>& rows() const { return rows_; }

  std::string refusal() const {
    std::string text = "Retrait impossible";
    if (mergedWithoutRecord_)
      text +=
          "\r\nCette importation a relié des personnes à celles du "
          "dossier : sans son relevé, ce qu'elle leur a ajouté et les "
          "valeurs qu'elle a complétées ne peuvent pas être retirés "
          "exactement." +
          withoutRecordText();
    const Obstacles& o = obstacles_;
    if (o.dependent > 0)
      section(text, o.dependent,
              " ligne ajoutée ou modifiée depuis l'importation dépend de ses ",
              " lignes ajoutées ou modifiées depuis l'importation dépendent "
              "de ses ",
              nouns(o.dependedOn) + " :", o.firstDependent);
    if (o.moved > 0)
      section(text, o.moved,
              " ligne de cette importation a été rattachée depuis à des ",
              " lignes de cette importation ont été rattachées depuis à des ",
              nouns(o.movedOnto) + " qu'elle n'a pas importés :", o.firstMoved);
    if (referring_.count > 0) {
      text += "\r\n" + std::to_string(referring_.count) +
              (referring_.count == 1
                   ? " ligne ajoutée ou modifiée depuis fait référence"
                   : " lignes ajoutées ou modifiées depuis font référence") +
              "\r\naux lignes de cette importation :";
      listRows(text, referring_.first, referring_.count);
    }
    return text;
  }

  // Why the runs taken by their shape are, on the lines of a warning.
  std::string withoutRecordText() const {
    std::string text;
    if (why_ == WithoutRecord::Incomplete)
      for (const std::string& covered : incomplete_)
        text +=
            "\r\nLe relevé de cette importation sur cet ordinateur est "
            "incomplet : " +
            covered + ".";
    else
      text += std::string("\r\n") + kWithoutRecord;
    if (!folder_.unreadable.empty())
      text += "\r\n" + unreadableRecords(folder_);
    return text;
  }

  std::string confirmation() const {
    if (withoutRecord())
      return "ATTENTION" + withoutRecordText() +
             "\r\nLes individus et médias de cette importation vont être "
             "supprimés avec tout ce qui s'y rattache, y compris ce qui a "
             "été ajouté depuis :" +
             perTable(rows_);
    return "ATTENTION\r\nTout ce que cette importation a ajouté"
           "\r\nva être supprimé :" +
           perTable(rows_) + fillsText();
  }

  // The values a run that merged filled in rows it did not write.
  std::string fillsText() const {
    std::string text;
    if (fillsToUndo_ > 0)
      text +=
          "\r\nValeurs complétées dans ce que le dossier contenait déjà, "
          "remises à vide : " +
          std::to_string(fillsToUndo_);
    if (fillsChanged_ > 0)
      text +=
          "\r\nValeurs complétées modifiées depuis, laissées telles "
          "quelles : " +
          std::to_string(fillsChanged_);
    return text;
  }

  // What the removal's transaction holds off other writers from.
  std::vector<std::string> tablesWritten() const {
    std::vector<std::string> tables;
    for (const char* table : {"T_IMPORT_GEDCOM", "TQ_CONSANG"})
      if (present_.count(table)) tables.emplace_back(table);
    for (const std::string_view table : writtenTables(rowCopies(FolderKeys{})))
      if (present_.count(table)) tables.emplace_back(table);
    return tables;
  }

  void remove() {
    for (RecordedRun& run : recorded_) run.remove();
    for (RunRows& run : shaped_) {
      run.remove();
      stepDone();
    }
  }

  // The steps of a survey and a removal, for a progress bar: a table each
  // for a run taken back by its record, a whole survey and a whole removal
  // for one taken back by its shape. Counted in `steps` from now on.
  std::int64_t stepCount() const {
    std::int64_t count = 2 * static_cast<std::int64_t>(shaped_.size());
    for (const RecordedRun& run : recorded_) count += run.stepCount();
    return count;
  }
  void countSteps(std::atomic<std::int64_t>& steps) {
    steps_ = &steps;
    for (RecordedRun& run : recorded_) run.countSteps(steps);
  }

 private:
  void stepDone() {
    if (steps_) ++*steps_;
  }

  // Adds a run's rows per table to those of the others, in stage order.
  void add(const std::vector<TableRows>& counts) {
    for (const TableRows& count : counts) {
      bool found = false;
      for (TableRows& row : rows_)
        if (row.table == count.table) {
          row.rows += count.rows;
          found = true;
        }
      if (!found) rows_.push_back(count);
    }
  }

  database::Connection& destination_;
  std::vector<RunMarker> runs_;
  RecordFolder folder_;
  std::vector<RecordedRun> recorded_;
  std::vector<RunRows> shaped_;
  WithoutRecord why_ = WithoutRecord::None;
  bool mergedWithoutRecord_ = false;
  std::int64_t fillsToUndo_ = 0, fillsChanged_ = 0;
  std::vector<std::string> incomplete_;  // what each incomplete record names
  std::set<std::string, std::less<>> present_;
  std::vector<TableRows> rows_;
  Obstacles obstacles_;
  ReferringRows referring_;
  std::atomic<std::int64_t>* steps_ = nullptr;
};

void refuse(ReportingMeans& report, const TakeBack& takeBack) {
  report.statusLine("Retrait impossible.");
  report.processPendingMessages();
  report.messageBox(takeBack.refusal());
}

}  // namespace

std::string takeBackSummary(Workspace& ws, const std::vector<RunMarker>& runs) {
  database::Connection& destination = ws.destination.connection;
  const int folder = ws.destination.folder.key();
  std::optional<TakeBack> takeBack;
  {
    Hourglass hourglass(ws.report);
    whileWindowWaits(ws.report, destination, [&] {
      takeBack.emplace(destination, folder, runs, recordFolder(ws.dataFolder));
      takeBack->survey(true);
      destination.commit();
    });
  }
  if (takeBack->withoutRecord())
    return takeBack->withoutRecordText() +
           "\r\nRetirer supprimera ses individus et médias avec tout ce "
           "qui s'y rattache, y compris ce qui a été ajouté depuis :" +
           perTable(takeBack->rows());
  return "\r\nRetirer supprimera ce qu'elle a écrit :" +
         perTable(takeBack->rows()) + takeBack->fillsText();
}

bool withdrawRuns(Workspace& ws, const std::vector<RunMarker>& runs,
                  Confirmation confirmation) {
  Side& side = ws.destination;
  database::Connection& destination = side.connection;
  const int folder = side.folder.key();
  const std::string records = recordFolder(ws.dataFolder);
  std::optional<TakeBack> takeBack;

  if (confirmation == Confirmation::Ask) {
    // Counted on a fresh snapshot, so that what others committed since
    // counts too; refused before anything is asked.
    {
      Hourglass hourglass(ws.report);
      side.gridQuery.close();
      whileWindowWaits(ws.report, destination, [&] {
        destination.commit();
        takeBack.emplace(destination, folder, runs, records);
        takeBack->survey(true);
        destination.commit();
      });
    }
    if (takeBack->refused()) {
      refuse(ws.report, *takeBack);
      return false;
    }
    if (ws.report.question(kCaption, takeBack->confirmation(),
                           {"Retirer", "Annuler"}, 1, 1) != 0)
      return false;
  }

  Hourglass hourglass(ws.report);
  BusyLock busy(ws.report);
  // Until the commit that makes the take-back whole.
  StopOffer stop(ws.report);
  RunProgress progress(ws.report);
  ws.report.statusLine("Retrait en cours...");
  ws.report.processPendingMessages();
  progress.start();
  // The steps of the survey and the removal, then the tag refresh.
  std::atomic<std::int64_t> steps{0};
  const auto total = progress.totalSink();
  bool withoutTags = false;
  try {
    side.gridQuery.close();
    whileWindowWaits(
        ws.report, destination,
        [&] {
          if (!takeBack) takeBack.emplace(destination, folder, runs, records);
          *total = takeBack->stepCount() + 1;
          takeBack->countSteps(steps);
          // A new snapshot again: rows written while the user was asked
          // count too. Checked and removed in one transaction, which other
          // writers of these tables wait for, so that none can hang a row
          // on what goes.
          destination.commit();
          destination.reserveTables(takeBack->tablesWritten());
          takeBack->survey(false);
          if (takeBack->refused()) return;
          takeBack->remove();
          withoutTags = !hasTagRefresh(destination);
          if (!withoutTags) runTagRefresh(destination);
          ++steps;
        },
        [&] { progress.reached(steps); });
    if (!takeBack->refused()) {
      // The commit makes the take-back whole: a stop asked before it keeps
      // nothing; none can cut it.
      stopIfRequested(ws.report);
      stop.release();
      whileWindowWaits(
          ws.report, destination, [&] { destination.commit(); }, {},
          OnStop::Finish);
      progress.complete();
    }
  } catch (const std::exception& error) {
    const bool stopped = endedByStop(ws.report, error);
    stop.release();
    try {
      destination.rollback();
    } catch (...) {
    }
    progress.hide();
    ws.report.statusLine(stopped ? "Retrait arrêté." : "Retrait interrompu.");
    busy.release();
    hourglass.release();
    if (!stopped)
      ws.report.errorReport(
          sideFailureText(error, {}, destination.databaseName()));
    return false;
  }
  stop.release();
  progress.hide();
  if (takeBack->refused()) {
    destination.rollback();
    busy.release();
    hourglass.release();
    refuse(ws.report, *takeBack);
    return false;
  }

  if (withoutTags) {
    DefaultCursor reading(ws.report);
    ws.report.messageBox(kTagRefreshMissing);
  }
  browse::selectDestinationFolder(ws);
  ws.report.statusLine("Importation retirée.");
  busy.release();
  hourglass.release();
  ws.report.processPendingMessages();
  return true;
}

}  // namespace importing
