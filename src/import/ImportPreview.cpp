#include "import/ImportPreview.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include "core/ErrorText.h"
#include "core/FolderEntry.h"
#include "core/HeldMeans.h"
#include "core/OffThread.h"
#include "database/Error.h"
#include "database/Lookups.h"
#include "database/Query.h"
#include "database/Text.h"
#include "import/ImportReport.h"
#include "import/ImportRun.h"
#include "import/OriginCounts.h"
#include "import/PeopleAlreadyThere.h"
#include "import/RunMarkers.h"
#include "import/RunWithdrawal.h"
#include "import/Stages.h"

namespace importing {
namespace {

constexpr const char* kCaption = "Aperçu de l'importation";
constexpr std::size_t kPeopleShown = 50;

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

// What the import would copy and leave out, stage by stage, found by reading
// the origin (and what the destination lacks) only: the copies a filter
// keeps are those whose keys an earlier copy would have mapped.
class Plan {
 public:
  Plan(database::Query& origin, ImportReport& report, const Columns& columns,
       bool hasTagRefresh, const std::vector<Stage>& stages)
      : origin_(origin),
        report_(report),
        columns_(columns),
        hasTagRefresh_(hasTagRefresh) {
    // Only the keys a filter looks at are read; the others are counted.
    for (const Stage& stage : stages)
      for (const StageDefinition& copy : stage.copies)
        for (const Filter& filter : copy.filters)
          if (!filter.keptBySelect) looked_.insert(filter.kind);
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
        stopped = error.what();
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

  std::int64_t rows = 0;  // rows the run would write
  std::string stopped;    // why the run would end, if it would

 private:
  static bool tolerated(const std::exception& error) {
    if (dynamic_cast<const database::UsageError*>(&error)) return true;
    const auto* failure = dynamic_cast<const database::Error*>(&error);
    return failure && (failure->cause() == database::Cause::MissingStructure ||
                       failure->cause() == database::Cause::DataRejected);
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

  void addCopy(const StageDefinition& copy) {
    requireDestinationColumns(copy);
    std::string select;
    for (const std::string& line : copy.select) select += line + "\n";
    // The keys this copy maps that a later filter looks up: their kind and
    // column, the column empty when none.
    MappingKind kind{};
    std::string_view keyColumn;
    if (copy.newKey) {
      kind = copy.newKey->kind;
      keyColumn = copy.newKey->keyColumn;
    } else if (copy.familySource) {
      kind = MappingKind::Source;
      keyColumn = copy.familySource->keyColumn;
    }
    if (!looked_.count(kind)) keyColumn = {};
    const bool keysLooked = !keyColumn.empty();
    std::vector<Filter> filters;
    for (const Filter& filter : copy.filters)
      if (!filter.keptBySelect) filters.push_back(filter);
    std::int64_t copied = 0;
    if (filters.empty() && !keysLooked) {
      copied =
          database::countOf(origin_, "select count(*) from (" + select + ") d");
    } else {
      std::string fields;
      if (keysLooked) fields = "d." + std::string(keyColumn);
      for (const Filter& filter : filters)
        fields += (fields.empty() ? "d." : ", d.") + std::string(filter.field);
      origin_.setKeepRows(false);
      origin_.setText("select " + fields + " from (" + select + ") d");
      for (origin_.open(); !origin_.eof(); origin_.next()) {
        const int first = keysLooked ? 1 : 0;
        bool kept = true;
        for (std::size_t i = 0; i < filters.size() && kept; ++i) {
          const Filter& filter = filters[i];
          const database::Field field =
              origin_.field(first + static_cast<int>(i));
          if (field.isNull() || !keys_.has(filter.kind, field.asInteger())) {
            report_.leftOut(copy.table, filter.reason);
            kept = false;
          }
        }
        if (!kept) continue;
        ++copied;
        if (keysLooked) keys_.add(kind, origin_.field(0).asInteger());
      }
      origin_.close();
      keys_.sort();
    }
    report_.copied(copy.table, copied);
    rows += copied;
  }

  database::Query& origin_;
  ImportReport& report_;
  const Columns& columns_;
  bool hasTagRefresh_;
  std::set<MappingKind> looked_;  // the mapping kinds a filter looks at
  PlannedKeys keys_;
};

// What the preview reads of the origin beside the stages' counts, on an
// attachment of its own.
struct OriginBeside {
  std::vector<LeftOutCount> leftOut;
  std::string notCounted;  // why the rows left out were not counted
  std::vector<Person> people;
  std::int64_t blobBytes = 0;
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

std::string personLine(const LikelySame& same) {
  const Person& p = same.person;
  std::string line = database::fromLatin1(p.surname);
  if (!p.firstNames.empty())
    line += (line.empty() ? "" : " ") + database::fromLatin1(p.firstNames);
  line += p.birthYear ? " (né en " + std::to_string(*p.birthYear) + ")"
                      : " (naissance inconnue)";
  line += " — déjà : enr. ";
  for (std::size_t i = 0; i < same.alreadyThere.size(); ++i)
    line += (i ? ", " : "") + std::to_string(same.alreadyThere[i]);
  return line;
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

// A round trip to the server that holds the destination, the median of a
// few.
double roundTrip(database::Connection& destination) {
  database::Query query(destination);
  query.setText("select 1 from RDB$DATABASE");
  std::vector<double> times;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    query.open();
    query.close();
    times.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

std::int64_t megabytes(std::int64_t bytes, bool roundUp) {
  constexpr std::int64_t kMega = 1000 * 1000;
  return roundUp ? (bytes + kMega - 1) / kMega : bytes / kMega;
}

}  // namespace

// Costs measured with the import bench on this project's machines: the
// work of a row by route, what a copied media byte adds, and the file's
// growth per row beside the blobs.
double estimatedSeconds(const ImportCost& cost, database::Route route,
                        double roundTripSeconds) {
  const double perRow = route == database::Route::Embedded ? 40e-6 : 75e-6;
  // Through a server, a block of rows goes in one exchange; a blob too
  // long to travel in it takes a few of its own.
  const double exchanges = route == database::Route::Embedded
                               ? 0
                               : static_cast<double>(cost.rows) / 50.0;
  return static_cast<double>(cost.rows) * perRow +
         static_cast<double>(cost.blobBytes) * 20e-9 +
         exchanges * roundTripSeconds;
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
  ws.report.statusLine("Aperçu en cours...");
  ws.report.processPendingMessages();
  database::Connection& origin = ws.origin.connection;
  database::Connection& destination = ws.destination.connection;
  const FolderKeys keys{folderKeyValue(ws.origin.folderKey),
                        folderKeyValue(ws.destination.folderKey)};
  const std::vector<Stage> stages = importStages(keys);
  std::vector<std::string> lines;
  try {
    ws.origin.gridQuery.close();
    ws.destination.gridQuery.close();
    // What the questions before an import would ask.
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

    // The destination: its layout, its people, the way to it.
    Columns columns;
    bool hasTagRefresh = false;
    std::vector<Person> there;
    double trip = 0;
    whileWindowWaits(ws.report, destination, [&] {
      destination.commit();
      database::Query query(destination);
      columns = database::columnNames(query);
      hasTagRefresh = database::hasProcedure(query, "PROC_MAJ_TAGS");
      there = peopleOfFolder(query, keys.destinationFolder);
      query.close();
      if (destination.route() != database::Route::Embedded)
        trip = roundTrip(destination);
      destination.commit();
    });

    // The origin: what the stages read and keep, on the window's
    // attachment.
    ImportReport report(writtenTables(rowCopies(stages)));
    std::int64_t rows = 0;
    std::string stopped;
    whileWindowWaits(ws.report, origin, [&] {
      origin.commit();
      database::Query query(origin);
      Plan plan(query, report, columns, hasTagRefresh, stages);
      for (const Stage& stage : stages)
        if (!plan.add(stage)) break;
      rows = plan.rows;
      stopped = plan.stopped;
      query.close();
      origin.commit();
    });
    // Then, on an attachment of its own, the rows the selections leave out,
    // the people and the media: after the stages rather than beside them,
    // since two attachments reading one engine at once took longer than
    // one after the other (6.1 s against 4.9 s for 100,000 people).
    const auto beside = std::make_shared<OriginBeside>();
    SideWork besideWork([beside, name = origin.databaseName(), keys,
                         &there](database::Connection& connection) {
      connection.setDatabaseName(name);
      connection.connect();
      database::Query query(connection);
      try {
        beside->leftOut = rowsLeftOut(query, keys);
      } catch (const std::exception& error) {
        beside->notCounted = error.what();
      }
      // No one can be there twice in a folder that holds no one.
      if (!there.empty())
        beside->people = peopleOfFolder(query, keys.originFolder);
      beside->blobBytes = mediaBytes(query, keys.originFolder);
      query.close();
    });
    besideWork.wait(ws.report);
    for (const LeftOutCount& left : beside->leftOut)
      if (left.failure.empty())
        report.leftOut(left.table, left.reason, left.rows);
      else
        report.leftOutNotCounted(left.table, left.reason, left.failure);
    if (!beside->notCounted.empty())
      report.leftOutNotCounted(beside->notCounted);
    const std::vector<Person>& coming = beside->people;
    const std::int64_t blobBytes = beside->blobBytes;

    const ImportCost cost{rows, blobBytes};
    const std::optional<std::int64_t> free =
        freeBytesBeside(destination.databaseName());
    const std::int64_t needed = estimatedBytes(cost);
    if (free && needed > *free)
      lines.push_back("ATTENTION : place insuffisante");
    for (const std::string& line : report.plannedLines()) lines.push_back(line);
    if (!stopped.empty())
      lines.push_back("L'importation s'arrêterait : " + stopped);
    lines.insert(lines.end(), questions.begin(), questions.end());
    const std::vector<LikelySame> already = likelyAlreadyThere(coming, there);
    lines.push_back(
        "Personnes peut-être déjà présentes dans le dossier de destination : " +
        std::to_string(already.size()));
    for (std::size_t i = 0; i < already.size() && i < kPeopleShown; ++i)
      lines.push_back(personLine(already[i]));
    if (free)
      lines.push_back("Place nécessaire : environ " +
                      std::to_string(megabytes(needed, true)) +
                      " Mo ; libre sur le disque de la base de destination : " +
                      std::to_string(megabytes(*free, false)) + " Mo");
    lines.push_back("Durée estimée : " + aboutText(estimatedSeconds(
                                             cost, destination.route(), trip)));
  } catch (const std::exception& error) {
    ws.report.statusLine("Aperçu interrompu.");
    busy.release();
    hourglass.release();
    ws.report.errorReport(reportedText(error));
    return;
  }
  ws.report.statusLine("Aperçu terminé.");
  busy.release();
  hourglass.release();
  ws.report.processPendingMessages();
  ws.report.showReport(kCaption, lines);
}

}  // namespace importing
