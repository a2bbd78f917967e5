/*
 * Turns a text with parameters into a prepared Firebird statement, runs it and gives access to its
 * current row. A change of text drops the statement; the next use parses and prepares it again,
 * while named parameter values stay. Running converts these values into the input message, then
 * opens a cursor or receives a single row directly. Field and Parameter hold a query and an index,
 * so they work on the state as it is when called. Results and statements carry the connection's
 * counts of ended transactions and attachments, and a count that has moved on marks them as stale.
 */
#include "database/Query.h"

#include "database/Text.h"

// The statement facade: text and parameters, preparing and running a
// statement, and the Query, Field and Parameter the layers above use. The
// rows of a result are in QueryRows.cpp, blob contents in QueryBlobs.cpp.

#include <algorithm>

#include "database/Internal.h"
#include "database/ValueEncoding.h"

namespace database {

using Firebird::FbException;

namespace {

constexpr unsigned kDialect = 3;

// Clears the nullable bit so that types compare equal whatever the column allows: a nullable
// SQL_VARYING, 449, becomes 448.
WireType describe(Firebird::IMessageMetadata* meta, unsigned i) {
  fb::Status* st = fb::status();
  WireType t;
  t.type = meta->getType(st, i) & ~1u;
  t.length = meta->getLength(st, i);
  t.scale = meta->getScale(st, i);
  t.subType = meta->getSubType(st, i);
  t.charSet = meta->getCharSet(st, i);
  return t;
}

// The offsets hold for this metadata alone, so new metadata needs a new layout.
std::vector<Slot> layout(Firebird::IMessageMetadata* meta) {
  fb::Status* st = fb::status();
  const unsigned count = meta->getCount(st);
  std::vector<Slot> slots(count);
  for (unsigned i = 0; i < count; ++i) {
    slots[i].wire = describe(meta, i);
    slots[i].offset = meta->getOffset(st, i);
    slots[i].nullOffset = meta->getNullOffset(st, i);
  }
  return slots;
}

}  // namespace

// ---------------------------------------------------------------------------
// QueryState

void QueryState::ensureParsed() {
  if (parsed) return;
  statement =
      positional ? parsePositionalParameters(text) : parseNamedParameters(text);
  // Values follow their names across changes of the text; numbered
  // markers start null, their numbers naming other things in another text.
  std::vector<ParamValue> kept(statement.names.size());
  // With values for :a and :b and a new text using :b and :c, b keeps its value, c starts null and
  // a's value is dropped.
  for (std::size_t i = 0; i < statement.names.size() && !positional; ++i)
    for (std::size_t k = 0; k < valueNames.size(); ++k)
      if (sameName(valueNames[k], statement.names[i])) {
        kept[i] = std::move(values[k]);
        break;
      }
  values = std::move(kept);
  valueNames = statement.names;
  paramIndex.clear();
  for (std::size_t i = 0; i < statement.names.size(); ++i)
    paramIndex.emplace_back(statement.names[i], static_cast<int>(i));
  // param() searches this index by halves, so it must be sorted with the same nameLess() it
  // searches with.
  std::sort(
      paramIndex.begin(), paramIndex.end(),
      [](const auto& a, const auto& b) { return nameLess(a.first, b.first); });
  parsed = true;
}

// A result opened when the count was 4 is stale once a commit or rollback makes it 5. A closed
// result is not stale.
bool QueryState::staleResult() const {
  return active && conn && openedIn != conn->transactionsEnded;
}

// The attachment is checked first, since its loss takes the result along too. The handles are
// reset before unprepare(), which then finds nothing to close or free on the server.
void QueryState::dropStale() {
  if (!conn) return;
  if (statementHandle && preparedIn != conn->attachmentsEnded) {
    // Its attachment is gone: the handles are only let go.
    cursor.reset();
    statementHandle.reset();
    unprepare();
  } else if (staleResult()) {
    dropResult();
  }
}

void QueryState::ensurePrepared() {
  if (!conn) throw UsageError("La connexion de la requête n'existe plus.");
  dropStale();
  if (statementHandle) return;
  ensureParsed();
  // Parsing needs no server and is done before; the preparing may wait on one, so it goes through
  // call().
  conn->call([this] { prepareNow(); });
}

void QueryState::prepareNow() {
  Firebird::IAttachment* att = conn->attached();
  Firebird::ITransaction* tra = conn->ensureTransaction();
  fb::Status* st = fb::status();
  // Noted before the prepare, so that unprepare() in the failure paths below sees a statement of
  // the current attachment and frees it.
  preparedIn = conn->attachmentsEnded;
  try {
    statementHandle.reset(
        att->prepare(st, tra, static_cast<unsigned>(statement.sql.size()),
                     statement.sql.c_str(), kDialect,
                     Firebird::IStatement::PREPARE_PREFETCH_METADATA));
    statementType = statementHandle->getType(st);
    hasCursor = (statementHandle->getFlags(st) &
                 Firebird::IStatement::FLAG_HAS_CURSOR) != 0;

    serverInput.reset(statementHandle->getInputMetadata(st));
    const unsigned inCount = serverInput->getCount(st);
    // A count that differs means the text holds a marker the parser did not record. The statement
    // is dropped here because the handler below takes FbException.
    if (inCount != statement.markers.size()) {
      unprepare();
      throw UsageError(
          "Les paramètres de la requête doivent être nommés (:nom).");
    }
    // buildInput() compares its types with these, so they are filled in before it is called.
    declared.resize(inCount);
    for (unsigned i = 0; i < inCount; ++i)
      declared[i] = describe(serverInput.get(), i);
    buildInput(declared);

    output.reset(statementHandle->getOutputMetadata(st));
    outSlots = layout(output.get());
    // A length of 0 tells execute() that the statement gives no output row.
    outLength = outSlots.empty() ? 0 : output->getMessageLength(st);
    fieldNames.resize(outSlots.size());
    fieldIndex.clear();
    for (unsigned i = 0; i < outSlots.size(); ++i) {
      fieldNames[i] = output->getAlias(st, i);
      fieldIndex.emplace_back(fieldNames[i], static_cast<int>(i));
    }
    // A stable sort keeps fields of the same name in column order: with ID, NAME, ID,
    // findField("id") gives 0, not 2.
    std::stable_sort(fieldIndex.begin(), fieldIndex.end(),
                     [](const auto& a, const auto& b) {
                       return nameLess(a.first, b.first);
                     });
  } catch (const FbException& e) {
    // failStatement() throws, so the half-prepared state is cleared first; the next use then
    // prepares afresh.
    unprepare();
    conn->failStatement(e, this);
  }
}

// Returns to the state before preparing but keeps the parameter values. The result goes first, as
// its cursor belongs to the statement.
void QueryState::unprepare() {
  dropResult();
  if (statementHandle) {
    const auto free = [this] {
      try {
        // When free() succeeds it has released the interface as well, so the handle forgets it; a
        // second release would be one too many. After a failure the release is still ours.
        statementHandle->free(fb::status());
        statementHandle.forget();
      } catch (const FbException&) {
        statementHandle.reset();
      }
    };
    if (conn && preparedIn == conn->attachmentsEnded)
      conn->quietly(free);
    else
      statementHandle.reset();  // its attachment is gone
  }
  serverInput.reset();
  input.reset();
  output.reset();
  declared.clear();
  inSlots.clear();
  inBuffer.clear();
  outSlots.clear();
  outLength = 0;
  fieldNames.clear();
  fieldIndex.clear();
  // Unlike dropResult(), this gives the rows' memory back whatever its size.
  rows.clear();
  rows.shrink_to_fit();
  rowStarts.clear();
  rowStarts.shrink_to_fit();
  row.clear();
}

// Describes the input message with the given types and makes a zeroed buffer for it. Slots and
// buffer change together, and what was written in the old buffer is lost.
void QueryState::buildInput(const std::vector<WireType>& types) {
  if (types.empty()) {
    input.reset();
    inSlots.clear();
    inBuffer.clear();
    return;
  }
  fb::Status* st = fb::status();
  fb::Handle<Firebird::IMetadataBuilder> builder(serverInput->getBuilder(st));
  for (unsigned i = 0; i < types.size(); ++i) {
    const WireType& t = types[i];
    // The low bit makes every parameter nullable, whatever the column says.
    builder->setType(st, i, t.type | 1u);
    // The builder starts from the server's description, so a parameter of the declared type needs
    // no more than the nullable bit.
    if (t != declared[i]) {
      builder->setSubType(st, i, t.subType);
      builder->setLength(st, i, t.length);
      builder->setScale(st, i, t.scale);
      builder->setCharSet(st, i, t.charSet);
    }
  }
  input.reset(builder->getMetadata(st));
  inSlots = layout(input.get());
  inBuffer.assign(input->getMessageLength(st), 0);
}

void QueryState::writeInput(Firebird::ITransaction* transaction) {
  const std::size_t count = statement.markers.size();
  if (count == 0) return;
  wanted.resize(count);
  bool changed = false;
  // A name used twice shares one value: for "x=:v or y=:v" both markers are 0 and read values[0].
  for (std::size_t i = 0; i < count; ++i) {
    wanted[i] =
        wantedType(values[statement.markers[i]], declared[i], inSlots[i].wire);
    changed = changed || wanted[i] != inSlots[i].wire;
  }
  // The rebuild must come before the first write, since it replaces the buffer and the offsets.
  if (changed) buildInput(wanted);

  unsigned char* buffer = inBuffer.data();
  for (std::size_t i = 0; i < count; ++i) {
    const ParamValue& v = values[statement.markers[i]];
    const Slot& slot = inSlots[i];
    writeValue(v, slot, buffer);
    const bool hasBytes =
        v.kind == ParamValue::Kind::Text || v.kind == ParamValue::Kind::Blob;
    // Text sent to a blob column becomes a blob as well. Each execution makes a new one in its own
    // transaction, and its identifier goes in after writeValue() has filled the slot.
    if (hasBytes && slot.wire.type == SQL_BLOB)
      createBlob(conn->attachment.get(), transaction, v.bytes,
                 buffer + slot.offset);
  }
}

void QueryState::run(bool asCursor) {
  // The old cursor is closed before its statement runs again. The statement itself stays prepared,
  // so repeated runs skip the prepare.
  dropResult();
  ensurePrepared();
  conn->call([this, asCursor] { execute(asCursor); });
}

void QueryState::execute(bool asCursor) {
  Firebird::ITransaction* tra = conn->ensureTransaction();
  // Read once the transaction is there, this ties the result to it; closeCursor() and
  // staleResult() compare with it later.
  openedIn = conn->transactionsEnded;
  fb::Status* st = fb::status();
  Firebird::IStatement* stmt = statementHandle.get();
  // The row a singleton or a procedure hands back directly.
  const auto gotRow = [this] {
    // There is no cursor behind this row, so the following next() finds no further row and sets
    // the end.
    fetched = 1;
    atEnd = false;
    if (keepRows) {
      keepRow();
    } else {
      rowCount = 1;
    }
  };
  try {
    writeInput(tra);
    active = true;
    // For a select of three rows, open() keeps the cursor to read them all, while execute() ends
    // in one of the next two branches with the first row.
    if (hasCursor && asCursor) {
      cursor.reset(stmt->openCursor(st, tra, input.get(), inBuffer.data(),
                                    output.get(), 0));
      atEnd = !fetchRow();
    } else if (hasCursor && !conn->remote) {
      // Embedded, a cursor closed after its first row is the cheapest way:
      // a singleton would run the statement on to prove there is no second.
      cursor.reset(stmt->openCursor(st, tra, input.get(), inBuffer.data(),
                                    output.get(), 0));
      atEnd = !fetchRow();
      closeCursor();
    } else if (hasCursor) {
      // Through a server, a singleton is one exchange; its first row only.
      row.resize(outLength);
      try {
        stmt->execute(st, tra, input.get(), inBuffer.data(), output.get(),
                      row.data());
        gotRow();
      } catch (const FbException& e) {
        const long code = fb::errorCode(e);
        // No row is an empty result here, not a failure.
        if (code == isc_stream_eof) {
          atEnd = true;
        } else if (code == isc_sing_select_err) {
          // Several rows make a singleton fail, so the statement is run again with a cursor and
          // its first row taken.
          cursor.reset(stmt->openCursor(st, tra, input.get(), inBuffer.data(),
                                        output.get(), 0));
          atEnd = !fetchRow();
          closeCursor();
        } else {
          throw;
        }
      }
    } else if (outLength > 0) {
      // A procedure with outputs: its output row becomes the current row.
      row.resize(outLength);
      stmt->execute(st, tra, input.get(), inBuffer.data(), output.get(),
                    row.data());
      // asCursor plays no part without a cursor: open() and execute() both leave the procedure's
      // row to read.
      gotRow();
    } else {
      stmt->execute(st, tra, input.get(), inBuffer.data(), nullptr, nullptr);
      // After an update, isOpen() is therefore false and eof() true.
      active = false;  // nothing to read
    }
  } catch (const FbException& e) {
    conn->failStatement(e, this);
  }
}

void QueryState::closeCursor() {
  if (!cursor) return;
  const auto close = [this] {
    try {
      // As with free(), a successful close() has released the interface, and the handle must not
      // do so again.
      cursor->close(fb::status());
      cursor.forget();
    } catch (const FbException&) {
      cursor.reset();
    }
  };
  if (conn && openedIn == conn->transactionsEnded)
    conn->quietly(close);
  else
    cursor.reset();  // its transaction has ended, and the cursor with it
}

void QueryState::dropResult() {
  closeCursor();
  active = false;
  atEnd = true;
  rowCount = current = fetched = 0;
  // A large kept result gives its memory back; a small one is reused.
  rows.clear();
  rowStarts.clear();
  // clear() keeps the capacity, so this is the size the result once needed: above 1048576 bytes it
  // is given back, while a buffer of 200000 bytes waits for the next result.
  if (rows.capacity() > (1u << 20)) {
    rows.shrink_to_fit();
    rowStarts.shrink_to_fit();
  }
}

// ---------------------------------------------------------------------------
// Field

bool Field::isNull() const {
  // A Field holds no data of its own: kept across next(), it reads the new row. It must not
  // outlive its query.
  return query_->state_->fieldData(index_) == nullptr;
}

const std::string& Field::name() const {
  // The reference lasts until the statement is dropped, as by a change of text.
  return query_->state_->fieldNames[static_cast<std::size_t>(index_)];
}

std::int64_t Field::asInt64() const {
  const QueryState& s = *query_->state_;
  const unsigned char* p = s.fieldData(index_);
  // Null reads as 0, as in the other number readers; isNull() tells it from a stored 0.
  return p ? readInt64(s.fieldSlot(index_), p, name()) : 0;
}

std::int32_t Field::asInteger() const {
  const QueryState& s = *query_->state_;
  const unsigned char* p = s.fieldData(index_);
  return p ? readInt32(s.fieldSlot(index_), p, name()) : 0;
}

double Field::asDouble() const {
  const QueryState& s = *query_->state_;
  const unsigned char* p = s.fieldData(index_);
  return p ? readDouble(s.fieldSlot(index_), p, name()) : 0;
}

Timestamp Field::asTimestamp() const {
  const QueryState& s = *query_->state_;
  const unsigned char* p = s.fieldData(index_);
  return p ? readTimestamp(s.fieldSlot(index_), p, name()) : Timestamp{};
}

std::string Field::asText() const {
  QueryState& s = *query_->state_;
  const unsigned char* p = s.fieldData(index_);
  if (!p) return {};
  const Slot& slot = s.fieldSlot(index_);
  if (slot.wire.type != SQL_BLOB) return readText(slot, p, name());
  std::string text;
  // The row holds just the blob's identifier, so the contents are read through the connection.
  s.readBlob(p, text);
  return text;
}

// Fills the caller's buffer from a column of any type, and empties it for null so that no earlier
// row's bytes remain.
void Field::readBlob(std::string& buffer) const {
  QueryState& s = *query_->state_;
  const unsigned char* p = s.fieldData(index_);
  if (!p) {
    buffer.clear();
    return;
  }
  const Slot& slot = s.fieldSlot(index_);
  if (slot.wire.type == SQL_BLOB) {
    s.readBlob(p, buffer);
  } else if (isString(slot.wire.type)) {
    buffer.assign(readString(slot, p));
  } else {
    buffer = readText(slot, p, name());
  }
}

// ---------------------------------------------------------------------------
// Parameter

namespace {

// Checks the index on each use, because another text may have fewer parameters. An index still in
// range then means the value now at that place, so take a new Parameter after changing the text.
ParamValue& valueOf(QueryState& s, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= s.values.size())
    throw UsageError("Paramètre inconnu : " + std::to_string(index));
  return s.values[static_cast<std::size_t>(index)];
}

}  // namespace

void Parameter::setNull() {
  // The kind alone says which member counts; the old number or bytes stay, unused.
  valueOf(*query_->state_, index_).kind = ParamValue::Kind::Null;
}

void Parameter::setInteger(std::int32_t value) { setInt64(value); }

void Parameter::setInt64(std::int64_t value) {
  ParamValue& v = valueOf(*query_->state_, index_);
  v.kind = ParamValue::Kind::Integer;
  v.integer = value;
}

void Parameter::setText(std::string_view latin1) {
  ParamValue& v = valueOf(*query_->state_, index_);
  v.kind = ParamValue::Kind::Text;
  // The bytes are copied, so the caller's text need not live until the execution.
  v.bytes.assign(latin1);
}

void Parameter::setDouble(double value) {
  ParamValue& v = valueOf(*query_->state_, index_);
  v.kind = ParamValue::Kind::Double;
  v.real = value;
}

void Parameter::setTimestamp(Timestamp value) {
  ParamValue& v = valueOf(*query_->state_, index_);
  v.kind = ParamValue::Kind::Stamp;
  v.stamp = value;
}

void Parameter::setBlob(std::string_view bytes) {
  ParamValue& v = valueOf(*query_->state_, index_);
  v.kind = ParamValue::Kind::Blob;
  v.bytes.assign(bytes);
}

bool Parameter::isNull() const {
  return valueOf(*query_->state_, index_).kind == ParamValue::Kind::Null;
}

// ---------------------------------------------------------------------------
// Query

Query::Query(Connection& connection) : state_(std::make_unique<QueryState>()) {
  state_->connection = &connection;
  state_->conn = connection.state_.get();
  std::lock_guard lock(state_->conn->queriesMutex);
  // The list holds the state's address, which stays the same for the query's whole life; the
  // destructor takes it out.
  state_->conn->queries.push_back(state_.get());
}

Query::~Query() {
  // What a lost attachment left is let go first; the rest is then freed through the connection,
  // before the query leaves its list.
  state_->dropStale();
  state_->unprepare();
  if (state_->conn) {
    std::lock_guard lock(state_->conn->queriesMutex);
    std::erase(state_->conn->queries, state_.get());
  }
}

// Parameter values survive, so a name that returns in the next text still has its value until set
// again.
void Query::clear() {
  state_->positional = false;
  state_->unprepare();
  state_->text.clear();
  state_->lines = 0;
  state_->parsed = false;
}

void Query::add(std::string_view line) {
  state_->unprepare();
  // Lines are counted rather than the text's length, so an empty first line counts: "" then "x"
  // gives "\nx".
  if (state_->lines > 0) state_->text += '\n';
  state_->text += line;
  ++state_->lines;
  state_->parsed = false;
}

void Query::setText(std::string_view text) {
  state_->positional = false;
  state_->unprepare();
  state_->text.assign(text);
  state_->lines = text.empty() ? 0 : 1;
  state_->parsed = false;
}

void Query::setPositionalText(std::string_view text) {
  setText(text);
  // Set after setText(), which turns it off; the text is parsed later, at its first use.
  state_->positional = true;
}

std::string Query::text() const { return state_->text; }

void Query::setKeepRows(bool keep) {
  state_->dropStale();
  if (keep == state_->keepRows) return;
  // The two modes store rows differently, so an open result cannot change over and is dropped; the
  // statement stays prepared.
  state_->dropResult();
  state_->keepRows = keep;
}

void Query::prepare() { state_->ensurePrepared(); }

void Query::open() { state_->run(true); }

void Query::execute() { state_->run(false); }

// A stale result is just reported as closed here; the next call that may change the state drops
// it.
bool Query::isOpen() const { return state_->active && !state_->staleResult(); }

bool Query::eof() const {
  return !state_->active || state_->atEnd || state_->staleResult();
}

void Query::next() {
  QueryState& s = *state_;
  s.dropStale();
  if (!s.active || s.atEnd) return;
  // After first() on three fetched rows, rows 1 and 2 come from memory, and then the cursor goes
  // on from where it stood.
  if (s.keepRows && s.current + 1 < s.rowCount) {
    s.showRow(s.current + 1);
    return;
  }
  if (!s.cursor) {
    s.atEnd = true;
    return;
  }
  s.conn->call([&s] { s.fetchNext(); });
}

void Query::first() {
  QueryState& s = *state_;
  s.dropStale();
  if (!s.active) throw UsageError("La requête n'est pas ouverte.");
  if (s.rowCount == 0) return;  // an empty result stays at its end
  // Without kept rows each fetch overwrites the last. After one fetch the first row is still in
  // place; after two it is gone.
  if (!s.keepRows && s.fetched > 1)
    throw UsageError(
        "La requête ne garde pas ses lignes : retour à la première "
        "impossible.");
  if (s.keepRows) s.showRow(0);
  // The end may have been reached before; without this the row shown could not be read up to
  // eof().
  s.atEnd = false;
}

void Query::close() {
  // The statement and the values stay, so the query can be opened again without preparing.
  state_->dropStale();
  state_->dropResult();
}

int Query::fieldCount() {
  // Columns are known from preparing alone, so this works before open(), but it needs a connection
  // and may start a transaction.
  state_->ensurePrepared();
  return static_cast<int>(state_->outSlots.size());
}

std::string Query::fieldName(int index) { return field(index).name(); }

std::optional<int> Query::findField(std::string_view name) {
  state_->ensurePrepared();
  const auto& index = state_->fieldIndex;
  const auto found =
      std::lower_bound(index.begin(), index.end(), name,
                       [](const auto& entry, std::string_view key) {
                         return nameLess(entry.first, key);
                       });
  // The search gives the first name not less than the one sought: "B" among A and C stops at C,
  // hence the check for equality.
  if (found == index.end() || !sameName(found->first, name))
    return std::nullopt;
  return found->second;
}

Field Query::field(std::string_view name) {
  const std::optional<int> index = findField(name);
  if (!index) throw UsageError("Champ inconnu : " + displayable(name));
  return Field(*this, *index);
}

Field Query::field(int index) {
  state_->ensurePrepared();
  if (index < 0 || static_cast<std::size_t>(index) >= state_->outSlots.size())
    throw UsageError("Champ inconnu : numéro " + std::to_string(index));
  return Field(*this, index);
}

bool Query::isBlobField(int index) {
  field(index);  // an index out of range is refused there
  return state_->fieldSlot(index).wire.type == SQL_BLOB;
}

int Query::paramCount() const {
  // Parsing is enough here, so parameters can be counted and set before the statement is prepared.
  // ":a, :b, :a" counts as 2.
  state_->ensureParsed();
  return static_cast<int>(state_->statement.names.size());
}

Parameter Query::param(std::string_view name) {
  state_->ensureParsed();
  const auto& index = state_->paramIndex;
  const auto found =
      std::lower_bound(index.begin(), index.end(), name,
                       [](const auto& entry, std::string_view key) {
                         return nameLess(entry.first, key);
                       });
  if (found == index.end() || !sameName(found->first, name))
    throw UsageError("Paramètre inconnu : " + displayable(name));
  return Parameter(*this, found->second);
}

Parameter Query::param(int index) {
  state_->ensureParsed();
  if (index < 0 || static_cast<std::size_t>(index) >= state_->values.size())
    throw UsageError("Paramètre inconnu : numéro " + std::to_string(index));
  return Parameter(*this, index);
}

Connection& Query::connection() const {
  if (!state_->connection)
    throw UsageError("La connexion de la requête n'existe plus.");
  return *state_->connection;
}

}  // namespace database
