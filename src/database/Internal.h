#pragma once

// State shared by Connection and Query inside the layer.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "database/Connection.h"
#include "database/FirebirdApi.h"
#include "database/NamedParameters.h"
#include "database/Query.h"

namespace database {

struct QueryState;

struct ConnectionState {
  Connection* owner = nullptr;
  Credentials credentials;
  std::string name;
  fb::Handle<Firebird::IAttachment> attachment;
  fb::Handle<Firebird::ITransaction> transaction;
  std::vector<QueryState*> queries;  // every query bound to this connection
  Route route = Route::Embedded;
  bool remote = false;  // route is not Embedded: every call is a round trip

  Firebird::IAttachment* attached();  // UsageError when not connected
  Firebird::ITransaction*
  ensureTransaction();  // starts one when none is active
  void closeCursors(const QueryState* except = nullptr);
  void releaseStatements();
  void rollbackQuietly();
  // Ends the attachment; a failure leaves it released all the same.
  void detachQuietly();
  // Drops every handle without ending anything: the attachment is gone.
  void forgetAttachment();
  // The default error action, then StatementError (LockConflict,
  // ConnectionLost) with the server's text.
  [[noreturn]] void failStatement(const Firebird::FbException& error,
                                  QueryState* failing);
  // A failed call outside statements (commit, rollback): Error, or
  // ConnectionLost after forgetting the attachment.
  [[noreturn]] void fail(const Firebird::FbException& error);
};

// A type as it travels in a message.
struct WireType {
  unsigned type = 0;  // SQL_xxx without the nullable bit
  unsigned length = 0;
  int scale = 0;
  int subType = 0;
  unsigned charSet = 0;
  bool operator==(const WireType&) const = default;
};

struct Slot {
  WireType wire;
  unsigned offset = 0;
  unsigned nullOffset = 0;
};

struct ParamValue {
  enum class Kind : std::uint8_t { Null, Integer, Double, Stamp, Text, Blob };
  Kind kind = Kind::Null;
  std::int64_t integer = 0;
  double real = 0;
  Timestamp stamp;
  std::string bytes;  // text and blob
};

struct QueryState {
  Connection* connection = nullptr;  // null once the connection is gone
  ConnectionState* conn = nullptr;

  // Text and its parameters.
  std::string text;
  int lines = 0;
  bool parsed = false;
  bool positional = false;  // "?" markers rather than ":name"
  ParsedStatement statement;
  std::vector<std::string> valueNames;  // names the values belong to
  std::vector<ParamValue> values;       // one per distinct name
  std::vector<std::pair<std::string, int>> paramIndex;  // sorted by name
  bool keepRows = true;

  // Prepared statement.
  fb::Handle<Firebird::IStatement> statementHandle;
  unsigned statementType = 0;
  bool hasCursor = false;
  fb::Handle<Firebird::IMessageMetadata> serverInput;  // as described
  std::vector<WireType> declared;                      // per marker
  fb::Handle<Firebird::IMessageMetadata> input;        // as sent
  std::vector<Slot> inSlots;
  std::vector<unsigned char> inBuffer;
  std::vector<WireType> wanted;  // scratch of one execution
  fb::Handle<Firebird::IMessageMetadata> output;
  unsigned outLength = 0;
  std::vector<Slot> outSlots;
  std::vector<std::string> fieldNames;
  std::vector<std::pair<std::string, int>> fieldIndex;  // sorted by name

  // Result.
  fb::Handle<Firebird::IResultSet> cursor;
  bool active = false;  // open: a result (possibly exhausted) is there
  bool atEnd = true;
  std::vector<unsigned char> row;   // the current row, as a message
  std::vector<unsigned char> rows;  // kept rows, packed (see keepRow)
  std::vector<std::size_t> rowStarts;
  std::size_t rowCount = 0;
  std::size_t current = 0;
  std::size_t fetched = 0;  // rows fetched since the last execution

  void ensureParsed();
  void ensurePrepared();
  void unprepare();
  void buildInput(const std::vector<WireType>& types);
  void writeInput(Firebird::ITransaction* transaction);
  void run(bool asCursor);
  bool fetchRow();  // the next row into row (and kept); false at the end
  void keepRow();   // packs row at the end of rows
  void showRow(std::size_t index);  // unpacks a kept row into row
  void closeCursor();  // releases the server cursor; keeps the rows
  void dropResult();   // cursor and rows
  const unsigned char* currentRow() const;
  const Slot& fieldSlot(int index) const;
  const unsigned char* fieldData(int index) const;  // null for a null value
  void readBlob(const unsigned char* id, std::string& buffer);
};

}  // namespace database
