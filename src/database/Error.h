#pragma once

#include <stdexcept>
#include <string>

namespace database {

// Every failure of the layer. what() is the server's own message text where
// the server gave one.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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
