#pragma once

#include <stdexcept>
#include <string>

namespace database {

// What a failure is about, where the layer can tell from the engine's codes
// (or from its own look at a path): enough for a message to say it in the
// user's words above the engine's text.
enum class Cause {
  Unknown,
  DiskFull,          // no space left on the disk of the database
  InputOutput,       // reading or writing the file failed otherwise
  FileNotFound,      // no such file, or no longer
  NotARegularFile,   // a folder, a device...
  NotADatabase,      // a file, but not a Firebird database
  NoPermission,      // the system refuses the file to the engine
  OpenedElsewhere,   // another program's own engine holds the file
  ShutDown,          // the database is shut down
  OutOfMemory,       // the engine could not get memory
  LinkLoop,          // the path loops through symbolic links
  NameTooLong,       // the path, or one of its names, is too long
  MissingStructure,  // a table, column or procedure named is absent
  Damaged,           // the file's pages are corrupt, or the engine's own
                     // consistency check failed on them
  DataRejected,      // a value or a row the database refuses (a check, a
                     // key, a text too long, a trigger's exception)
};

// Whether the failure is the disk's, the file's or the engine's own rather
// than the statement's: whatever ran cannot simply go on with the next step.
constexpr bool isStorageFailure(Cause cause) {
  switch (cause) {
    case Cause::DiskFull:
    case Cause::InputOutput:
    case Cause::FileNotFound:
    case Cause::NotARegularFile:
    case Cause::NotADatabase:
    case Cause::NoPermission:
    case Cause::OpenedElsewhere:
    case Cause::OutOfMemory:
      return true;
    default:
      return false;
  }
}

// Every failure of the layer. what() is the server's own message text where
// the server gave one.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  Error(const std::string& what, Cause cause)
      : std::runtime_error(what), cause_(cause) {}

  Cause cause() const { return cause_; }
  // The name of the database whose connection failed, as given; empty when
  // the failure is not a connection's.
  const std::string& database() const { return database_; }
  void setDatabase(std::string name) { database_ = std::move(name); }

 private:
  Cause cause_ = Cause::Unknown;
  std::string database_;
};

// Preparing, executing or fetching a statement failed. By the time this
// reaches the caller the other statements of the transaction are closed and
// the transaction is rolled back (the default error action).
class StatementError : public Error {
 public:
  using Error::Error;
};

// Another connection holds a lock on what a statement writes, and the bounded
// wait for it ran out (or that connection committed a change to the same
// row meanwhile). Rolled back like any failed statement.
class LockConflict : public StatementError {
 public:
  using StatementError::StatementError;
};

// The connection itself is gone: the server stopped or shut the attachment
// down, or the network failed. Nothing of the open transaction survives, and
// the connection counts as disconnected afterwards.
class ConnectionLost : public StatementError {
 public:
  using StatementError::StatementError;
};

// A call through a server had no answer and the user gave the connection
// up: nothing of the open transaction is kept (the server rolls it back when
// it drops the attachment), and the connection is never used again.
class ServerNotAnswering : public ConnectionLost {
 public:
  ServerNotAnswering() : ConnectionLost("Le serveur ne répond plus.") {}
};

// A misuse that involves no statement execution: an unknown field or
// parameter name, a text that is not an integer. Nothing is rolled back.
class UsageError : public Error {
 public:
  using Error::Error;
};

// A text the user typed holds a character that ISO8859_1 cannot hold.
class EncodingError : public Error {
 public:
  using Error::Error;
};

}  // namespace database
