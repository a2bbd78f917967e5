#include "database/FirebirdApi.h"

#include <ibase.h>
#include <locale.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string_view>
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
  return displayable(text);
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

namespace {

// One argument of an error vector: its tag and its value, a text for the
// string kinds.
struct Argument {
  ISC_STATUS kind = isc_arg_end;
  ISC_STATUS number = 0;
  std::string_view text;
};

template <typename Visit>
void forEachArgument(const Firebird::FbException& error, Visit visit) {
  const ISC_STATUS* v = error.getStatus()->getErrors();
  while (v && *v != isc_arg_end) {
    Argument argument{v[0], v[1], {}};
    switch (v[0]) {
      case isc_arg_cstring:
        argument.number = 0;
        argument.text = std::string_view(reinterpret_cast<const char*>(v[2]),
                                         static_cast<std::size_t>(v[1]));
        v += 3;
        visit(argument);
        continue;
      case isc_arg_string:
      case isc_arg_interpreted:
      case isc_arg_sql_state:
        argument.number = 0;
        argument.text = reinterpret_cast<const char*>(v[1]);
        break;
      default:
        break;
    }
    v += 2;
    visit(argument);
  }
}

// The system's reason inside an I/O error: an error number when the engine
// ran here, the server system's own text when it came over the network
// (a Linux or a Windows server).
Cause systemCause(const Firebird::FbException& error) {
  Cause cause = Cause::InputOutput;
  const auto byNumber = [](ISC_STATUS number) {
    switch (number) {
      case ENOSPC:
      case EDQUOT:
        return Cause::DiskFull;
      case ENOENT:
      case ENOTDIR:
        return Cause::FileNotFound;
      case EACCES:
      case EPERM:
      case EROFS:
        return Cause::NoPermission;
      case EISDIR:
        return Cause::NotARegularFile;
      default:
        return Cause::InputOutput;
    }
  };
  const auto byText = [](std::string_view text) {
    struct Known {
      std::string_view text;
      Cause cause;
    };
    static constexpr Known kKnown[] = {
        {"No space left on device", Cause::DiskFull},
        {"Disk quota exceeded", Cause::DiskFull},
        {"There is not enough space on the disk.", Cause::DiskFull},
        {"No such file or directory", Cause::FileNotFound},
        {"The system cannot find the file specified.", Cause::FileNotFound},
        {"The system cannot find the path specified.", Cause::FileNotFound},
        {"Permission denied", Cause::NoPermission},
        {"Operation not permitted", Cause::NoPermission},
        {"Read-only file system", Cause::NoPermission},
        {"Access is denied.", Cause::NoPermission},
        {"Is a directory", Cause::NotARegularFile},
        // The engine's own words for a file shorter than a database header.
        {"File size is less than expected", Cause::NotADatabase},
    };
    for (const Known& known : kKnown)
      if (text == known.text) return known.cause;
    return Cause::InputOutput;
  };
  constexpr ISC_STATUS kErrorDiskFull = 112, kErrorHandleDiskFull = 39;
  forEachArgument(error, [&](const Argument& argument) {
    if (cause != Cause::InputOutput) return;
    if (argument.kind == isc_arg_unix)
      cause = byNumber(argument.number);
    else if (argument.kind == isc_arg_win32 &&
             (argument.number == kErrorDiskFull ||
              argument.number == kErrorHandleDiskFull))
      cause = Cause::DiskFull;
    else if (argument.kind == isc_arg_interpreted ||
             argument.kind == isc_arg_string ||
             argument.kind == isc_arg_cstring)
      cause = byText(argument.text);
  });
  return cause;
}

// "no permission for read-write access to database ...", not the same code
// about a table's privileges.
bool refusedDatabaseAccess(const Firebird::FbException& error) {
  bool afterCode = false, database = false;
  int strings = 0;
  forEachArgument(error, [&](const Argument& argument) {
    if (argument.kind == isc_arg_gds) {
      afterCode = argument.number == isc_no_priv;
      strings = 0;
    } else if (afterCode && argument.kind == isc_arg_string && ++strings == 2) {
      database = database || argument.text == "database";
    }
  });
  return database;
}

}  // namespace

Cause causeOf(const Firebird::FbException& error) {
  // The most telling code first: an I/O error names the failed call, the
  // code after it says why.
  if (hasCode(error, isc_already_opened)) return Cause::OpenedElsewhere;
  if (hasCode(error, isc_shutdown) || hasCode(error, isc_shutinprog))
    return Cause::ShutDown;
  if (hasCode(error, isc_bad_db_format)) return Cause::NotADatabase;
  if (hasCode(error, isc_io_error)) return systemCause(error);
  if (refusedDatabaseAccess(error)) return Cause::NoPermission;
  if (hasCode(error, isc_virmemexh)) return Cause::OutOfMemory;
  // "Table unknown", "Column unknown"..., and a column a declared type
  // names (TYPE OF COLUMN) that the table lacks.
  for (const long code :
       {isc_dsql_relation_err, isc_dsql_field_err, isc_dsql_procedure_err,
        isc_dsql_function_err, isc_dyn_column_does_not_exist})
    if (hasCode(error, code)) return Cause::MissingStructure;
  // Pages that are not what they should be (a failing disk, a copy made
  // while the file was written), and the engine's consistency check on
  // them.
  for (const long code : {isc_bug_check, isc_db_corrupt, isc_badpage,
                          isc_bad_checksum, isc_page_type_err})
    if (hasCode(error, code)) return Cause::Damaged;
  // Data exceptions and integrity constraints, and the exceptions of the
  // database's own triggers and procedures.
  char state[6] = {};
  fb_sqlstate(state, error.getStatus()->getErrors());
  const std::string_view sqlClass(state, 2);
  if (sqlClass == "22" || sqlClass == "23" || sqlClass == "27" ||
      hasCode(error, isc_except) || hasCode(error, isc_except2))
    return Cause::DataRejected;
  return Cause::Unknown;
}

void clearInterruption() { errno = 0; }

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
