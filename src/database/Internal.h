#pragma once

// State shared by Connection and Query inside the layer.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "database/Connection.h"
#include "database/FirebirdApi.h"
#include "database/NamedParameters.h"
#include "database/Query.h"

namespace database {

struct QueryState;

// The thread of a connection through a server on which the calls of a
// thread that must stay alive run (see CallWatch.h): one call at a time,
// its owner waiting meanwhile.
class CallThread {
 public:
  CallThread();
  ~CallThread();  // after the last call has returned
  CallThread(const CallThread&) = delete;
  CallThread& operator=(const CallThread&) = delete;

  // Runs `work` here, the caller running `whileWaiting` every few
  // milliseconds; rethrows the work's error. When `whileWaiting` throws, the
  // work is waited for all the same (it uses the caller's objects), then the
  // hook's error goes on.
  void run(const std::function<void()>& work,
           const std::function<void()>& whileWaiting);
  // Whether the calling thread is this one.
  bool isCurrent() const;
  // Waits until no work runs here, calling `meanwhile` every few
  // milliseconds while one does.
  void waitIdle(const std::function<void()>& meanwhile);

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable changed_;
  const std::function<void()>* work_ = nullptr;
  bool done_ = true;
  bool stop_ = false;
  std::exception_ptr error_;
  std::thread thread_;
};

// A connection's state. The connection, its transaction and its queries are
// used by one thread at a time, the one that owns it for the moment (see
// Connection.h); the members marked "any thread" are the exceptions.
struct ConnectionState {
  ConnectionState();
  ~ConnectionState();

  Connection* owner = nullptr;
  Credentials credentials;
  std::string name;
  fb::Handle<Firebird::IAttachment> attachment;
  fb::Handle<Firebird::ITransaction> transaction;
  Route route = Route::Embedded;
  // Tables the next transaction reserves for protected writing.
  std::vector<std::string> reserved;
  // Route is not Embedded: every call is a round trip. Read by
  // giveUpConnections() from any thread.
  std::atomic<bool> remote{false};

  // Counts of ended transactions and attachments: a query opened in an
  // earlier one finds out on its own, on its owner's thread, that its result
  // or its statement is gone.
  std::uint64_t transactionsEnded = 0;
  std::uint64_t attachmentsEnded = 0;
  // The handles of lost attachments, released once no query holds a
  // statement of theirs.
  // (Declared in this order so that the transactions go first.)
  std::vector<fb::Handle<Firebird::IAttachment>> lostAttachments;
  std::vector<fb::Handle<Firebird::ITransaction>> lostHandles;

  // Every query bound to this connection (registered under the lock).
  std::mutex queriesMutex;
  std::vector<QueryState*> queries;

  // Any thread: the attachment for cancelOperation, kept alive by a
  // reference of its own while a cancel uses it.
  std::mutex cancelMutex;
  Firebird::IAttachment* cancelTarget = nullptr;
  // Any thread: set by giveUpConnections().
  std::atomic<bool> givenUp{false};
  // Any thread: a cancel was asked for (it also ends the wait for a
  // reservation, which no statement makes).
  std::atomic<bool> cancelRequested{false};
  // Any thread: when the call now made through a server began (steady clock
  // ticks), 0 while none is made.
  std::atomic<std::int64_t> callSince{0};
  std::unique_ptr<CallThread> callThread;

#ifdef IMPORTATION_THREAD_CHECKS
  // The thread that may call into the engine through this connection (see
  // Connection.h); none while a loan hands it over. Relaxed: the check must
  // not order threads, which would hide a race from ThreadSanitizer.
  std::atomic<std::thread::id> holder{std::this_thread::get_id()};
  // Stops the program unless the calling thread holds the connection, or is
  // the connection's call thread working for it.
  void checkHolder() const;
  void becomeHolder() { holder.store(std::this_thread::get_id(), kRelaxed); }
  static constexpr auto kRelaxed = std::memory_order_relaxed;
#else
  void checkHolder() const {}
  void becomeHolder() {}
#endif

  Firebird::IAttachment* attached();  // UsageError when not connected
  Firebird::ITransaction*
  ensureTransaction();  // starts one when none is active
  void setAttachment(fb::Handle<Firebird::IAttachment> opened);
  // The attachment's handle leaves (detached, dropped or lost).
  void attachmentEnded();
  void transactionEnded();
  void closeCursors(const QueryState* except = nullptr);
  void releaseStatements();
  void rollbackQuietly();
  // Ends the attachment; a failure leaves it released all the same.
  void detachQuietly();
  // Drops the attachment and the transaction without ending them: the
  // attachment is gone. The queries release their statements on their own.
  void forgetAttachment();
  void releaseLostHandles();
  // The default error action, then StatementError (LockConflict,
  // ConnectionLost) with the server's text. Touches no other query: each
  // finds out by itself that the transaction ended.
  // Throws `error`, naming this connection's database in it.
  template <typename Failure>
  [[noreturn]] void raise(Failure error) {
    error.setDatabase(name);
    throw error;
  }
  [[noreturn]] void failStatement(const Firebird::FbException& error,
                                  QueryState* failing);
  // A failed call outside statements (commit, rollback): Error, or
  // ConnectionLost after forgetting the attachment.
  [[noreturn]] void fail(const Firebird::FbException& error);

  // Runs one operation that may wait on the server: on the call thread when
  // the connection goes through a server and this thread has a waiting hook,
  // directly otherwise; counted in the calls in flight. Throws
  // ServerNotAnswering, making no call, once the connection is given up.
  void call(const std::function<void()>& work);
  // The same for an operation that must not throw (closing, freeing): on a
  // given-up connection it runs directly (its calls fail at once).
  void quietly(const std::function<void()>& work) noexcept;
  // Any thread: cancelOperation with `option`; false when not attached.
  bool cancel(int option);
};

// Counts the outermost call of an operation through a server among the calls
// in flight (see oldestCallWaiting()) while alive.
class CallInFlight {
 public:
  CallInFlight(ConnectionState& state, bool throughServer);
  ~CallInFlight();
  CallInFlight(const CallInFlight&) = delete;
  CallInFlight& operator=(const CallInFlight&) = delete;

 private:
  ConnectionState& state_;
  bool mine_;
};

// Opens an attachment with `open` (which owns what it uses) on a thread of
// its own while a thread with a waiting hook waits for it (see CallWatch.h),
// directly otherwise. An attempt the hook gives up is left to end on its own
// and let go of what it opens; the call then throws the hook's error.
fb::Handle<Firebird::IAttachment> attachWatched(
    std::function<fb::Handle<Firebird::IAttachment>(Route&)> open,
    Route& route);

// A new blob of the transaction holding the bytes; its identifier goes where
// the message expects it (QueryBlobs.cpp).
void createBlob(Firebird::IAttachment* attachment,
                Firebird::ITransaction* transaction, std::string_view bytes,
                unsigned char* idBytes);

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

  // The connection's counts when the statement was prepared and the result
  // opened (see ConnectionState).
  std::uint64_t preparedIn = 0;
  std::uint64_t openedIn = 0;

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

  // Whether the result was opened in a transaction that has ended since.
  bool staleResult() const;
  // Lets go of what ended under the query: a statement of an earlier
  // attachment, a result of an earlier transaction.
  void dropStale();

  void ensureParsed();
  void ensurePrepared();
  void prepareNow();
  void unprepare();
  void buildInput(const std::vector<WireType>& types);
  void writeInput(Firebird::ITransaction* transaction);
  void run(bool asCursor);
  void execute(bool asCursor);
  // The next row of the cursor (with more kept, when waited for).
  void fetchNext();
  bool fetchRow();  // the next row into row (and kept); false at the end
  void keepRow();   // packs row at the end of rows
  void showRow(std::size_t index);  // unpacks a kept row into row
  void closeCursor();  // releases the server cursor; keeps the rows
  void dropResult();   // cursor and rows
  const unsigned char* currentRow() const;
  const Slot& fieldSlot(int index) const;
  const unsigned char* fieldData(int index) const;  // null for a null value
  void readBlob(const unsigned char* id, std::string& buffer);
  void readBlobNow(const unsigned char* id, std::string& buffer);
};

}  // namespace database
