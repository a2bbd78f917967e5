#pragma once

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "database/Error.h"
#include "database/LocalFile.h"
#include "database/Settings.h"

namespace database {

class Query;
struct ConnectionState;

// How long a statement waits for a lock another connection holds before it
// fails with LockConflict: the genealogy application and the server share the
// databases, and a window must never freeze on their locks.
constexpr int kLockWaitSeconds = 10;

// How a connection reached its database.
enum class Route {
  Embedded,     // the engine inside this process
  LocalServer,  // a plain path, through the server running on this machine
  Server,       // "host:path" or "host/port:path", through that server
};

// One database connection with its one transaction: dialect 3, character set
// ISO8859_1 (connection charset and lc_ctype).
//
// A plain path goes through the local server when one accepts it, so that the
// server and the programs it serves keep access to the file; only when no
// server listens on this machine, or the server cannot open the file, does
// the engine embedded in this process open it. A login the server refuses is
// an error, never a reason to go embedded.
//
// The transaction is snapshot (concurrency), read-write, waiting at most
// kLockWaitSeconds on a lock; it is started by the first statement that
// needs it and ended by commit(), rollback() or disconnect() (which commits).
//
// Threads: a connection, its transaction and every query bound to it are
// used by one thread at a time, their holder: the thread that connects it.
// The holder may lend the connection, or one query of it, to another thread
// for a stretch of work (a worker, a reader reading ahead) through a
// ConnectionLoan; meanwhile the holder makes no call on the connection or its
// queries, and it takes them back by joining that thread. Queries are made
// and destroyed by whichever thread holds the connection. A statement that
// fails touches no other query: each finds out on its holder's next use that
// its transaction (or attachment) has ended. A connection through a server
// may run its holder's calls on a thread of its own while the holder waits
// (see CallWatch.h); that changes nothing of the above.
//
// Any thread may call, at any time: cancelStatement() here, and
// giveUpConnections(), stopCallsInFlight(), oldestCallWaiting() and
// attemptsLeftWaiting() of CallWatch.h. Debug and sanitizer builds
// (IMPORTATION_THREAD_CHECKS) check every other call into the engine through
// a connection, and stop the program when a thread that does not hold the
// connection makes it; other builds check nothing.
class Connection {
 public:
  explicit Connection(Credentials credentials = credentialsFromSettings());
  ~Connection();  // disconnects, ignoring errors
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The name as given (UTF-8; passed to the client as a UTF-8 file name).
  void setDatabaseName(std::string name);
  const std::string& databaseName() const;

  void connect();     // throws Error with the server's text
  void disconnect();  // closes open statements, commits; no-op when closed
  bool isConnected() const;
  // How the open connection reached its database.
  Route route() const;
  // Whether the name still names the file the connection opened (a plain
  // path: deleted or replaced since, the rows written go to a file that is
  // no longer the database).
  AttachedFile attachedFile() const;

  // Ends the connection without committing: the transaction is rolled back
  // (or just dropped when the connection is already gone). Never throws.
  void abandon();

  // Whether giveUpConnections() (CallWatch.h) gave this open connection up:
  // it only waits to be abandoned.
  bool wasGivenUp() const;

  // Any thread: cancels the statement the connection is running, if any; it
  // fails with the server's "operation was cancelled".
  void cancelStatement();

  // Transaction control. commitRetaining() on a transaction that is not
  // active does nothing, and so do commit() and rollback().
  void commit();
  void commitRetaining();
  void rollback();
  bool inTransaction() const;

  // The next transaction (none may be active) starts with these tables
  // reserved for protected writing: others read them, and their writes wait
  // until it ends. While others are writing them it is asked for again, for
  // as long as any lock is waited for, then fails with LockConflict; the
  // request never waits in the engine's queue, where it would hold up the
  // writers behind it. The tables must exist.
  void reserveTables(std::vector<std::string> tables);

  // Runs a statement without parameters or result in the transaction (DDL,
  // scripts). Keeps the default error action.
  void executeImmediate(const std::string& sql);

  // Creates a new, empty database file (dialect 3, ISO8859_1 default
  // character set) and leaves this connection attached to it.
  void createDatabase(int pageSize = 8192);

  // Drops the attached database and disconnects.
  void dropDatabase();

  // Turns the synchronous page writes of a database on or off, through an
  // attachment of its own made the way connect() makes one.
  static void setForcedWrites(
      const std::string& name, bool on,
      const Credentials& credentials = credentialsFromSettings());

 private:
  friend class Query;
  friend class ConnectionLoan;
  std::unique_ptr<ConnectionState> state_;
  std::optional<FileIdentity> file_;  // seen when connecting
};

// Lends a connection to another thread for a stretch of work. Made by the
// holder when it lends: the connection is then in transit, and nobody may
// use it. The borrowing thread calls take() before its first call; the
// holder destroys the loan once it has joined that thread, and holds the
// connection again. Costs nothing unless IMPORTATION_THREAD_CHECKS is set.
class ConnectionLoan {
 public:
  explicit ConnectionLoan(Connection& lent);
  ~ConnectionLoan();
  ConnectionLoan(const ConnectionLoan&) = delete;
  ConnectionLoan& operator=(const ConnectionLoan&) = delete;

  // On the borrowing thread: it holds the connection from now on.
  void take();

 private:
#ifdef IMPORTATION_THREAD_CHECKS
  Connection& lent_;
  std::thread::id lender_;
#endif
};

#ifndef IMPORTATION_THREAD_CHECKS
inline ConnectionLoan::ConnectionLoan(Connection&) {}
inline ConnectionLoan::~ConnectionLoan() = default;
inline void ConnectionLoan::take() {}
#endif

}  // namespace database
