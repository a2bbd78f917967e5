#pragma once

#include <memory>
#include <string>
#include <vector>

#include "database/Error.h"
#include "database/Settings.h"

namespace database {

class Query;
struct ConnectionState;

// One database connection with its one transaction: dialect 3, character set
// ISO8859_1 (connection charset and lc_ctype). A plain path opens the
// database embedded; "host:path" or "host/port:path" goes through a server.
//
// The transaction is snapshot (concurrency), wait, read-write; it is started
// by the first statement that needs it and ended by commit(), rollback() or
// disconnect() (which commits).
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

  // Transaction control. commitRetaining() on a transaction that is not
  // active does nothing, and so do commit() and rollback().
  void commit();
  void commitRetaining();
  void rollback();
  bool inTransaction() const;

  // Runs a statement without parameters or result in the transaction (DDL,
  // scripts). Keeps the default error action.
  void executeImmediate(const std::string& sql);

  // Creates a new, empty database file (dialect 3, ISO8859_1 default
  // character set) and leaves this connection attached to it.
  void createDatabase(int pageSize = 8192);

  // Drops the attached database and disconnects.
  void dropDatabase();

 private:
  friend class Query;
  std::unique_ptr<ConnectionState> state_;
};

}  // namespace database
