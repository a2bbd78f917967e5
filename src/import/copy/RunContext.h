#pragma once

// What every stage receives from the run: the connections' statements, the
// key mapping, the report, the progress bar and the record.

#include <string>
#include <unordered_map>

#include "core/ReportingMeans.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "import/copy/ImportReport.h"
#include "import/copy/KeyMapping.h"
#include "import/copy/PresentRows.h"
#include "import/copy/RunProgress.h"
#include "import/copy/StageDefinition.h"
#include "import/record/RunRecord.h"

namespace importing {

// What every stage receives from the run.
struct RunContext : FolderKeys {
  RunContext(ReportingMeans& report, database::Connection& destination,
             database::Query& reader, database::Query& writer,
             KeyMapping& mapping, ImportReport& summary,
             RunProgress& progressBar, RunRecorder& record,
             const FolderKeys& keys)
      : FolderKeys(keys),
        report(report),
        destination(destination),
        reader(reader),
        writer(writer),
        mapping(mapping),
        summary(summary),
        progressBar(progressBar),
        record(record) {}

  ReportingMeans& report;
  database::Connection& destination;
  database::Query& reader;  // origin reader
  database::Query& writer;  // destination writer
  KeyMapping& mapping;
  ImportReport& summary;     // what was copied and left out
  RunProgress& progressBar;  // rows read against rows to read
  RunRecorder& record;       // the keys of every row written
  int counter = 0;           // the row counter shown in progress texts
  int markerKey = 0;         // T_IMPORT_GEDCOM.IG_ID of this run
  // The key of the row the destination's trigger made beside each row a
  // stage wrote, by that row's key (the family source of a family event).
  std::unordered_map<int, int> madeByTrigger;
  // An import that merges: the rows the destination holds already.
  const MergePlan* merge = nullptr;

  // Every status line change lets the window repaint.
  void status(const std::string& text) {
    report.statusLine(text);
    report.processPendingMessages();
  }
  void progress(const std::string& prefix) {
    report.rowStatus(prefix, counter);
    report.processPendingMessages();
  }
};

}  // namespace importing
