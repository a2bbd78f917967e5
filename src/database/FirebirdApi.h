#pragma once

// Access to the Firebird object interface for the rest of database/: the
// master, util and provider interfaces, one reusable status per thread, the
// conversion of a failed call into our exceptions, and small owners of the
// interfaces so that every handle is ended or released exactly once.

#include <firebird/Interface.h>

#include <string>
#include <utility>

#include "database/Error.h"

namespace database::fb {

using Status = Firebird::ThrowStatusWrapper;

Firebird::IMaster* master();
Firebird::IUtil* util();
Firebird::IProvider* provider();

// The status every call of this thread passes; a failed call throws
// Firebird::FbException carrying a copy of it.
Status* status();

// The server's message text of a failed call, as UTF-8.
std::string messageText(const Firebird::IStatus* status);
std::string messageText(const Firebird::FbException& error);

// The first error code of a failed call (isc_... constant), 0 when none.
long errorCode(const Firebird::FbException& error);

// Whether the error vector of a failed call holds `code` anywhere (the first
// code is often a general one: "deadlock" before "update conflict").
bool hasCode(const Firebird::FbException& error, long code);

// What a failure means for the caller beyond its text.
enum class Failure {
  Other,
  LockConflict,    // another connection holds what the statement writes
  ConnectionLost,  // the attachment is gone (network, server shutdown)
};
Failure classify(const Firebird::FbException& error);

// What the failure is about, as far as the engine's codes tell (the system's
// error number inside an I/O error above all).
Cause causeOf(const Firebird::FbException& error);

// The embedded engine of Firebird 3.0 retries a file call for as long as
// errno says "interrupted", without looking at the call's own result: an
// EINTR left over from any interrupted system call of this thread makes its
// next attach or detach spin for ever. Called right before them.
void clearInterruption();

template <class E = Error>
[[noreturn]] void raise(const Firebird::FbException& error) {
  throw E(messageText(error), causeOf(error));
}

// While alive, makes the client read file names as UTF-8 on this thread.
// The client converts names from UTF-8 to the locale's character set (also
// when told they are UTF-8), with a converter it sets up once, at the first
// attachment: under the plain "C" locale of a process that never chose one,
// any accented name would be refused for the rest of the process. Every
// call that carries a file name runs under it.
class Utf8FileNames {
 public:
  Utf8FileNames();
  ~Utf8FileNames();
  Utf8FileNames(const Utf8FileNames&) = delete;
  Utf8FileNames& operator=(const Utf8FileNames&) = delete;

 private:
  void* previous_ = nullptr;
};

// Owns a reference-counted interface. reset() drops it with release(); the
// ending calls (detach, commit, free, close) release the interface themselves
// on success, after which the owner is told with forget().
template <class T>
class Handle {
 public:
  Handle() = default;
  explicit Handle(T* p) : p_(p) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void forget() { p_ = nullptr; }
  void reset(T* p = nullptr) {
    if (p_) p_->release();
    p_ = p;
  }

 private:
  T* p_ = nullptr;
};

// Builds a parameter block (DPB, SPB, ...) and disposes of the builder.
class ParameterBlock {
 public:
  explicit ParameterBlock(unsigned kind);
  ~ParameterBlock();
  ParameterBlock(const ParameterBlock&) = delete;
  ParameterBlock& operator=(const ParameterBlock&) = delete;

  ParameterBlock& tag(unsigned char tag);
  ParameterBlock& integer(unsigned char tag, int value);
  ParameterBlock& byte(unsigned char tag, unsigned char value);
  ParameterBlock& text(unsigned char tag, const std::string& value);
  unsigned length();
  const unsigned char* buffer();

 private:
  Firebird::IXpbBuilder* builder_;
};

}  // namespace database::fb
