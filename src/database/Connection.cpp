#include "database/Connection.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include "database/CallWatch.h"
#include "database/Internal.h"

namespace database {

using Firebird::FbException;

namespace {

constexpr int kDialect = 3;
constexpr const char* kCharSet = "ISO8859_1";

// A plain path tries the local server first (its loopback provider), then
// the engine embedded in this process.
constexpr const char* kServerFirst = "Providers=Loopback,Engine12";
constexpr const char* kEmbeddedOnly = "Providers=Engine12";

// Snapshot, wait on lock conflicts (for kLockWaitSeconds at most),
// read-write. A transaction that reserves tables for protected writing does
// not wait: a request for them that waited in the engine's queue would hold
// up the writers queued behind it, the very programs it waits for.
std::vector<unsigned char> transactionParameters(
    const std::vector<std::string>& reserved) {
  fb::ParameterBlock block(Firebird::IXpbBuilder::TPB);
  block.tag(isc_tpb_concurrency).tag(isc_tpb_write);
  if (reserved.empty())
    block.tag(isc_tpb_wait).integer(isc_tpb_lock_timeout, kLockWaitSeconds);
  else
    block.tag(isc_tpb_nowait);
  for (const std::string& table : reserved)
    block.text(isc_tpb_lock_write, table).tag(isc_tpb_protected);
  const unsigned char* bytes = block.buffer();
  return std::vector<unsigned char>(bytes, bytes + block.length());
}

const std::vector<unsigned char>& usualTransactionParameters() {
  static const std::vector<unsigned char> tpb = transactionParameters({});
  return tpb;
}

void addConnectionSettings(fb::ParameterBlock& dpb,
                           const Credentials& credentials,
                           const char* providers) {
  dpb.tag(isc_dpb_utf8_filename)
      .text(isc_dpb_user_name, credentials.user)
      .text(isc_dpb_password, credentials.password)
      .text(isc_dpb_lc_ctype, kCharSet)
      .integer(isc_dpb_sql_dialect, kDialect);
  if (providers) dpb.text(isc_dpb_config, providers);
}

// Whether an attachment goes through a server: the remote interface adds
// its own entry to the engine's version strings.
bool throughServer(Firebird::IAttachment* attachment) {
  const unsigned char items[] = {isc_info_firebird_version, isc_info_end};
  unsigned char answer[512] = {};
  attachment->getInfo(fb::status(), sizeof items, items, sizeof answer, answer);
  return answer[0] == isc_info_firebird_version && answer[3] > 1;
}

using Open = Firebird::IAttachment* (*)(Firebird::IProvider*, const char*,
                                        fb::ParameterBlock&);

// Opens the named database through `open` (the provider's attach or create),
// file names passed as UTF-8, by the route a name of its kind takes.
// `extra` adds what the caller needs to the parameter block.
template <typename Extra>
fb::Handle<Firebird::IAttachment> openByRoute(const std::string& name,
                                              const Credentials& credentials,
                                              Open open, Extra extra,
                                              Route& route) {
  checkPlainPath(name);
  const auto attempt = [&](const char* providers) {
    fb::ParameterBlock dpb(Firebird::IXpbBuilder::DPB);
    addConnectionSettings(dpb, credentials, providers);
    extra(dpb);
    const fb::Utf8FileNames utf8;
    fb::clearInterruption();
    return fb::Handle<Firebird::IAttachment>(
        open(fb::provider(), name.c_str(), dpb));
  };
  try {
    fb::Handle<Firebird::IAttachment> attachment;
    if (!isPlainPath(name)) {
      attachment = attempt(nullptr);
      route = Route::Server;
      return attachment;
    }
    try {
      attachment = attempt(kServerFirst);
    } catch (const FbException& e) {
      // No server listens here, or it cannot open the file: the file is the
      // embedded engine's, whose own reason tells a failure. Any other
      // answer (a refused login above all) came from a server and stands.
      if (!fb::hasCode(e, isc_network_error) && !fb::hasCode(e, isc_io_error))
        throw;
      attachment = attempt(kEmbeddedOnly);
    }
    route =
        throughServer(attachment.get()) ? Route::LocalServer : Route::Embedded;
    return attachment;
  } catch (const FbException& e) {
    fb::raise(e);
  }
}

Firebird::IAttachment* attachExisting(Firebird::IProvider* provider,
                                      const char* name,
                                      fb::ParameterBlock& dpb) {
  return provider->attachDatabase(fb::status(), name, dpb.length(),
                                  dpb.buffer());
}

Firebird::IAttachment* createNew(Firebird::IProvider* provider,
                                 const char* name, fb::ParameterBlock& dpb) {
  return provider->createDatabase(fb::status(), name, dpb.length(),
                                  dpb.buffer());
}

}  // namespace

// ---------------------------------------------------------------------------
// ConnectionState

Firebird::IAttachment* ConnectionState::attached() {
  if (!attachment) throw UsageError("La base de données n'est pas connectée.");
  return attachment.get();
}

Firebird::ITransaction* ConnectionState::ensureTransaction() {
  if (transaction) return transaction.get();
  Firebird::IAttachment* att = attached();
  // A reservation serves the one transaction it was asked for.
  const bool reserving = !reserved.empty();
  const std::vector<unsigned char> tpb =
      reserving ? transactionParameters(std::exchange(reserved, {}))
                : usualTransactionParameters();
  // Tables others are writing are asked for again until they are free, as
  // long as any lock is waited for; a cancel ends the wait.
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::seconds(kLockWaitSeconds);
  cancelRequested = false;
  for (;;) {
    try {
      transaction.reset(att->startTransaction(
          fb::status(), static_cast<unsigned>(tpb.size()), tpb.data()));
      return transaction.get();
    } catch (const FbException& e) {
      if (!reserving || fb::classify(e) != fb::Failure::LockConflict ||
          std::chrono::steady_clock::now() >= until || cancelRequested)
        failStatement(e, nullptr);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void ConnectionState::setAttachment(fb::Handle<Firebird::IAttachment> opened) {
  std::lock_guard lock(cancelMutex);
  attachment = std::move(opened);
  cancelTarget = attachment.get();
  givenUp = false;
}

void ConnectionState::attachmentEnded() {
  {
    std::lock_guard lock(cancelMutex);
    cancelTarget = nullptr;
  }
  ++attachmentsEnded;
  transactionEnded();
}

void ConnectionState::transactionEnded() { ++transactionsEnded; }

void ConnectionState::closeCursors(const QueryState* except) {
  std::lock_guard lock(queriesMutex);
  for (QueryState* query : queries)
    if (query != except) query->dropResult();
}

void ConnectionState::releaseStatements() {
  std::lock_guard lock(queriesMutex);
  for (QueryState* query : queries) query->unprepare();
}

void ConnectionState::rollbackQuietly() {
  if (!transaction) return;
  transactionEnded();
  try {
    fb::clearInterruption();
    transaction->rollback(fb::status());
    transaction.forget();
  } catch (const FbException&) {
    transaction.reset();
  }
}

void ConnectionState::detachQuietly() {
  attachmentEnded();
  try {
    fb::clearInterruption();
    attachment->detach(fb::status());
    attachment.forget();
  } catch (const FbException&) {
    attachment.reset();
  }
}

void ConnectionState::forgetAttachment() {
  // The statements of the other queries still hold the attachment: its
  // handles are released only once no query holds one (see connect() and
  // the destructor).
  attachmentEnded();
  lostHandles.push_back(std::move(transaction));
  lostAttachments.push_back(std::move(attachment));
}

void ConnectionState::releaseLostHandles() {
  releaseStatements();
  lostHandles.clear();
  lostAttachments.clear();
}

void ConnectionState::failStatement(const FbException& error,
                                    QueryState* failing) {
  // Read the text first: the clean-up below reuses the thread's status.
  std::string text = fb::messageText(error);
  const fb::Failure failure = fb::classify(error);
  const Cause cause = fb::causeOf(error);
  if (failing) failing->dropResult();
  if (failure == fb::Failure::ConnectionLost) {
    forgetAttachment();
    if (givenUp) throw ServerNotAnswering();
    raise(ConnectionLost(std::move(text), cause));
  }
  rollbackQuietly();
  if (failure == fb::Failure::LockConflict)
    raise(LockConflict(std::move(text)));
  raise(StatementError(std::move(text), cause));
}

void ConnectionState::fail(const FbException& error) {
  std::string text = fb::messageText(error);
  if (fb::classify(error) == fb::Failure::ConnectionLost) {
    forgetAttachment();
    if (givenUp) throw ServerNotAnswering();
    raise(ConnectionLost(std::move(text), fb::causeOf(error)));
  }
  raise(Error(std::move(text), fb::causeOf(error)));
}

#ifdef IMPORTATION_THREAD_CHECKS
void ConnectionState::checkHolder() const {
  if (holder.load(kRelaxed) == std::this_thread::get_id()) return;
  if (callThread && callThread->isCurrent()) return;
  std::fprintf(stderr,
               "importation: a thread that does not hold the connection to "
               "\"%s\" called into the engine through it\n",
               name.c_str());
  std::abort();
}
#endif

// ---------------------------------------------------------------------------
// ConnectionLoan

#ifdef IMPORTATION_THREAD_CHECKS
ConnectionLoan::ConnectionLoan(Connection& lent)
    : lent_(lent), lender_(std::this_thread::get_id()) {
  lent_.state_->checkHolder();
  lent_.state_->holder.store(std::thread::id(), ConnectionState::kRelaxed);
}

ConnectionLoan::~ConnectionLoan() {
  lent_.state_->holder.store(lender_, ConnectionState::kRelaxed);
}

void ConnectionLoan::take() { lent_.state_->becomeHolder(); }
#endif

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
  std::lock_guard lock(state_->queriesMutex);
  for (QueryState* query : state_->queries) {
    query->unprepare();
    query->connection = nullptr;
    query->conn = nullptr;
  }
  state_->queries.clear();
}

void Connection::setDatabaseName(std::string name) {
  state_->name = std::move(name);
}

const std::string& Connection::databaseName() const { return state_->name; }

void Connection::connect() {
  if (state_->attachment) return;
  // The thread that connects holds the connection.
  state_->becomeHolder();
  state_->releaseLostHandles();
  // An attachment through a server that stops answering counts as a call
  // in flight; a plain path may go through the local server.
  const CallInFlight inFlight(*state_, true);
  try {
    state_->setAttachment(attachWatched(
        [name = state_->name, credentials = state_->credentials](Route& route) {
          return openByRoute(
              name, credentials, attachExisting, [](fb::ParameterBlock&) {},
              route);
        },
        state_->route));
  } catch (const ServerNotAnswering&) {
    // Never connected: nothing to let go.
    state_->givenUp = false;
    throw;
  }
  state_->remote = state_->route != Route::Embedded;
  file_ = identityOf(state_->name);
}

void Connection::disconnect() {
  if (!state_->attachment) return;
  // A connection given up is only let go.
  if (state_->givenUp) {
    abandon();
    return;
  }
  std::string failure;
  state_->call([this, &failure] {
    // Statement handles belong to the attachment: drop them all; the
    // queries prepare again after the next connect.
    state_->closeCursors();
    state_->releaseStatements();
    if (state_->transaction) {
      state_->transactionEnded();
      try {
        fb::clearInterruption();
        state_->transaction->commit(fb::status());
        state_->transaction.forget();
      } catch (const FbException& e) {
        failure = fb::messageText(e);
        state_->rollbackQuietly();
      }
    }
    state_->detachQuietly();
  });
  if (!failure.empty()) throw Error(failure);
}

bool Connection::isConnected() const {
  return static_cast<bool>(state_->attachment);
}

Route Connection::route() const { return state_->route; }

AttachedFile Connection::attachedFile() const {
  return state_->attachment ? compare(file_, state_->name)
                            : AttachedFile::Unknown;
}

void Connection::abandon() {
  if (!state_->attachment) return;
  // Through a server given up, the attachment was cut: each call below
  // fails at once.
  state_->quietly([this] {
    state_->closeCursors();
    state_->releaseStatements();
    state_->rollbackQuietly();
    state_->detachQuietly();
  });
}

bool Connection::wasGivenUp() const {
  return state_->attachment && state_->givenUp;
}

void Connection::cancelStatement() {
  state_->cancelRequested = true;
  state_->cancel(fb_cancel_raise);
}

void Connection::commit() {
  if (!state_->transaction) return;
  state_->call([this] {
    state_->closeCursors();
    try {
      state_->transaction->commit(fb::status());
      state_->transaction.forget();
      state_->transactionEnded();
    } catch (const FbException& e) {
      // The transaction stays active: the caller may still roll it back.
      state_->fail(e);
    }
  });
}

void Connection::commitRetaining() {
  if (!state_->transaction) return;
  state_->call([this] {
    try {
      state_->transaction->commitRetaining(fb::status());
    } catch (const FbException& e) {
      state_->fail(e);
    }
  });
}

void Connection::rollback() {
  if (!state_->transaction) return;
  state_->call([this] {
    state_->closeCursors();
    state_->transactionEnded();
    try {
      fb::clearInterruption();
      state_->transaction->rollback(fb::status());
      state_->transaction.forget();
    } catch (const FbException& e) {
      state_->transaction.reset();
      state_->fail(e);
    }
  });
}

void Connection::reserveTables(std::vector<std::string> tables) {
  if (state_->transaction)
    throw UsageError(
        "Une réservation de tables demande une transaction neuve.");
  state_->reserved = std::move(tables);
}

bool Connection::inTransaction() const {
  return static_cast<bool>(state_->transaction);
}

void Connection::executeImmediate(const std::string& sql) {
  state_->call([this, &sql] {
    Firebird::ITransaction* transaction = state_->ensureTransaction();
    try {
      state_->attachment->execute(
          fb::status(), transaction, static_cast<unsigned>(sql.size()),
          sql.c_str(), kDialect, nullptr, nullptr, nullptr, nullptr);
    } catch (const FbException& e) {
      state_->failStatement(e, nullptr);
    }
  });
}

void Connection::createDatabase(int pageSize) {
  if (state_->attachment) disconnect();
  state_->becomeHolder();
  state_->releaseLostHandles();
  state_->setAttachment(openByRoute(
      state_->name, state_->credentials, createNew,
      [pageSize](fb::ParameterBlock& dpb) {
        dpb.integer(isc_dpb_page_size, pageSize)
            .text(isc_dpb_set_db_charset, kCharSet);
      },
      state_->route));
  state_->remote = state_->route != Route::Embedded;
  file_ = identityOf(state_->name);
}

void Connection::dropDatabase() {
  state_->checkHolder();
  Firebird::IAttachment* att = state_->attached();
  state_->closeCursors();
  state_->releaseStatements();
  state_->rollbackQuietly();
  try {
    att->dropDatabase(fb::status());
    state_->attachmentEnded();
    state_->attachment.forget();
  } catch (const FbException& e) {
    state_->fail(e);
  }
}

void Connection::setForcedWrites(const std::string& name, bool on,
                                 const Credentials& credentials) {
  Route route;
  fb::Handle<Firebird::IAttachment> attachment = openByRoute(
      name, credentials, attachExisting,
      [on](fb::ParameterBlock& dpb) {
        dpb.integer(isc_dpb_force_write, on ? 1 : 0);
      },
      route);
  try {
    fb::clearInterruption();
    attachment->detach(fb::status());
    attachment.forget();
  } catch (const FbException& e) {
    fb::raise(e);
  }
}

}  // namespace database
