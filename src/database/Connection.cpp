#include "database/Connection.h"

#include <algorithm>

#include "database/Internal.h"

namespace database {

using Firebird::FbException;

namespace {

constexpr int kDialect = 3;
constexpr const char* kCharSet = "ISO8859_1";

// Snapshot, wait on lock conflicts, read-write.
constexpr unsigned char kTransactionParameters[] = {
    isc_tpb_version3, isc_tpb_concurrency, isc_tpb_wait, isc_tpb_write};

void addConnectionSettings(fb::ParameterBlock& dpb,
                           const Credentials& credentials) {
  dpb.tag(isc_dpb_utf8_filename)
      .text(isc_dpb_user_name, credentials.user)
      .text(isc_dpb_password, credentials.password)
      .text(isc_dpb_lc_ctype, kCharSet)
      .integer(isc_dpb_sql_dialect, kDialect);
}

// "host:path", "host/port:path" and "inet://..." go through a server; a
// plain path, with or without a drive letter, opens the file embedded.
bool throughServer(const std::string& name) {
  const std::size_t colon = name.find(':');
  return colon != std::string::npos && colon >= 2;
}

// Opens the named database through `open` (the provider's attach or create),
// with file names passed as UTF-8.
template <typename Open>
void attach(ConnectionState& state, fb::ParameterBlock& dpb, Open open) {
  try {
    state.remote = throughServer(state.name);
    const fb::Utf8FileNames utf8;
    state.attachment.reset(open(fb::provider(), state.name.c_str(), dpb));
  } catch (const FbException& e) {
    fb::raise(e);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// ConnectionState

Firebird::IAttachment* ConnectionState::attached() {
  if (!attachment) throw UsageError("La base de données n'est pas connectée.");
  return attachment.get();
}

Firebird::ITransaction* ConnectionState::ensureTransaction() {
  if (!transaction) {
    Firebird::IAttachment* att = attached();
    try {
      transaction.reset(att->startTransaction(
          fb::status(), sizeof kTransactionParameters, kTransactionParameters));
    } catch (const FbException& e) {
      fb::raise<StatementError>(e);
    }
  }
  return transaction.get();
}

void ConnectionState::closeCursors(const QueryState* except) {
  for (QueryState* query : queries)
    if (query != except) query->dropResult();
}

void ConnectionState::releaseStatements() {
  for (QueryState* query : queries) query->unprepare();
}

void ConnectionState::rollbackQuietly() {
  if (!transaction) return;
  try {
    transaction->rollback(fb::status());
    transaction.forget();
  } catch (const FbException&) {
    transaction.reset();
  }
}

void ConnectionState::failStatement(const FbException& error,
                                    QueryState* failing) {
  // Read the text first: the clean-up below reuses the thread's status.
  std::string text = fb::messageText(error);
  closeCursors(failing);
  if (failing) failing->dropResult();
  rollbackQuietly();
  throw StatementError(std::move(text));
}

// ---------------------------------------------------------------------------
// Connection

Connection::Connection(Credentials credentials)
    : state_(std::make_unique<ConnectionState>()) {
  state_->owner = this;
  state_->credentials = std::move(credentials);
}

Connection::~Connection() {
  try {
    disconnect();
  } catch (...) {
  }
  // Queries outliving their connection stay usable objects that fail cleanly.
  for (QueryState* query : state_->queries) {
    query->unprepare();
    query->connection = nullptr;
    query->conn = nullptr;
  }
}

void Connection::setDatabaseName(std::string name) {
  state_->name = std::move(name);
}

const std::string& Connection::databaseName() const { return state_->name; }

void Connection::connect() {
  if (state_->attachment) return;
  fb::ParameterBlock dpb(Firebird::IXpbBuilder::DPB);
  addConnectionSettings(dpb, state_->credentials);
  attach(*state_, dpb,
         [](Firebird::IProvider* provider, const char* name,
            fb::ParameterBlock& dpb) {
           return provider->attachDatabase(fb::status(), name, dpb.length(),
                                           dpb.buffer());
         });
}

void Connection::disconnect() {
  if (!state_->attachment) return;
  // Statement handles belong to the attachment: drop them all; the queries
  // prepare again after the next connect.
  state_->closeCursors();
  state_->releaseStatements();
  std::string failure;
  if (state_->transaction) {
    try {
      state_->transaction->commit(fb::status());
      state_->transaction.forget();
    } catch (const FbException& e) {
      failure = fb::messageText(e);
      state_->rollbackQuietly();
    }
  }
  try {
    state_->attachment->detach(fb::status());
    state_->attachment.forget();
  } catch (const FbException&) {
    state_->attachment.reset();
  }
  if (!failure.empty()) throw Error(failure);
}

bool Connection::isConnected() const {
  return static_cast<bool>(state_->attachment);
}

void Connection::commit() {
  if (!state_->transaction) return;
  state_->closeCursors();
  try {
    state_->transaction->commit(fb::status());
    state_->transaction.forget();
  } catch (const FbException& e) {
    // The transaction stays active: the caller may still roll it back.
    fb::raise(e);
  }
}

void Connection::commitRetaining() {
  if (!state_->transaction) return;
  try {
    state_->transaction->commitRetaining(fb::status());
  } catch (const FbException& e) {
    fb::raise(e);
  }
}

void Connection::rollback() {
  if (!state_->transaction) return;
  state_->closeCursors();
  try {
    state_->transaction->rollback(fb::status());
    state_->transaction.forget();
  } catch (const FbException& e) {
    state_->transaction.reset();
    fb::raise(e);
  }
}

bool Connection::inTransaction() const {
  return static_cast<bool>(state_->transaction);
}

void Connection::executeImmediate(const std::string& sql) {
  Firebird::ITransaction* transaction = state_->ensureTransaction();
  try {
    state_->attachment->execute(fb::status(), transaction,
                                static_cast<unsigned>(sql.size()), sql.c_str(),
                                kDialect, nullptr, nullptr, nullptr, nullptr);
  } catch (const FbException& e) {
    state_->failStatement(e, nullptr);
  }
}

void Connection::createDatabase(int pageSize) {
  if (state_->attachment) disconnect();
  fb::ParameterBlock dpb(Firebird::IXpbBuilder::DPB);
  addConnectionSettings(dpb, state_->credentials);
  dpb.integer(isc_dpb_page_size, pageSize)
      .text(isc_dpb_set_db_charset, kCharSet);
  attach(*state_, dpb,
         [](Firebird::IProvider* provider, const char* name,
            fb::ParameterBlock& dpb) {
           return provider->createDatabase(fb::status(), name, dpb.length(),
                                           dpb.buffer());
         });
}

void Connection::dropDatabase() {
  Firebird::IAttachment* att = state_->attached();
  state_->closeCursors();
  state_->releaseStatements();
  state_->rollbackQuietly();
  try {
    att->dropDatabase(fb::status());
    state_->attachment.forget();
  } catch (const FbException& e) {
    fb::raise(e);
  }
}

}  // namespace database
