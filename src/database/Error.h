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
