#pragma once

// The record of what one import run wrote: for each row, its table and key,
// the key of the origin row it copies, and what the run wrote into the
// columns that tie it to the run (its references, as translated, and the
// values it set: folder, marker, type letters), which a user's edit of its
// texts does not change. It lives in a file of the user's data folder, never
// in the genealogy database, whose schema is the genealogy application's.
// The run makes it durable before each of its commits, so that it covers
// every committed row, an interrupted run's included, and closes it once its
// last commit is durable.
//
// A record only proposes: the database confirms (RecordedRun.h). It is found
// by the marker's key and text, never by the database file's name, so that
// it follows the database through an optimisation, a copy, or the other
// route.
//
// The record folder is the user's: a file there is only ever read, and read
// only when it is a regular file; nothing there is deleted, moved or
// rewritten but the record a run is writing.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "files/Descriptor.h"
#include "import/record/RowKinds.h"

namespace importing {

// The record could not be written or its folder made: in French, with the
// system's reason.
class RecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A column through which a recorded row refers to a row of `target`.
struct ShapeReference {
  std::string column;
  MappingKind target;
  bool operator==(const ShapeReference&) const = default;
};

// What the run writes into the rows of one of its row copies besides their
// texts: the columns that tie them to the run. Equal shapes are one section
// of the record.
struct RowShape {
  std::string table;
  std::string keyColumn;  // empty for a row without a key of its own
  std::vector<ShapeReference> references;
  // Values the run sets, as SQL literals: the folder, the marker, a type.
  std::vector<std::pair<std::string, std::string>> literals;
  // A keyless row: the text kept beside its references (never its
  // identity: a user may edit it).
  std::string textColumn;
  // The column that carries the run's marker, when its rows do: every row
  // that carries it is one the run wrote.
  std::string markerColumn;

  bool keyless() const { return keyColumn.empty(); }
  bool operator==(const RowShape&) const = default;
};

// The rows of one shape, in the order the run wrote them. Row i refers
// through reference j to values[i * references + j] (null when the run
// wrote null); a keyed row is named by keys[i], a keyless one by its
// references alone.
struct RecordedRows {
  RowShape shape;
  std::vector<std::int32_t> keys;  // keyed rows only
  std::vector<std::optional<std::int32_t>> origins;
  std::vector<std::optional<std::int32_t>> values;
  std::vector<std::optional<std::string>> texts;  // keyless rows (ISO8859_1)

  std::size_t size() const { return origins.size(); }
  std::optional<std::int32_t> value(std::size_t row, std::size_t ref) const {
    return values[row * shape.references.size() + ref];
  }
};

// An origin row the run did not write: the destination held it already, and
// the origin row became that one (an import that merges).
struct MergedRow {
  std::string table;
  std::int32_t origin = 0;
  std::int32_t destination = 0;
  bool operator==(const MergedRow&) const = default;
};

// A null of a row that was there before the run, which the run filled: the
// only change it makes to such a row. A take-back puts `before` back where
// the row still holds `after`.
struct FilledValue {
  std::string table;
  std::string keyColumn;
  std::int32_t key = 0;
  std::string column;
  bool text = false;  // ISO8859_1 bytes; otherwise an integer in decimal
  std::optional<std::string> before;  // null: the row held null
  std::string after;
  bool operator==(const FilledValue&) const = default;
};

// Which run a record is about.
struct RecordHeader {
  int markerKey = 0;           // IG_ID
  std::string unfinishedText;  // IG_PATH while the run goes on (ISO8859_1)
  std::string finishedText;    // IG_PATH once it completed (ISO8859_1)
  int destinationFolder = 0;
  std::string originDatabase;  // the origin's name as typed (UTF-8)
  int originFolder = 0;
  std::int64_t startedAt = 0;  // seconds since 1970
  // The folders' names when the run began (ISO8859_1), for the list of
  // runs; empty in the records of older versions, which end before them.
  std::string originFolderName;
  std::string destinationFolderName;
};

// How much of its run a record tells, as its file shows. Whether a record
// is whole also depends on its run's marker (coverage()).
struct RecordFile {
  int commits = 0;              // chunks of rows, one per commit of the run
  bool closed = false;          // the final chunk: the run ended
  bool finishedMarker = false;  // a chunk made before the commit that
                                // marked the run finished
  bool damaged = false;         // a chunk that is whole but wrong, or a
                                // commit missing between two others
};

enum class Coverage {
  Complete,     // closed, or its run's every commit recorded
  Interrupted,  // a run that was stopped: every committed row is recorded
  Incomplete,   // cut or damaged: rows of committed transactions missing
};

// A record as read back.
struct RunRecord {
  RecordHeader header;
  std::string file;
  RecordFile shows;
  std::vector<RecordedRows> sections;  // in the order the run wrote them
  std::vector<MergedRow> merged;       // committed, in the run's order
  std::vector<FilledValue> fills;      // committed, in the run's order

  // Whether the run of this record reached its end, as its marker says.
  Coverage coverage(bool markerFinished) const;
  // Rows recorded per table, in the order the run first wrote each.
  std::vector<std::pair<std::string, std::int64_t>> rowsPerTable() const;
};

// Writes the record of one run while the run goes on.
class RunRecorder {
 public:
  // Makes the record's file in `folder` (and the folder, private, when
  // missing). RecordError when either cannot be made.
  explicit RunRecorder(const std::string& folder);
  ~RunRecorder();
  RunRecorder(const RunRecorder&) = delete;
  RunRecorder& operator=(const RunRecorder&) = delete;

  const std::string& file() const { return file_; }

  // Known once the marker's key is taken; written at once, so that every
  // record of this program has a header. RecordError when it cannot.
  void setHeader(const RecordHeader& header);

  // The shape of the rows a row copy writes: the number its rows are
  // noted under.
  int shape(const RowShape& shape);
  // A row the run wrote, noted in memory (compactly: a run of 600,000
  // rows keeps a few MB); `values` are its references, in its shape's
  // order.
  void wrote(int shape, std::optional<std::int32_t> origin, std::int32_t key,
             const std::vector<std::optional<std::int32_t>>& values);
  // A row without a key of its own.
  void wroteKeyless(int shape, std::optional<std::int32_t> origin,
                    const std::vector<std::optional<std::int32_t>>& values,
                    const std::optional<std::string>& text);

  // An origin row that became a row the destination held already.
  void merged(const MergedRow& row);
  // A null of a row that was there before the run, filled by it.
  void filled(const FilledValue& fill);

  // The next commit marks the run finished.
  void markerFinishes() { finishing_ = true; }
  // Everything noted so far reaches the disk: called before every commit
  // of the run. RecordError when it cannot.
  void makeDurable();
  // The run's last commit is durable: the record says so. RecordError when
  // it cannot.
  void close();

  // The destination went back to its last commit: what was noted since
  // goes too.
  void rolledBack();

  // The report the user was shown at the run's end, kept beside the record
  // (keptReportFile) to be read again. Only a run that committed has one;
  // false when it cannot be written, which the run does not fail for.
  bool keepReport(const std::vector<std::string>& lines) const;

 private:
  struct Pending;
  void append(const std::string& bytes);
  std::string file_;
  files::Descriptor fd_;
  bool finishing_ = false;
  int commits_ = 0;
  std::unique_ptr<Pending> pending_;
};

// Where the records of this computer's user are kept, below the data
// folder the window gives.
std::string recordFolder(const std::string& dataFolder);

// Reads one record file: only a regular file, opened so that nothing can
// block (a pipe, a device, a link). Nothing when it is not a record of this
// program's format.
std::optional<RunRecord> readRecord(const std::string& file);

// The records of the folder whose header names a run: only their headers
// are read.
struct RecordCandidate {
  RecordHeader header;
  std::string file;
};
struct RecordFolder {
  std::vector<RecordCandidate> records;  // newest first
  // The entries named like records that could not be read (not regular
  // files, unreadable, not of this format): named to the user, never
  // touched.
  std::vector<std::string> unreadable;
};
RecordFolder scanRecordFolder(const std::string& folder);

// The records of the folder that name the run of marker `key` and `text`,
// newest first; the database still has to confirm them.
std::vector<RecordCandidate> recordsOfRun(const RecordFolder& folder, int key,
                                          const std::string& text);

// How the files of records are named.
inline constexpr std::string_view kRecordSuffix = ".releve";

// The file of the report kept with a record: the record's name with
// kReportSuffix for kRecordSuffix.
inline constexpr std::string_view kReportSuffix = ".rapport";
std::string keptReportFile(const std::string& recordFile);
// The lines of the report kept with a record (UTF-8), read as records are
// (a regular file only, nothing that can block); nothing when there is none.
std::optional<std::vector<std::string>> readKeptReport(
    const std::string& recordFile);

}  // namespace importing
