#include "database/FirebirdApi.h"

#include <locale.h>

#include <cerrno>
#include <vector>

#include "database/Text.h"

namespace database::fb {

Firebird::IMaster* master() {
  static Firebird::IMaster* const instance =
      Firebird::fb_get_master_interface();
  return instance;
}

Firebird::IUtil* util() {
  static Firebird::IUtil* const instance = master()->getUtilInterface();
  return instance;
}

Firebird::IProvider* provider() {
  // Kept for the life of the process: the dispatcher routes a plain path to
  // the embedded engine and "host:path" to the remote provider.
  static Firebird::IProvider* const instance = master()->getDispatcher();
  return instance;
}

Status* status() {
  struct PerThread {
    PerThread() : raw(master()->getStatus()), wrapper(raw) {}
    ~PerThread() { raw->dispose(); }
    Firebird::IStatus* raw;
    Status wrapper;
  };
  thread_local PerThread perThread;
  return &perThread.wrapper;
}

std::string messageText(const Firebird::IStatus* status) {
  std::vector<char> buffer(8192);
  util()->formatStatus(buffer.data(), static_cast<unsigned>(buffer.size()),
                       const_cast<Firebird::IStatus*>(status));
  std::string text(buffer.data());
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  return toUtf8(std::move(text));
}

std::string messageText(const Firebird::FbException& error) {
  return messageText(error.getStatus());
}

long errorCode(const Firebird::FbException& error) {
  const ISC_STATUS* vector = error.getStatus()->getErrors();
  return vector && vector[0] == isc_arg_gds ? static_cast<long>(vector[1]) : 0;
}

bool hasCode(const Firebird::FbException& error, long code) {
  const ISC_STATUS* v = error.getStatus()->getErrors();
  while (v && *v != isc_arg_end) {
    const ISC_STATUS kind = v[0];
    if (kind == isc_arg_gds && v[1] == code) return true;
    // Every argument is a tag and one value, but for the counted strings.
    v += kind == isc_arg_cstring ? 3 : 2;
  }
  return false;
}

Failure classify(const Firebird::FbException& error) {
  for (const long code :
       {isc_network_error, isc_net_read_err, isc_net_write_err,
        isc_lost_db_connection, isc_conn_lost, isc_att_shutdown, isc_shutdown})
    if (hasCode(error, code)) return Failure::ConnectionLost;
  for (const long code :
       {isc_deadlock, isc_update_conflict, isc_lock_conflict, isc_lock_timeout})
    if (hasCode(error, code)) return Failure::LockConflict;
  return Failure::Other;
}

void clearInterruption() { errno = 0; }

std::string toUtf8(std::string text) {
  if (isValidUtf8(text)) return text;
  return fromLatin1(text);
}

Utf8FileNames::Utf8FileNames() {
  static const locale_t utf8 =
      newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8) previous_ = uselocale(utf8);
}

Utf8FileNames::~Utf8FileNames() {
  if (previous_) uselocale(static_cast<locale_t>(previous_));
}

ParameterBlock::ParameterBlock(unsigned kind) {
  try {
    builder_ = util()->getXpbBuilder(status(), kind, nullptr, 0);
  } catch (const Firebird::FbException& e) {
    raise(e);
  }
}

ParameterBlock::~ParameterBlock() { builder_->dispose(); }

ParameterBlock& ParameterBlock::tag(unsigned char tag) {
  try {
    builder_->insertTag(status(), tag);
  } catch (const Firebird::FbException& e) {
    raise(e);
  }
  return *this;
}

ParameterBlock& ParameterBlock::integer(unsigned char tag, int value) {
  try {
    builder_->insertInt(status(), tag, value);
  } catch (const Firebird::FbException& e) {
    raise(e);
  }
  return *this;
}

ParameterBlock& ParameterBlock::byte(unsigned char tag, unsigned char value) {
  try {
    builder_->insertBytes(status(), tag, &value, 1);
  } catch (const Firebird::FbException& e) {
    raise(e);
  }
  return *this;
}

ParameterBlock& ParameterBlock::text(unsigned char tag,
                                     const std::string& value) {
  try {
    builder_->insertString(status(), tag, value.c_str());
  } catch (const Firebird::FbException& e) {
    raise(e);
  }
  return *this;
}

unsigned ParameterBlock::length() {
  try {
    return builder_->getBufferLength(status());
  } catch (const Firebird::FbException& e) {
    raise(e);
  }
}

const unsigned char* ParameterBlock::buffer() {
  try {
    return builder_->getBuffer(status());
  } catch (const Firebird::FbException& e) {
    raise(e);
  }
}

}  // namespace database::fb
