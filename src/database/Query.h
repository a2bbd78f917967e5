#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "database/Error.h"

namespace database {

class Connection;
struct QueryState;

// A date-time value kept in the server's own encoding, so that it travels
// exactly (fractions of a second included).
struct Timestamp {
  std::int32_t date = 0;   // days since 17 November 1858
  std::uint32_t time = 0;  // units of 1/10000 second since midnight

  static Timestamp fromParts(int year, int month, int day, int hour = 0,
                             int minute = 0, int second = 0,
                             int fractions = 0);  // fractions in 1/10000 s
  void toParts(int& year, int& month, int& day, int& hour, int& minute,
               int& second, int& fractions) const;
  bool operator==(const Timestamp&) const = default;
};

class Query;

// A column of the current row. Reading a null value as a kind yields the
// kind's empty value (0, "", empty blob); test isNull() first.
class Field {
 public:
  bool isNull() const;
  // A text is parsed; one that is not an integer raises UsageError.
  std::int32_t asInteger() const;
  std::int64_t asInt64() const;
  std::string asText() const;  // ISO8859_1 bytes; numbers in decimal
  double asDouble() const;
  Timestamp asTimestamp() const;
  // Replaces the buffer's content with the blob's bytes (empty for null).
  void readBlob(std::string& buffer) const;
  const std::string& name() const;

 private:
  friend class Query;
  Field(Query& query, int index) : query_(&query), index_(index) {}
  Query* query_;
  int index_;
};

// A named parameter. It keeps its value (and its null flag) until bound
// again, across executions and across changes of the statement's text that
// keep the name.
class Parameter {
 public:
  void setNull();
  void setInteger(std::int32_t value);
  void setInt64(std::int64_t value);
  void setText(std::string_view latin1);
  void setDouble(double value);
  void setTimestamp(Timestamp value);
  // A new blob holding these bytes is created in the statement's
  // transaction at execution (an empty buffer gives an empty blob, not null).
  void setBlob(std::string_view bytes);
  bool isNull() const;

 private:
  friend class Query;
  Parameter(Query& query, int index) : query_(&query), index_(index) {}
  Query* query_;
  int index_;
};

// A statement on one connection, in its transaction.
//
// The text is a list of lines joined by line breaks. Named parameters
// ":name" are translated to positions: a name may occur several times and its
// one value serves every place; names match without regard to case; a colon
// inside a quoted literal, a quoted identifier or a comment is not a
// parameter.
//
// Default error action: when preparing, executing or fetching fails, the
// other statements of the transaction are closed, the transaction is rolled
// back, and a StatementError carrying the server's text is thrown.
class Query {
 public:
  explicit Query(Connection& connection);
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  // Text. Changing the text closes the statement and unprepares it.
  void clear();
  void add(std::string_view line);
  void setText(std::string_view text);
  // A text whose parameters are "?" markers, each a parameter of its own
  // reached by position (param(0) is the first): an EXECUTE BLOCK, whose
  // body names its own variables ":name". Named texts come back with the
  // other setters.
  void setPositionalText(std::string_view text);
  std::string text() const;

  // Rows fetched are kept so that first() can return to the first row
  // (on by default). A long one-pass reader turns it off to save memory.
  void setKeepRows(bool keep);

  // Prepares now (otherwise done by the first open/execute).
  void prepare();

  // Executes and fetches the first row (a statement without a result just
  // executes).
  void open();
  // Executes once. A select or a procedure with outputs yields at most its
  // first row: through a server in one exchange (singleton), embedded by a
  // cursor closed after that row (cheaper there). No row: eof().
  void execute();

  bool isOpen() const;
  bool eof() const;
  void next();
  void first();  // back to the first row; needs kept rows
  // Releases the result; the transaction stays as it is.
  void close();

  // Columns of the result.
  int fieldCount();
  std::string fieldName(int index);
  std::optional<int> findField(std::string_view name);  // any case
  Field field(std::string_view name);                   // unknown: UsageError
  Field field(int index);
  // Whether a column of the result is a blob (read through the blob
  // interface, a round trip of its own through a server).
  bool isBlobField(int index);

  // Parameters: distinct names in order of first occurrence.
  int paramCount() const;
  Parameter param(std::string_view name);  // unknown: UsageError
  Parameter param(int index);

  Connection& connection() const;

 private:
  friend class Field;
  friend class Parameter;
  friend class Connection;
  std::unique_ptr<QueryState> state_;
};

}  // namespace database
