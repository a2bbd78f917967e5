#pragma once

// The record of what one import run wrote: the keys of its rows, table by
// table, beside the origin keys they came from. It lives in a file of the
// user's data folder, never in the genealogy database, whose schema is the
// genealogy application's. The run makes it durable before each of its
// commits, so that it covers every committed row, an interrupted run's
// included. It is found again by what the database holds (the marker's key
// and text, the run's rows), never by the database file's name: it follows
// the database through an optimisation, a copy, or the other route.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "database/Connection.h"

namespace importing {

struct RunMarker;

// The record could not be written or its folder made: in French, with the
// system's reason.
class RecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The rows a run wrote into one table, in the order it wrote them. `keys`
// are their keys in the destination; `origins` the keys of the origin rows
// they copy, none for a row the destination made itself (the family source
// its trigger adds to a family event). Rows without a key of their own (name
// attachments) are named by the key they hang on and their text, in `texts`
// (empty for the other tables).
struct RecordedTable {
  std::vector<std::int32_t> keys;
  std::vector<std::optional<std::int32_t>> origins;
  std::vector<std::optional<std::string>> texts;  // ISO8859_1

  std::size_t size() const { return keys.size(); }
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
};

// A record as read back.
struct RunRecord {
  RecordHeader header;
  std::string file;
  std::map<std::string, RecordedTable, std::less<>> tables;

  // The rows recorded for a table (none when it has no entry).
  const RecordedTable& table(std::string_view name) const;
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

  // Known once the marker is written; goes to disk with the first rows.
  void setHeader(const RecordHeader& header);

  // A row the run wrote, noted in memory (compactly: a run of 600,000
  // rows keeps about 2 MB).
  void wrote(std::string_view table, std::optional<std::int32_t> origin,
             std::int32_t key);
  // A row without a key of its own: the key it hangs on, and its text.
  void wroteKeyless(std::string_view table, std::optional<std::int32_t> origin,
                    std::int32_t key, const std::optional<std::string>& text);

  // Everything noted so far reaches the disk: called before every commit
  // of the run. RecordError when it cannot.
  void makeDurable();

  // The destination went back to its last commit: what was noted since
  // goes too.
  void rolledBack();

 private:
  struct Pending;
  std::string file_;
  int fd_ = -1;
  bool headerWritten_ = false;
  RecordHeader header_;
  std::unique_ptr<Pending> pending_;
};

// Where the records of this computer's user are kept, below the data
// folder the window gives.
std::string recordFolder(const std::string& dataFolder);

// Reads one record file; nothing when it holds no valid header.
std::optional<RunRecord> readRecord(const std::string& file);

// The record of the run `marker` of the destination's folder: a record of
// that marker's key and text whose rows agree with the database (every
// individual and multimedia row carrying the marker is one the record
// names). The newest when several agree; nothing when none does.
std::optional<RunRecord> findRecord(const std::string& folder,
                                    database::Connection& destination,
                                    const RunMarker& marker);

}  // namespace importing
