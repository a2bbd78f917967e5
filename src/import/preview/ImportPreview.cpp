#include "import/preview/ImportPreview.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "core/ErrorText.h"
#include "core/FolderEntry.h"
#include "core/HeldMeans.h"
#include "core/OffThread.h"
#include "core/Stopping.h"
#include "database/Error.h"
#include "database/Lookups.h"
#include "database/Query.h"
#include "database/Text.h"
#include "import/copy/BlockStatement.h"
#include "import/copy/ImportReport.h"
#include "import/copy/RunProgress.h"
#include "import/merge/MergePlanner.h"
#include "import/preview/OriginSurveys.h"
#include "import/record/RunMarkers.h"
#include "import/run/ImportRun.h"
#include "import/run/PeopleThere.h"
#include "import/stages/OriginCounts.h"
#include "import/stages/Stages.h"
#include "import/takeback/RunWithdrawal.h"

namespace importing {
namespace {

constexpr const char* kCaption = "Aperçu de l'importation";
constexpr std::size_t kPeopleShown = 50;

// The steps the progress bar counts, by what each costs beside the plan of
// one row copy (one step each): the questions of earlier runs, the trial
// writes on the destination, the people already there, a merge's figures.
constexpr std::int64_t kQuestionsSteps = 1;
constexpr std::int64_t kDestinationSteps = 2;
constexpr std::int64_t kPeopleSteps = 5;
constexpr std::int64_t kMergeSteps = 3;

using Columns =
    std::map<std::string, std::set<std::string, std::less<>>, std::less<>>;

// The origin keys an import would map, by mapping kind: those made durable
// by a commit, and those since, which a failed guarded stage takes back.
class PlannedKeys {
 public:
  void add(MappingKind kind, std::int32_t key) {
    pending_[kind].push_back(key);
  }
  bool has(MappingKind kind, std::int64_t key) const {
    for (const auto* keys : {&committed_, &pending_}) {
      const auto found = keys->find(kind);
      if (found != keys->end() &&
          std::binary_search(found->second.begin(), found->second.end(), key))
        return true;
    }
    return false;
  }
  // Keys of a copy are looked up once the copy is over.
  void sort() {
    for (auto& [kind, keys] : pending_) std::sort(keys.begin(), keys.end());
  }
  void committed() {
    for (auto& [kind, keys] : pending_) {
      std::vector<std::int32_t>& kept = committed_[kind];
      kept.insert(kept.end(), keys.begin(), keys.end());
      std::sort(kept.begin(), kept.end());
    }
    pending_.clear();
  }
  void rolledBack() { pending_.clear(); }

 private:
  std::map<MappingKind, std::vector<std::int32_t>> committed_, pending_;
};

// What the plan looks at in each row a copy reads: the key a later filter
// or survey asks about, and the filters its selection leaves to the copy.
struct Reading {
  std::optional<MappingKind> keyKind;
  std::string_view keyColumn;
  std::vector<const Filter*> filters;

  bool needsRows() const { return keyKind || !filters.empty(); }
  // The key column first, then the filters' fields.
  std::vector<std::string_view> fields() const {
    std::vector<std::string_view> names;
    if (keyKind) names.push_back(keyColumn);
    for (const Filter* filter : filters) names.push_back(filter->field);
    return names;
  }
};

// A survey of the plan and what it found, once its table's first copy came.
struct SurveyState {
  OriginSurvey survey;
  std::vector<const StageDefinition*> copies = {};  // of its table, in order
  std::size_t nextCopy = 0;
  std::optional<SurveyResult> result = {};
  bool unusable = false;  // the origin lacks the table or a column it reads
};

// What the import would copy and leave out, stage by stage, found by reading
// the origin (and what the destination lacks) only: the copies a filter
// keeps are those whose keys an earlier copy would have mapped. A table the
// import chooses by the rows copied before it is read once, by its survey;
// the others by their copies' own selections.
class Plan {
 public:
  Plan(database::Query& origin, ImportReport& report, const Columns& columns,
       bool hasTagRefresh, const std::vector<Stage>& stages,
       const FolderKeys& keys)
      : origin_(origin),
        report_(report),
        columns_(columns),
        hasTagRefresh_(hasTagRefresh),
        folderKeys_(keys),
        copies_(rowCopies(stages)) {
    // Only the keys a filter or a survey looks at are kept; the others are
    // counted.
    for (const StageDefinition& copy : copies_)
      for (const Filter& filter : copy.filters)
        if (!filter.keptBySelect) looked_.insert(filter.kind);
    const auto present = database::tableNames(origin_);
    for (OriginSurvey& survey : originSurveys(keys)) {
      looked_.insert(survey.consults.begin(), survey.consults.end());
      SurveyState state{std::move(survey)};
      state.unusable = !present.count(state.survey.table);
      for (const StageDefinition& copy : copies_)
        if (copy.table == state.survey.table) state.copies.push_back(&copy);
      surveys_.push_back(std::move(state));
    }
  }

  // False when the stage would end the run (told in `stopped`).
  bool add(const Stage& stage) {
    try {
      for (const StageDefinition& copy : stage.copies) addCopy(copy);
      if (stage.work && !hasTagRefresh_)
        throw database::Error("PROC_MAJ_TAGS absente de la base de destination",
                              database::Cause::MissingStructure);
    } catch (const std::exception& error) {
      if (!stage.failureMessage || !tolerated(error)) {
        stopped = stoppingText(error);
        return false;
      }
      report_.rolledBack();
      keys_.rolledBack();
      report_.stageFailed(stage.failureMessage, error.what());
    }
    if (stage.commitAfter || stage.closesCopy) {
      report_.committed();
      keys_.committed();
    }
    return true;
  }

  // After the stages, the rows of the folder the selections leave out: as
  // the surveys found them, or, for a table no survey could read, counted
  // as the import counts them.
  void addLeftOut() {
    std::vector<std::string_view> uncounted;
    for (const SurveyState& state : surveys_) {
      if (!state.result) {
        uncounted.push_back(state.survey.table);
        continue;
      }
      for (std::size_t i = 0; i < state.survey.reasons.size(); ++i)
        report_.leftOut(state.survey.table, state.survey.reasons[i],
                        state.result->leftOut[i]);
    }
    if (uncounted.empty()) return;
    try {
      for (const LeftOutCount& left :
           rowsLeftOut(origin_, folderKeys_, uncounted))
        if (left.failure.empty())
          report_.leftOut(left.table, left.reason, left.rows);
        else
          report_.leftOutNotCounted(left.table, left.reason, left.failure);
    } catch (const std::exception& error) {
      report_.leftOutNotCounted(error.what());
    }
  }

  std::int64_t rows = 0;  // rows the run would write
  std::string stopped;    // why the run would end, if it would

 private:
  // Why the run would end, on one line: in French where the failure tells
  // (a damaged origin), the engine's own text beside it.
  std::string stoppingText(const std::exception& error) const {
    std::string text =
        sideFailureText(error, origin_.connection().databaseName(), {});
    constexpr std::string_view kPrefix = "Erreur BASE : ";
    if (text.rfind(kPrefix, 0) == 0) text.erase(0, kPrefix.size());
    const std::size_t lineBreak = text.find("\r\n");
    if (lineBreak != std::string::npos)
      text =
          text.substr(0, lineBreak) + " (" + text.substr(lineBreak + 2) + ")";
    return text;
  }

  static bool tolerated(const std::exception& error) {
    if (dynamic_cast<const database::UsageError*>(&error)) return true;
    const auto* failure = dynamic_cast<const database::Error*>(&error);
    return failure && (failure->cause() == database::Cause::MissingStructure ||
                       failure->cause() == database::Cause::DataRejected);
  }

  SurveyState* surveyOf(std::string_view table) {
    for (SurveyState& state : surveys_)
      if (state.survey.table == table) return &state;
    return nullptr;
  }

  // The destination lacks the table or a column the copy writes.
  void requireDestinationColumns(const StageDefinition& copy) const {
    const auto table = columns_.find(copy.table);
    if (table == columns_.end())
      throw database::Error("Table " + std::string(copy.table) +
                                " absente de la base de destination",
                            database::Cause::MissingStructure);
    for (const Column& column : copy.columns)
      if (!table->second.count(database::identifier(column.column)))
        throw database::Error("Colonne " + std::string(copy.table) + "." +
                                  database::identifier(column.column) +
                                  " absente de la base de destination",
                              database::Cause::MissingStructure);
  }

  Reading readingOf(const StageDefinition& copy) const {
    Reading reading;
    // The keys this copy maps that a later filter or survey looks up.
    if (copy.newKey && looked_.count(copy.newKey->kind)) {
      reading.keyKind = copy.newKey->kind;
      reading.keyColumn = copy.newKey->keyColumn;
    } else if (copy.familySource && looked_.count(MappingKind::Source)) {
      reading.keyKind = MappingKind::Source;
      reading.keyColumn = copy.familySource->keyColumn;
    }
    for (const Filter& filter : copy.filters)
      if (!filter.keptBySelect) reading.filters.push_back(&filter);
    return reading;
  }

  // One row the copy reads, its fields as `fields()` names them: whether the
  // copy keeps it, the report and the keys told.
  template <typename Value>
  bool take(const StageDefinition& copy, const Reading& reading,
            const Value& value) {
    const std::size_t first = reading.keyKind ? 1 : 0;
    for (std::size_t i = 0; i < reading.filters.size(); ++i) {
      const Filter& filter = *reading.filters[i];
      const std::optional<std::int64_t> field = value(first + i);
      if (!field || !keys_.has(filter.kind, *field)) {
        report_.leftOut(copy.table, filter.reason);
        return false;
      }
    }
    if (reading.keyKind)
      keys_.add(*reading.keyKind,
                static_cast<std::int32_t>(value(0).value_or(0)));
    return true;
  }

  void addCopy(const StageDefinition& copy) {
    requireDestinationColumns(copy);
    const Reading reading = readingOf(copy);
    SurveyState* surveyed = surveyOf(copy.table);
    const std::size_t index = surveyed ? surveyed->nextCopy++ : 0;
    if (surveyed && !surveyed->unusable && !surveyed->result) survey(*surveyed);
    std::int64_t copied = 0;
    if (surveyed && surveyed->result) {
      copied = fromSurvey(copy, reading, *surveyed, index);
    } else if (!reading.needsRows()) {
      copied = database::countOf(
          origin_, "select count(*) from (" + selectOf(copy) + ") d");
    } else {
      std::string fields;
      for (std::string_view name : reading.fields())
        fields += (fields.empty() ? "d." : ", d.") + std::string(name);
      origin_.setKeepRows(false);
      origin_.setText("select " + fields + " from (" + selectOf(copy) + ") d");
      for (origin_.open(); !origin_.eof(); origin_.next())
        if (take(copy, reading, [this](std::size_t i) {
              const database::Field field = origin_.field(static_cast<int>(i));
              return field.isNull()
                         ? std::nullopt
                         : std::optional<std::int64_t>(field.asInteger());
            }))
          ++copied;
      origin_.close();
    }
    keys_.sort();
    report_.copied(copy.table, copied);
    rows += copied;
  }

  static std::string selectOf(const StageDefinition& copy) {
    std::string select;
    for (const std::string& line : copy.select) select += line + "\n";
    return select;
  }

  // Where a survey holds the fields a copy reads.
  static std::vector<std::size_t> surveyColumns(const OriginSurvey& survey,
                                                const StageDefinition& copy,
                                                const Reading& reading) {
    std::vector<std::size_t> at;
    for (std::string_view name : reading.fields()) {
      const std::optional<std::size_t> column = survey.columnIndex(name);
      if (!column)
        throw std::logic_error("the survey of " + std::string(copy.table) +
                               " does not read " + std::string(name));
      at.push_back(*column);
    }
    return at;
  }

  // Reads the table of the survey once, its rows' fates decided with the
  // keys mapped so far; an origin that lacks a column it reads leaves the
  // table to its copies' own selections.
  void survey(SurveyState& state) {
    std::vector<std::vector<std::size_t>> keep;
    for (const StageDefinition* copy : state.copies)
      keep.push_back(surveyColumns(state.survey, *copy, readingOf(*copy)));
    try {
      state.result = runSurvey(
          origin_, state.survey,
          [this](MappingKind kind, std::optional<std::int32_t> key) {
            return key && keys_.has(kind, *key);
          },
          keep);
    } catch (const database::Error& error) {
      if (error.cause() != database::Cause::MissingStructure) throw;
      state.unusable = true;
    }
  }

  std::int64_t fromSurvey(const StageDefinition& copy, const Reading& reading,
                          const SurveyState& state, std::size_t index) {
    if (!reading.needsRows()) return state.result->read.at(index);
    const SurveyValues& kept = state.result->kept.at(index);
    const std::size_t width = reading.fields().size();
    std::int64_t copied = 0;
    for (std::size_t row = 0; row < kept.size(); row += width)
      if (take(copy, reading, [&](std::size_t i) {
            const std::optional<std::int32_t>& value = kept[row + i];
            return value ? std::optional<std::int64_t>(*value) : std::nullopt;
          }))
        ++copied;
    return copied;
  }

  database::Query& origin_;
  ImportReport& report_;
  const Columns& columns_;
  bool hasTagRefresh_;
  FolderKeys folderKeys_;
  const std::vector<StageDefinition> copies_;  // every copy, in stage order
  std::set<MappingKind> looked_;               // the mapping kinds asked about
  PlannedKeys keys_;
  std::vector<SurveyState> surveys_;
};

// Adds a message's lines, its line breaks taken apart.
void addText(std::vector<std::string>& lines, const std::string& text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
}

// "n° 12 DURAND Marie, femme, née en 1850 — déjà : n° 345 (sûre, 92)".
std::string personLine(const PeopleThere& there,
                       const match::PersonPair& pair) {
  return "n° " + std::to_string(pair.origin) + " " +
         match::personText(there.origin, pair.origin) + " — déjà : n° " +
         std::to_string(pair.destination) + " (" +
         (pair.confidence == match::Confidence::Certain ? "certaine"
          : pair.confidence == match::Confidence::Sure  ? "sûre"
                                                        : "à vérifier") +
         ", " + std::to_string(pair.score) + ")";
}

// The bytes of the media blobs of the origin folder.
std::int64_t mediaBytes(database::Query& origin, int folder) {
  try {
    return database::countOf(
        origin,
        "select sum(coalesce(octet_length(MULTI_MEDIA),0) + "
        "coalesce(octet_length(MULTI_REDUITE),0) + "
        "coalesce(octet_length(MULTI_MEMO),0)) from MULTIMEDIA where "
        "MULTI_DOSSIER=" +
            std::to_string(folder));
  } catch (const database::Error&) {
    return 0;
  }
}

// The seconds one row of the import costs on this destination, by the route
// that reaches it, as measured: rows written as the import writes them, in
// blocks of as many rows, two rows of the mapping table each (the run's own
// table; rolled back, nothing of them stays), against the time such a row
// takes beside an import row on the machines the bench measures.
double measuredSecondsPerRow(database::Connection& destination) {
  // An import row costs about this many trial rows, whatever the machine.
  constexpr double kImportRowInTrialRows = 5.4;
  const int perBlock = rowsPerBlock(destination.route());
  const int blocks =
      destination.route() == database::Route::Embedded ? 256 : 16;
  std::string sql = "execute block (n integer = ?";
  for (int i = 0; i < perBlock; ++i)
    sql += ", v" + std::to_string(i) + " integer = ?";
  sql += ") as begin\n";
  for (int i = 0; i < perBlock; ++i) {
    const std::string v = ":v" + std::to_string(i);
    // A kind no run writes.
    sql += "if (n > " + std::to_string(i) +
           ") then begin insert into TQ_CONSANG (ID,INDI,DECUJUS) values(-1," +
           v + "," + v +
           "); insert into TQ_CONSANG (ID,INDI,DECUJUS) "
           "values(-2," +
           v + "," + v + "); end\n";
  }
  sql += "end";
  database::Query query(destination);
  query.setPositionalText(sql);
  std::vector<database::Parameter> parameters;
  for (int p = 0; p <= perBlock; ++p) parameters.push_back(query.param(p));
  parameters[0].setInteger(perBlock);
  query.prepare();
  const auto start = std::chrono::steady_clock::now();
  for (int b = 0; b < blocks; ++b) {
    for (int i = 0; i < perBlock; ++i)
      parameters[1 + i].setInteger(b * perBlock + i);
    query.execute();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  query.close();
  destination.rollback();
  return kImportRowInTrialRows * seconds / (blocks * perBlock);
}

std::int64_t megabytes(std::int64_t bytes, bool roundUp) {
  constexpr std::int64_t kMega = 1000 * 1000;
  return roundUp ? (bytes + kMega - 1) / kMega : bytes / kMega;
}

// What the questions before an import would ask, as the database holds the
// earlier runs now.
std::vector<std::string> questionsBefore(Workspace& ws) {
  const PriorRuns prior = priorRuns(ws);
  std::vector<std::string> questions;
  if (!prior.unfinished.empty()) {
    questions.push_back(std::string(kUnfinishedCaption) + " :");
    addText(questions,
            kUnfinishedQuestion + takeBackSummary(ws, prior.unfinished));
  }
  if (prior.alreadyImported) {
    questions.push_back(std::string(kAlreadyImportedCaption) + " :");
    addText(questions, kAlreadyImportedQuestion);
  }
  return questions;
}

// The destination as the plan needs it: its layout and the way to it.
struct DestinationSide {
  Columns columns;
  bool hasTagRefresh = false;
  double secondsPerRow = 0;
};

// What an import that merges the people the matching is sure of would do,
// as the plan's figures.
std::optional<ImportReport> mergedFigures(Workspace& ws,
                                          const ImportReport& planned,
                                          const PeopleThere& there) {
  std::vector<std::pair<int, int>> people;
  for (const match::PersonPair& pair : there.pairs)
    if (pair.checked) people.emplace_back(pair.origin, pair.destination);
  if (people.empty()) return std::nullopt;
  MergePlan plan;
  try {
    plan = planMerge(ws.origin.connection, ws.destination.connection,
                     {ws.origin.folder.key(), ws.destination.folder.key()},
                     people, readingBothSides(ws));
  } catch (const database::ConnectionLost&) {
    throw;
  } catch (const database::Error&) {
    // What the origin cannot give is told where the import would stop.
    return std::nullopt;
  }
  ImportReport merged = planned;
  for (const TableDescription& table : tables())
    merged.foundPresent(
        table.table,
        static_cast<std::int64_t>(plan.present.size(table.table) +
                                  plan.present.keylessSize(table.table)));
  for (const PlannedFill& fill : plan.fills)
    merged.filled(fill.table + " " + std::to_string(fill.key) + " " +
                  fill.column);
  for (const PlannedDifference& difference : plan.differences)
    if (!difference.translated)
      merged.differenceKept(
          difference.table + " " + std::to_string(difference.key) + " " +
          difference.column + " : origine «" + difference.origin +
          "» ; destination «" + difference.destination + "»");
  merged.committed();
  return merged;
}

DestinationSide readDestination(Workspace& ws) {
  database::Connection& destination = ws.destination.connection;
  DestinationSide side;
  whileWindowWaits(ws.report, destination, [&] {
    destination.commit();
    database::Query query(destination);
    side.columns = database::columnNames(query);
    side.hasTagRefresh = database::hasProcedure(query, "PROC_MAJ_TAGS");
    query.close();
    destination.commit();
    side.secondsPerRow = measuredSecondsPerRow(destination);
  });
  return side;
}

// What the stages would read, keep and leave out of the origin, and its
// media.
struct OriginSide {
  explicit OriginSide(ImportReport planned) : report(std::move(planned)) {}
  ImportReport report;
  std::int64_t rows = 0;  // rows the run would write
  std::string stopped;    // why the run would end, if it would
  std::int64_t blobBytes = 0;
};

// On the window's attachment, read only; the bar moves by one step per row
// copy planned.
OriginSide planOrigin(Workspace& ws, const std::vector<Stage>& stages,
                      const FolderKeys& keys,
                      const DestinationSide& destination, RunProgress& progress,
                      std::int64_t stepsBefore) {
  database::Connection& origin = ws.origin.connection;
  OriginSide side(ImportReport(writtenTables(rowCopies(stages))));
  std::atomic<std::int64_t> planned{0};
  const auto shown = [&] { progress.reached(stepsBefore + planned); };
  whileWindowWaits(
      ws.report, origin,
      [&] {
        origin.commit();
        database::Query query(origin);
        Plan plan(query, side.report, destination.columns,
                  destination.hasTagRefresh, stages, keys);
        for (const Stage& stage : stages) {
          if (!plan.add(stage)) break;
          planned += static_cast<std::int64_t>(stage.copies.size());
        }
        plan.addLeftOut();
        side.rows = plan.rows;
        side.stopped = plan.stopped;
        side.blobBytes = mediaBytes(query, keys.originFolder);
        query.close();
        origin.commit();
      },
      shown);
  return side;
}

// The report window's text: a disk too small first, the tables, why the run
// would end, the questions it would ask, the people probably there already,
// then the room and the time it would take.
std::vector<std::string> previewLines(
    const OriginSide& origin, const DestinationSide& destination,
    const std::vector<std::string>& questions,
    const std::string& destinationName, const PeopleThere& there,
    const std::optional<ImportReport>& merged) {
  std::vector<std::string> lines;
  const ImportCost cost{origin.rows, origin.blobBytes};
  const std::optional<std::int64_t> free = freeBytesBeside(destinationName);
  const std::int64_t needed = estimatedBytes(cost);
  if (free && needed > *free) lines.push_back("ATTENTION : place insuffisante");
  for (const std::string& line : origin.report.plannedLines())
    lines.push_back(line);
  if (!origin.stopped.empty())
    lines.push_back("L'importation s'arrêterait : " + origin.stopped);
  lines.insert(lines.end(), questions.begin(), questions.end());
  lines.push_back(
      "Personnes peut-être déjà présentes dans le dossier de destination : " +
      std::to_string(there.pairs.size()));
  for (std::size_t i = 0; i < there.pairs.size() && i < kPeopleShown; ++i)
    lines.push_back(personLine(there, there.pairs[i]));
  if (there.pairs.size() > kPeopleShown)
    lines.push_back("… et " +
                    std::to_string(there.pairs.size() - kPeopleShown) +
                    " autres (« Importer en fusionnant » les montre toutes)");
  if (merged) {
    lines.push_back("En fusionnant les " + std::to_string(there.sure()) +
                    " personnes sûres (« Importer en fusionnant ») :");
    for (const std::string& line : merged->plannedLines())
      lines.push_back(line);
  }
  if (free)
    lines.push_back("Place nécessaire : environ " +
                    std::to_string(megabytes(needed, true)) +
                    " Mo ; libre sur le disque de la base de destination : " +
                    std::to_string(megabytes(*free, false)) + " Mo");
  lines.push_back("Durée estimée : " +
                  aboutText(estimatedSeconds(cost, destination.secondsPerRow)));
  return lines;
}

}  // namespace

// Costs measured with the import bench on this project's machines: the
// work of a row by route, what a copied media byte adds, and the file's
// growth per row beside the blobs.
double estimatedSeconds(const ImportCost& cost, double secondsPerRow) {
  // A copied media byte, beside its row.
  return static_cast<double>(cost.rows) * secondsPerRow +
         static_cast<double>(cost.blobBytes) * 20e-9;
}

std::int64_t estimatedBytes(const ImportCost& cost) {
  return cost.rows * 300 + cost.blobBytes;
}

std::string aboutText(double seconds) {
  if (seconds < 60)
    return "environ " +
           std::to_string(std::max(1, static_cast<int>(std::lround(seconds)))) +
           " s";
  return "environ " +
         std::to_string(static_cast<int>(std::lround(seconds / 60))) + " min";
}

std::optional<std::int64_t> freeBytesBeside(const std::string& name) {
  const std::string identity = databaseIdentity(name);
  if (identity.rfind("file:", 0) != 0) return std::nullopt;
  const std::filesystem::path folder =
      std::filesystem::path(identity.substr(5)).parent_path();
  struct statvfs disk {};
  if (::statvfs(folder.c_str(), &disk) != 0) return std::nullopt;
  return static_cast<std::int64_t>(disk.f_bavail) *
         static_cast<std::int64_t>(disk.f_frsize);
}

void previewImport(Workspace& ws) {
  if (!importAllowed(ws)) return;
  Hourglass hourglass(ws.report);
  BusyLock busy(ws.report);
  StopOffer stop(ws.report);
  RunProgress progress(ws.report);
  ws.report.statusLine("Aperçu en cours...");
  ws.report.processPendingMessages();
  const FolderKeys keys{ws.origin.folder.key(), ws.destination.folder.key()};
  const std::vector<Stage> stages = importStages(keys);
  const auto copies = static_cast<std::int64_t>(rowCopies(stages).size());
  progress.start(kQuestionsSteps + kDestinationSteps + copies + kPeopleSteps +
                 kMergeSteps);
  std::vector<std::string> lines;
  try {
    ws.origin.gridQuery.close();
    ws.destination.gridQuery.close();
    const std::vector<std::string> questions = questionsBefore(ws);
    progress.rowsRead(kQuestionsSteps);
    const DestinationSide destination = readDestination(ws);
    progress.rowsRead(kDestinationSteps);
    const OriginSide origin =
        planOrigin(ws, stages, keys, destination, progress,
                   kQuestionsSteps + kDestinationSteps);
    progress.rowsRead(0);
    const PeopleThere there = peopleThereIfReadable(ws);
    progress.rowsRead(kPeopleSteps);
    const std::optional<ImportReport> merged =
        mergedFigures(ws, origin.report, there);
    progress.rowsRead(kMergeSteps);
    lines =
        previewLines(origin, destination, questions,
                     ws.destination.connection.databaseName(), there, merged);
  } catch (const std::exception& error) {
    const bool stopped = endedByStop(ws.report, error);
    stop.release();
    progress.hide();
    if (stopped) {
      // Nothing of the trial writes stays, wherever the stop cut them.
      try {
        ws.destination.connection.rollback();
      } catch (...) {
      }
    }
    ws.report.statusLine(stopped ? "Aperçu arrêté." : "Aperçu interrompu.");
    busy.release();
    hourglass.release();
    if (!stopped)
      ws.report.errorReport(
          sideFailureText(error, ws.origin.connection.databaseName(),
                          ws.destination.connection.databaseName()));
    return;
  }
  stop.release();
  progress.complete();
  ws.report.statusLine("Aperçu terminé.");
  busy.release();
  hourglass.release();
  ws.report.processPendingMessages();
  progress.hide();
  ws.report.showReport(kCaption, lines);
}

}  // namespace importing
