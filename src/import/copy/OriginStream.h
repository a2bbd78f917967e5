#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/ReportingMeans.h"
#include "database/Query.h"
#include "import/copy/ValueKind.h"

namespace importing {

// A field the copy needs of every origin row.
struct FieldRequest {
  std::string_view name;
  Kind read = Kind::Integer;
  // Missing from the origin: null, where a required field raises the
  // error reading it would raise.
  bool optional = false;
  // A blob's short content, given by the select beside it (see
  // inlineBlobs()); empty when none.
  std::string inlineName = {};
};

// One field of one row: null, a value, or the error its reading raised,
// raised again where the copy uses it.
struct OriginValue {
  bool isNull = true;
  std::int64_t integer = 0;  // a null reads 0, as a field does
  double real = 0;
  database::Timestamp stamp;
  std::string bytes;  // text and blob
  std::exception_ptr error;
};

using OriginRow = std::vector<OriginValue>;

// The rows of an origin select, read ahead on a thread of their own while
// the copy writes the rows before them: the origin's fetches and blob reads
// go on beside the destination's inserts. Rows and failures come in the
// order the reader met them. The reader is the stream's alone while it
// lives.
class OriginStream {
 public:
  // `reader` is open and on its first row.
  OriginStream(database::Query& reader, const std::vector<FieldRequest>& fields,
               std::size_t ahead);
  ~OriginStream();  // stops reading, waits for the thread
  OriginStream(const OriginStream&) = delete;
  OriginStream& operator=(const OriginStream&) = delete;

  // The next row into `row`, waiting for it with the window kept alive;
  // false after the last. A fetch that failed raises its error here, after
  // the rows before it.
  bool next(OriginRow& row, ReportingMeans& report);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A select that also gives, beside each blob of `blobs` the origin has, its
// content when short: a blob read through the blob interface costs round
// trips of its own through a server. The names of those columns are put
// into `inlineNames` (empty for a blob given no companion, or missing).
std::vector<std::string> inlineBlobs(database::Query& reader,
                                     const std::vector<std::string>& select,
                                     const std::vector<std::string_view>& blobs,
                                     std::vector<std::string>& inlineNames);

}  // namespace importing
