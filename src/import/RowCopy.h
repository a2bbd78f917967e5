#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ReportingMeans.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "import/ImportReport.h"
#include "import/KeyMapping.h"
#include "import/RunProgress.h"

namespace importing {

// The folder keys of a run, validated, as statements write them.
struct FolderKeys {
  int originFolder = 0;       // DossierSource
  int destinationFolder = 0;  // DossierCible

  std::string origin() const { return std::to_string(originFolder); }
  std::string destinationText() const {
    return std::to_string(destinationFolder);
  }
};

// What every stage receives from the run.
struct RunContext : FolderKeys {
  RunContext(ReportingMeans& report, database::Connection& destination,
             database::Query& reader, database::Query& writer,
             KeyMapping& mapping, std::string& blobBuffer,
             ImportReport& summary, RunProgress& progressBar,
             const FolderKeys& keys)
      : FolderKeys(keys),
        report(report),
        destination(destination),
        reader(reader),
        writer(writer),
        mapping(mapping),
        blobBuffer(blobBuffer),
        summary(summary),
        progressBar(progressBar) {}

  ReportingMeans& report;
  database::Connection& destination;
  database::Query& reader;  // origin reader
  database::Query& writer;  // destination writer
  KeyMapping& mapping;
  std::string& blobBuffer;   // the one buffer every blob goes through
  ImportReport& summary;     // what was copied and left out
  RunProgress& progressBar;  // rows read against rows to read
  int counter = 0;           // the row counter shown in progress texts
  int markerKey = 0;         // T_IMPORT_GEDCOM.IG_ID of this run

  // Every status line change lets the window repaint.
  void status(const std::string& text) {
    report.statusLine(text);
    report.processPendingMessages();
  }
  void progress(const std::string& prefix) {
    status(prefix + std::to_string(counter) + " en cours...");
  }
};

// How an origin value is read and bound.
enum class Kind { Integer, Text, Double, DateTime, Blob };

enum class Use {
  Copied,     // null gives null, a value is read and bound with its kind
  Optional,   // as Copied inside a silent guard; missing from the origin: null
  Reference,  // an origin key read as an integer without a null test
};

enum class Conversion {
  None,
  EventType,  // TITR/INHU/BENE/DIPL become their GEDCOM tags
  Cut25,      // a title longer than 25 characters keeps its first 25
};

// One column of a stage: its origin field and its parameter share the name.
struct Column {
  std::string_view name;
  Kind kind;
  Use use = Use::Copied;
  Conversion conversion = Conversion::None;
};

// A stage whose rows get a new key from AllocateKey, recorded as a mapping.
// The key column names both the origin row's own key and the parameter the
// new key is bound to.
struct NewKey {
  std::string_view table;      // name given to PROC_GET_CLEF_UNIQUE
  std::string_view keyColumn;  // the row's own key
  MappingKind kind;            // mapping recorded for it
  bool recordBeforeInsert = false;
};

// A row is copied only when the mapping of `field` under `kind` exists;
// `reason` tells the report why a row was left out.
struct Filter {
  MappingKind kind;
  std::string_view field;
  std::string_view reason;
};

enum class CounterStart {
  WhenRows,  // set to 0 when the origin returned rows
  Always,    // set to 0 whether or not rows came
  Continue,  // goes on from the previous stage
};

enum class Count {
  CopiedRows,   // after the filters
  EveryRowRead  // before the filters
};

struct StageDefinition {
  std::string_view table;  // where the copies go, as the report names it
  std::string firstStatus;
  std::string rowPrefix;
  std::vector<std::string> select;  // origin reader lines
  std::vector<std::string> insert;  // destination writer lines
  std::vector<Column> columns;
  const NewKey* newKey = nullptr;
  std::string_view markerParameter;  // bound to the import marker key
  std::vector<Filter> filters;
  CounterStart counterStart = CounterStart::WhenRows;
  Count count = Count::CopiedRows;
  // Runs once the origin returned rows, before the first row.
  std::function<void()> onFirstRow;
  // Runs once the row's mappings are found, before its columns are bound;
  // receives the filters' mappings. Returns whether the row counts as
  // copied (the writer executes in any case).
  std::function<bool(const std::vector<int>& found)> beforeBinding;
};

// The standard row copy: status line, origin selection, the insert prepared
// once and executed per row with rebound parameters, mappings. Returns whether
// the origin returned any row.
bool copyRows(RunContext& run, const StageDefinition& stage);

}  // namespace importing
