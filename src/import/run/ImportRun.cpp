#include "import/run/ImportRun.h"

#include <chrono>
#include <ctime>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "browse/Browse.h"
#include "core/ErrorText.h"
#include "core/FolderEntry.h"
#include "core/HeldMeans.h"
#include "core/OffThread.h"
#include "core/Stopping.h"
#include "database/Error.h"
#include "database/Text.h"
#include "import/copy/ImportReport.h"
#include "import/copy/KeyMapping.h"
#include "import/copy/MergeWrites.h"
#include "import/copy/RowCopy.h"
#include "import/copy/RunProgress.h"
#include "import/match/PeopleMatch.h"
#include "import/merge/MergePlanner.h"
#include "import/record/RunMarkers.h"
#include "import/run/PeopleThere.h"
#include "import/stages/OriginCounts.h"
#include "import/stages/Stages.h"
#include "import/takeback/RecordedRun.h"
#include "import/takeback/RunWithdrawal.h"

namespace importing {
namespace {

using Clock = std::chrono::steady_clock;

// What a guarded stage's message describes, and so passes over: a table, a
// column or a procedure absent on either side, or the stage's own data (a
// field its origin rows lack, a row the destination refuses). Anything else
// (a lost connection, a lock held elsewhere, a damaged file, a full disk)
// ends the run.
bool toleratedByGuard(const std::exception& error) {
  if (dynamic_cast<const database::UsageError*>(&error)) return true;
  if (dynamic_cast<const database::ConnectionLost*>(&error) ||
      dynamic_cast<const database::LockConflict*>(&error))
    return false;
  const auto* failure = dynamic_cast<const database::Error*>(&error);
  return failure && (failure->cause() == database::Cause::MissingStructure ||
                     failure->cause() == database::Cause::DataRejected);
}

// A stage whose failure shows its message and lets the run go on. A guarded
// stage starts right after a commit: going back to it leaves nothing of the
// stage, whichever side failed ("non transférée" means none of its rows). A
// failure the message does not describe ends the run.
template <typename Stage>
void guarded(RunContext& run, const char* message, Stage stage) {
  try {
    stage();
  } catch (const std::exception& error) {
    // The user's stop ends the run, whatever the stage met meanwhile.
    if (endedByStop(run.report, error) || !toleratedByGuard(error)) throw;
    // A failing destination statement rolled back already; an origin one
    // left the stage's rows pending.
    run.destination.rollback();
    run.summary.rolledBack();
    run.mapping.rolledBack();
    run.record.rolledBack();
    run.summary.stageFailed(message, error.what());
    DefaultCursor reading(run.report);
    run.report.messageBox(message);
  }
}

// Rows written into a file the destination's path no longer names would be
// lost when it closes: the run stops before its first write and before each
// commit.
void requireSameDestinationFile(const database::Connection& destination) {
  switch (destination.attachedFile()) {
    case database::AttachedFile::Deleted:
      throw std::runtime_error(
          "Erreur BASE : Le fichier de la base de destination a été supprimé "
          "depuis sa connexion.\r\nCe qui y serait importé serait perdu : "
          "reconnectez la base de destination.");
    case database::AttachedFile::Replaced:
      throw std::runtime_error(
          "Erreur BASE : Le fichier de la base de destination a été remplacé "
          "par un autre depuis sa connexion.\r\nCe qui y serait importé "
          "serait perdu : reconnectez la base de destination.");
    case database::AttachedFile::Same:
    case database::AttachedFile::Unknown:
      break;
  }
}

void emptyMappingTable(RunContext& run) {
  run.writer.clear();
  run.writer.add("DELETE FROM  TQ_CONSANG");
  // A whole run's mappings take a while to delete.
  whileWindowWaits(run.report, run.destination,
                   [&run] { run.writer.execute(); });
  run.writer.close();
}

// A commit writes every page the run changed since the last one: it holds
// the engine, not the window. The marker is held again at once: what the
// commit made visible cannot be taken back while the run goes on. A stop
// asked before it keeps nothing more; one asked while it runs lets it end,
// and the next step sees it.
void commitRetaining(RunContext& run) {
  stopIfRequested(run.report);
  requireSameDestinationFile(run.destination);
  // The record covers every row a commit keeps.
  run.record.makeDurable();
  whileWindowWaits(
      run.report, run.destination,
      [&run] { run.destination.commitRetaining(); }, {}, OnStop::Finish);
  run.summary.committed();
  run.mapping.committed();
  holdMarker(run.destination, run.markerKey);
}

// The width of T_IMPORT_GEDCOM.IG_PATH in characters, 0 when unknown.
int markerWidth(database::Connection& destination) {
  database::Query query(destination);
  query.add(
      "select coalesce(f.RDB$CHARACTER_LENGTH, f.RDB$FIELD_LENGTH) from "
      "RDB$RELATION_FIELDS r join RDB$FIELDS f on "
      "f.RDB$FIELD_NAME=r.RDB$FIELD_SOURCE where "
      "r.RDB$RELATION_NAME='T_IMPORT_GEDCOM' and r.RDB$FIELD_NAME='IG_PATH'");
  query.open();
  const int width =
      query.eof() || query.field(0).isNull() ? 0 : query.field(0).asInteger();
  query.close();
  return width;
}

// What a run keeps from its start to its report.
struct RunState {
  std::optional<ImportReport> summary;
  bool wrote = false;  // the marker is written: a report follows the run
  int markerKey = 0;   // its key, once written
  Clock::time_point started = Clock::now();
};

// The working objects of a run, in their order of creation, and what every
// stage receives. Leaving the run's scope releases them.
struct WorkingObjects {
  WorkingObjects(Workspace& ws, RunProgress& progress, RunState& state,
                 RunRecorder& record)
      : mapping(ws.destination.connection),
        reader(std::in_place, ws.origin.connection),
        writer(ws.destination.connection),
        keys{ws.origin.folder.key(), ws.destination.folder.key()},
        stages(importStages(keys)),
        copies(rowCopies(stages)),
        run(ws.report, ws.destination.connection, *reader, writer, mapping,
            state.summary.emplace(writtenTables(copies)), progress, record,
            keys) {
    reader->setKeepRows(false);  // one pass over possibly large results
  }

  KeyMapping mapping;
  std::optional<database::Query> reader;  // released before the last steps
  database::Query writer;
  FolderKeys keys;
  std::vector<Stage> stages;
  std::vector<StageDefinition> copies;  // what the counts read
  RunContext run;
};

// The bar's whole, then the rows of the folder the selections leave out,
// counted beside the copy through an attachment of their own: the rows a
// stage will read need not be known before it starts, and a count that
// fails only leaves the report without it.
class CountsBesideTheCopy {
 public:
  CountsBesideTheCopy(const std::string& origin, const WorkingObjects& objects,
                      RunProgress& progress)
      : counting_([stages = objects.copies, keys = objects.keys,
                   leftOut = leftOut_, total = progress.totalSink(),
                   origin](database::Connection& connection) {
          connection.setDatabaseName(origin);
          connection.connect();
          database::Query query(connection);
          try {
            *total = rowsToRead(query, stages);
          } catch (const std::exception&) {
            // The bar only lacks its whole.
          }
          *leftOut = rowsLeftOut(query, keys);
          query.close();
        }) {}

  // Puts the rows left out into the report: counted, or why they were not.
  void report(RunContext& run) {
    try {
      counting_.wait(run.report);
      for (const LeftOutCount& left : *leftOut_)
        if (left.failure.empty()) {
          run.summary.leftOut(left.table, left.reason, left.rows);
          run.summary.leftOutNamed(left.table, left.reason, left.named);
        } else
          run.summary.leftOutNotCounted(left.table, left.reason, left.failure);
    } catch (const std::exception& error) {
      run.summary.leftOutNotCounted(error.what());
    }
  }

 private:
  std::shared_ptr<std::vector<LeftOutCount>> leftOut_ =
      std::make_shared<std::vector<LeftOutCount>>();
  SideWork counting_;
};

// The marker says "unfinished" until the completion writes the marker's own
// text: a run cut off after its first commit stays recognisable.
void writeUnfinishedMarker(Workspace& ws, RunContext& run,
                           const std::string& markerPath, RunState& state) {
  database::Connection& destination = run.destination;
  std::string unfinished =
      unfinishedPrefix(ws.destination.folder.text()) + markerPath;
  if (const int width = markerWidth(destination);
      width > 0 && unfinished.size() > static_cast<std::size_t>(width))
    unfinished.resize(std::max<std::size_t>(width, markerPath.size()));

  requireSameDestinationFile(destination);
  run.markerKey = run.mapping.allocateKey("T_IMPORT_GEDCOM");
  run.record.setHeader({run.markerKey, unfinished, markerPath,
                        run.destinationFolder,
                        ws.origin.connection.databaseName(), run.originFolder,
                        static_cast<std::int64_t>(std::time(nullptr)),
                        folderName(ws.origin.connection, run.originFolder),
                        folderName(destination, run.destinationFolder)});
  run.writer.add(
      "insert into T_IMPORT_GEDCOM (IG_ID,IG_PATH) values(:IG_ID,:IG_PATH)");
  run.writer.param("IG_ID").setInteger(run.markerKey);
  run.writer.param("IG_PATH").setText(unfinished);
  run.writer.execute();
  state.wrote = true;
  state.markerKey = run.markerKey;
}

// The run has reached its end: its marker now reads as the marker text
// itself, committed with the completion.
void markFinished(RunContext& run, const std::string& markerPath) {
  run.writer.clear();
  run.writer.add(
      "update T_IMPORT_GEDCOM set IG_PATH=:IG_PATH where IG_ID=:IG_ID");
  run.writer.param("IG_ID").setInteger(run.markerKey);
  run.writer.param("IG_PATH").setText(markerPath);
  run.writer.execute();
  run.writer.close();
}

// One stage as the table describes it: its copies and its own work, guarded
// or not, then its commit point.
void runStage(RunContext& run, const Stage& stage) {
  const auto body = [&run, &stage] {
    for (const StageDefinition& copy : stage.copies) copyRows(run, copy);
    // The rows present before the run, once every row they may now refer
    // to is written.
    for (const std::string_view table : writtenTables(stage.copies))
      fillPresentRows(run, table);
    if (stage.work) stage.work(run);
  };
  if (stage.failureMessage)
    guarded(run, stage.failureMessage, body);
  else
    body();
  if (stage.commitAfter) commitRetaining(run);
}

// From the working objects to the tag refresh. Any error that escapes ends
// the run. The user may stop it until the copy is whole: `stop` is released
// before the commit that makes it so.
void runStages(Workspace& ws, const std::string& markerPath,
               RunProgress& progress, RunState& state, RunRecorder& record,
               const MergePlan* merge, StopOffer& stop) {
  WorkingObjects objects(ws, progress, state, record);
  RunContext& run = objects.run;
  progress.start();
  CountsBesideTheCopy counts(ws.origin.connection.databaseName(), objects,
                             progress);

  writeUnfinishedMarker(ws, run, markerPath, state);
  // Whatever an interrupted run left there, this run starts empty.
  emptyMappingTable(run);
  // An import that merges: every reference to a row the destination holds
  // already goes to that row.
  run.merge = merge;
  mapPresentRows(run);
  bool atCommit = false;
  for (const Stage& stage : objects.stages) {
    stopIfRequested(run.report);
    if (stage.closesCopy) {
      stop.release();
      objects.reader.reset();  // what follows uses the writer only
      emptyMappingTable(run);
      // The copy is whole: from this commit on its marker says so,
      // whatever the tag refresh meets.
      markFinished(run, markerPath);
      run.record.markerFinishes();
      commitRetaining(run);
      atCommit = true;
    }
    // Going back to the last commit must leave nothing but the stage.
    if (stage.failureMessage && !atCommit)
      throw std::logic_error("a guarded stage that does not follow a commit");
    runStage(run, stage);
    atCommit = stage.commitAfter;
  }
  counts.report(run);
}

// The run's marker text, or nothing (after telling the user) when the
// origin's path holds a character the destination cannot store, or is
// longer than its column.
std::optional<std::string> markerText(Workspace& ws) {
  const std::string& path = ws.origin.connection.databaseName();
  std::string text;
  try {
    text = database::toLatin1(path) + " dossier " + ws.origin.folder.text() +
           " dans dossier " + ws.destination.folder.text();
  } catch (const database::EncodingError& error) {
    ws.report.messageBox(
        "Importation interdite\r\nLe chemin de la base d'origine\r\n" + path +
        "\r\nne peut pas être enregistré dans la base de destination.\r\n" +
        error.what());
    return std::nullopt;
  }
  const int width = markerWidth(ws.destination.connection);
  if (width > 0 && text.size() > static_cast<std::size_t>(width)) {
    ws.report.messageBox(
        "Importation interdite\r\nLe chemin de la base d'origine\r\n" + path +
        "\r\nest trop long pour être enregistré dans la base de destination "
        "(" +
        std::to_string(width) +
        " caractères au plus avec les numéros des dossiers).");
    return std::nullopt;
  }
  return text;
}

// The record of the run's rows, or nothing (after telling the user) when
// it cannot be made: a run that could not be taken back exactly is not
// started.
std::unique_ptr<RunRecorder> startRecord(Workspace& ws) {
  try {
    return std::make_unique<RunRecorder>(recordFolder(ws.dataFolder));
  } catch (const RecordError& error) {
    ws.report.messageBox(std::string("Importation interdite\r\n") +
                         error.what());
    return nullptr;
  }
}

// What the user chose before a run.
enum class Choice { Cancel, Copy, Merge };

// The merge question's sentence: how many people of the origin folder the
// destination folder probably holds already.
std::string peopleThereText(std::size_t sure) {
  return (sure == 1 ? std::string("1 personne de ce dossier est sans doute "
                                  "déjà dans le dossier de destination.")
                    : std::to_string(sure) +
                          " personnes de ce dossier sont sans doute déjà "
                          "dans le dossier de destination.") +
         "\r\n« Fusionner » les relie à celles-ci au lieu de les copier.";
}

// Asks before a run that would mix with an unfinished one or repeat a
// finished one, and, when `sure` people of the folder are probably there
// already, whether to merge them: one question where the folder was
// imported before, asked first otherwise. "Retirer" takes the unfinished
// runs back first (`withdrew`). Nothing else is written. An import that
// merges by choice (`merging`) is not asked about duplicates.
Choice userGoesOn(Workspace& ws, std::size_t sure, bool merging,
                  bool& withdrew) {
  withdrew = false;
  const PriorRuns prior = priorRuns(ws);
  Choice choice = merging ? Choice::Merge : Choice::Copy;
  if (sure > 0 && !merging && !prior.alreadyImported) {
    enum { Merge, Copy, Cancel };
    const int answer = ws.report.question(
        kPeopleThereCaption, peopleThereText(sure),
        {"Fusionner", "Poursuivre", "Annuler"}, Merge, Cancel);
    if (answer != Merge && answer != Copy) return Choice::Cancel;
    choice = answer == Merge ? Choice::Merge : Choice::Copy;
  }
  if (!prior.unfinished.empty()) {
    enum { Proceed, Withdraw, Cancel };
    const int answer = ws.report.question(
        kUnfinishedCaption,
        kUnfinishedQuestion + takeBackSummary(ws, prior.unfinished),
        {"Poursuivre", "Retirer", "Annuler"}, Cancel, Cancel);
    if (answer != Proceed && answer != Withdraw) return Choice::Cancel;
    if (answer == Withdraw) {
      if (!withdrawRuns(ws, prior.unfinished, Confirmation::Given))
        return Choice::Cancel;
      withdrew = true;
    }
  }
  if (prior.alreadyImported && !merging) {
    if (sure == 0)
      return ws.report.confirm(kAlreadyImportedCaption,
                               kAlreadyImportedQuestion,
                               ReportingMeans::Default::Cancel)
                 ? choice
                 : Choice::Cancel;
    enum { Merge, Copy, Cancel };
    const int answer = ws.report.question(
        kAlreadyImportedCaption,
        std::string(kAlreadyImportedQuestion) + "\r\n" + peopleThereText(sure),
        {"Fusionner", "Poursuivre", "Annuler"}, Merge, Cancel);
    if (answer != Merge && answer != Copy) return Choice::Cancel;
    choice = answer == Merge ? Choice::Merge : Choice::Copy;
  }
  return choice;
}

// Completion: the origin's transaction ended, its grid cleared, the
// destination's grid refreshed, then the run's last commit.
void complete(Workspace& ws, RunState& state, RunRecorder& record) {
  ws.origin.gridQuery.close();
  whileWindowWaits(ws.report, ws.origin.connection,
                   [&ws] { ws.origin.connection.commit(); });
  ws.origin.view.setCounterLabel("Individus à importer: 0");
  ws.origin.view.clearGrid();
  browse::selectDestinationFolder(ws);
  requireSameDestinationFile(ws.destination.connection);
  whileWindowWaits(ws.report, ws.destination.connection,
                   [&ws] { ws.destination.connection.commitRetaining(); });
  if (state.summary) state.summary->committed();
  // Every commit of the run is durable: its record says it is whole. Should
  // the disk refuse that last chunk, the record still names every committed
  // row (and says so): the run itself is over either way.
  try {
    record.close();
  } catch (const RecordError&) {
  }
}

// What the user reads of a failure that ended the run: told by the side it
// came from, so that a damaged origin is said to be one, whatever the
// engine's code, since the destination is not what needs repair.
std::string endingText(Workspace& ws, const std::exception& error) {
  return sideFailureText(error, ws.origin.connection.databaseName(),
                         ws.destination.connection.databaseName());
}

}  // namespace

std::optional<std::string> importAllowed(Workspace& ws) {
  if (!ws.origin.connection.isConnected() ||
      !ws.destination.connection.isConnected()) {
    ws.report.messageBox(
        "Opération interdite\r\nDossier d'origine ou de destination non "
        "défini");
    return std::nullopt;
  }
  if (ws.origin.connection.databaseName() ==
          ws.destination.connection.databaseName() &&
      ws.origin.folder.text() == ws.destination.folder.text()) {
    ws.report.messageBox(
        "Importation interdite\r\nDossiers d'origine et de destination "
        "identiques");
    return std::nullopt;
  }
  // Both folders chosen, or nothing is asked or written.
  ws.origin.folder.key();
  ws.destination.folder.key();
  return markerText(ws);
}

PriorRuns priorRuns(Workspace& ws) {
  database::Connection& destination = ws.destination.connection;
  const int folder = ws.destination.folder.key();
  // A fresh snapshot: what others committed since counts.
  destination.commit();
  // Taking the unfinished runs back leaves the finished ones as they are:
  // one reading of the markers serves both questions.
  const std::vector<RunMarker> runs = runsInFolder(destination, folder);
  PriorRuns prior;
  // Unfinished runs, whatever their origin, whose rows the folder holds.
  for (const RunMarker& run : runs)
    if (!run.finished && run.holdsRows) prior.unfinished.push_back(run);
  // A finished run of the same origin folder, reached by whatever spelling
  // of its path, whose rows the folder still holds.
  const std::string origin =
      databaseIdentity(ws.origin.connection.databaseName());
  const int originFolder = ws.origin.folder.key();
  for (const RunMarker& run : runs)
    if (run.finished && run.holdsRows &&
        folderKeyValue(run.originFolder) == originFolder &&
        databaseIdentity(run.originDatabase) == origin)
      prior.alreadyImported = true;
  return prior;
}

namespace {

// After the user stopped a run: what it committed before the stop is in
// the folder, and may be taken back at once, through the take-back's own
// question. Nothing is asked when it committed nothing.
void offerTakeBack(Workspace& ws, int markerKey) {
  if (markerKey == 0 || !ws.destination.connection.isConnected()) return;
  std::optional<RunMarker> run;
  try {
    for (const RunMarker& marker :
         runsInFolder(ws.destination.connection, ws.destination.folder.key()))
      if (marker.key == markerKey) run = marker;
  } catch (const std::exception&) {
    // The folder cannot be read now: "Retirer une importation" can later.
    return;
  }
  if (!run || !run->holdsRows) return;
  enum { Withdraw, Keep };
  if (ws.report.question(kStoppedCaption, kStoppedQuestion,
                         {"Retirer", "Garder"}, Keep, Keep) != Withdraw)
    return;
  withdrawRuns(ws, {*run}, Confirmation::Ask);
}

// The run itself, once everything is asked: `merge` for an import that
// merges.
void runImport(Workspace& ws, const std::string& markerPath,
               const MergePlan* merge) {
  const std::unique_ptr<RunRecorder> record = startRecord(ws);
  if (!record) return;

  Hourglass hourglass(ws.report);
  BusyLock busy(ws.report);
  StopOffer stop(ws.report);
  RunProgress progress(ws.report);
  RunState state;
  try {
    ws.report.statusLine("Importation en cours....");
    ws.report.processPendingMessages();
    ws.destination.gridQuery.close();
    runStages(ws, markerPath, progress, state, *record, merge, stop);
    complete(ws, state, *record);
    // The refresh of the destination's grid ended with the default cursor.
    hourglass.release();
  } catch (const std::exception& error) {
    const bool stopped = endedByStop(ws.report, error);
    stop.release();
    // The destination goes back to its last commit, so no half-written run
    // can be made durable by a later commit of another command.
    try {
      ws.destination.connection.rollback();
    } catch (...) {
    }
    if (state.summary) state.summary->rolledBack();
    progress.hide();
    // What the run committed before it stopped is in the folder: the grid
    // and its counter show it, when the destination can still be read.
    if (ws.destination.connection.isConnected()) {
      try {
        browse::selectDestinationFolder(ws);
      } catch (const std::exception&) {
        // The failure that ended the run is the one to tell.
      }
    }
    hourglass.release();
    busy.release();
    ws.report.statusLine("Importation interrompue.");
    // The user's stop is no failure: no error box, the report says who
    // stopped the run, and what it committed may go at once.
    const std::string text =
        stopped ? std::string(kStoppedByUser) : endingText(ws, error);
    if (!stopped) ws.report.errorReport(text);
    if (state.wrote) {
      std::vector<std::string> lines =
          state.summary->lines(stopped ? std::string("Importation interrompue.")
                                       : "Importation interrompue : " + text,
                               Clock::now() - state.started);
      if (stopped) lines.insert(lines.begin(), text);
      record->keepReport(lines);
      ws.report.showReport("Rapport d'importation", lines);
    }
    if (stopped) offerTakeBack(ws, state.markerKey);
    return;
  }
  progress.complete();
  ws.report.statusLine("Importation terminée.");
  busy.release();
  ws.report.processPendingMessages();
  progress.hide();
  const std::vector<std::string> lines = state.summary->lines(
      "Importation terminée.", Clock::now() - state.started);
  record->keepReport(lines);
  ws.report.showReport("Rapport d'importation", lines);
}

// The marker text of an import that merges, or nothing (after telling the
// user) when its column cannot hold it.
std::optional<std::string> mergedMarkerText(Workspace& ws,
                                            const std::string& text) {
  const std::string folder = " dans dossier " + ws.destination.folder.text();
  std::string merged = text;
  merged.insert(merged.size() - folder.size(), mergedMark());
  const int width = markerWidth(ws.destination.connection);
  if (width > 0 && merged.size() > static_cast<std::size_t>(width)) {
    ws.report.messageBox(
        "Importation interdite\r\nLe chemin de la base d'origine\r\n" +
        ws.origin.connection.databaseName() +
        "\r\nest trop long pour être enregistré dans la base de destination "
        "(" +
        std::to_string(width) +
        " caractères au plus avec les numéros des dossiers).");
    return std::nullopt;
  }
  return merged;
}

// From the checks to the run: the people already there found, the user's
// choices, the review and the plan of a merge.
void importWithChoice(Workspace& ws, bool merging) {
  const std::optional<std::string> markerPath = importAllowed(ws);
  if (!markerPath) return;
  PeopleThere there = merging ? findPeopleThere(ws) : peopleThereIfReadable(ws);
  bool withdrew = false;
  const Choice choice = userGoesOn(ws, there.sure(), merging, withdrew);
  if (choice == Choice::Cancel) return;
  if (choice == Choice::Copy) {
    runImport(ws, *markerPath, nullptr);
    return;
  }
  // A run taken back took its people with it.
  if (withdrew) there = findPeopleThere(ws);
  const auto people = reviewPeople(ws, there);
  if (!people) return;
  const std::optional<std::string> mergedPath =
      mergedMarkerText(ws, *markerPath);
  if (!mergedPath) return;
  MergePlan plan;
  {
    Hourglass hourglass(ws.report);
    ws.report.statusLine("Recherche de ce qui est déjà présent...");
    ws.report.processPendingMessages();
    plan = planMerge(ws.origin.connection, ws.destination.connection,
                     {ws.origin.folder.key(), ws.destination.folder.key()},
                     *people, readingBothSides(ws));
  }
  runImport(ws, *mergedPath, &plan);
}

}  // namespace

void importFolder(Workspace& ws) { importWithChoice(ws, false); }

void importFolderMerging(Workspace& ws) { importWithChoice(ws, true); }

}  // namespace importing
