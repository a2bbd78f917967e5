#include "database/Query.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "database/Internal.h"
#include "database/Text.h"

namespace database {

using Firebird::FbException;
using Firebird::IStatus;

namespace {

constexpr unsigned kDialect = 3;
constexpr unsigned kMaxSegment = 65535;
constexpr unsigned kMaxVarchar = 32765;

bool isExact(unsigned type) {
  return type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64;
}
bool isFloating(unsigned type) {
  return type == SQL_DOUBLE || type == SQL_FLOAT || type == SQL_D_FLOAT;
}
bool isString(unsigned type) { return type == SQL_TEXT || type == SQL_VARYING; }

std::int64_t powerOf10(int n) {
  std::int64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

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

// The value scaled for an exact numeric slot, when it fits there.
bool scaledFits(std::int64_t value, const WireType& t, std::int64_t& scaled) {
  if (t.scale > 0 || t.scale < -18) return false;
  if (__builtin_mul_overflow(value, powerOf10(-t.scale), &scaled)) return false;
  switch (t.type) {
    case SQL_SHORT:
      return scaled >= std::numeric_limits<std::int16_t>::min() &&
             scaled <= std::numeric_limits<std::int16_t>::max();
    case SQL_LONG:
      return scaled >= std::numeric_limits<std::int32_t>::min() &&
             scaled <= std::numeric_limits<std::int32_t>::max();
    default:
      return true;
  }
}

unsigned roundedLength(std::size_t n) {
  unsigned length = 64;
  while (length < n) length *= 2;
  return std::min(length, kMaxVarchar);
}

// The type a value travels as: the server's declared type whenever the
// value can be written there as it is, otherwise the value's own type, which
// the server then converts (and refuses with its own message when it must).
WireType wantedType(const ParamValue& v, const WireType& declared,
                    const WireType& current) {
  using Kind = ParamValue::Kind;
  if (declared.type == SQL_NULL || v.kind == Kind::Null)
    return v.kind == Kind::Null ? current : declared;
  switch (v.kind) {
    case Kind::Integer: {
      std::int64_t scaled;
      if ((isExact(declared.type) && scaledFits(v.integer, declared, scaled)) ||
          isFloating(declared.type))
        return declared;
      return WireType{SQL_INT64, 8, 0, 0, 0};
    }
    case Kind::Double:
      if (isFloating(declared.type)) return declared;
      return WireType{SQL_DOUBLE, 8, 0, 0, 0};
    case Kind::Stamp:
      if (declared.type == SQL_TIMESTAMP || declared.type == SQL_TYPE_DATE ||
          declared.type == SQL_TYPE_TIME)
        return declared;
      return WireType{SQL_TIMESTAMP, 8, 0, 0, 0};
    case Kind::Text:
    case Kind::Blob: {
      const std::size_t n = v.bytes.size();
      if ((isString(declared.type) && n <= declared.length) ||
          declared.type == SQL_BLOB)
        return declared;
      const unsigned charSet = isString(declared.type) ? declared.charSet : 0;
      if (n <= kMaxVarchar) {
        if (current.type == SQL_VARYING && current != declared &&
            current.length >= n && current.charSet == charSet)
          return current;
        return WireType{SQL_VARYING, roundedLength(n), 0, 0, charSet};
      }
      return WireType{SQL_BLOB, 8, 0, isString(declared.type) ? 1 : 0, charSet};
    }
    case Kind::Null:
      break;
  }
  return current;
}

// Days since 17 November 1858, as the server counts them.
std::int32_t encodeDate(int year, int month, int day) {
  if (month > 2) {
    month -= 3;
  } else {
    month += 9;
    year -= 1;
  }
  const std::int64_t c = year / 100;
  const std::int64_t ya = year - 100 * c;
  return static_cast<std::int32_t>((146097 * c) / 4 + (1461 * ya) / 4 +
                                   (153 * month + 2) / 5 + day + 1721119 -
                                   2400001);
}

void decodeDate(std::int32_t date, int& year, int& month, int& day) {
  std::int64_t nday = static_cast<std::int64_t>(date) + 2400001 - 1721119;
  const std::int64_t century = (4 * nday - 1) / 146097;
  nday = 4 * nday - 1 - 146097 * century;
  std::int64_t d = nday / 4;
  nday = (4 * d + 3) / 1461;
  d = 4 * d + 3 - 1461 * nday;
  d = (d + 4) / 4;
  std::int64_t m = (5 * d - 3) / 153;
  d = 5 * d - 3 - 153 * m;
  d = (d + 5) / 5;
  std::int64_t y = 100 * century + nday;
  if (m < 10) {
    m += 3;
  } else {
    m -= 9;
    y += 1;
  }
  year = static_cast<int>(y), month = static_cast<int>(m),
  day = static_cast<int>(d);
}

std::string formatDate(std::int32_t date) {
  int y, m, d;
  decodeDate(date, y, m, d);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, m, d);
  return buffer;
}

std::string formatTime(std::uint32_t time) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u.%04u", time / 36000000u,
                time / 600000u % 60u, time / 10000u % 60u, time % 10000u);
  return buffer;
}

std::string formatExact(std::int64_t value, int scale) {
  std::string digits = std::to_string(value);
  if (scale >= 0) return digits;
  const bool negative = value < 0;
  if (negative) digits.erase(0, 1);
  const auto places = static_cast<std::size_t>(-scale);
  if (digits.size() <= places)
    digits.insert(0, places - digits.size() + 1, '0');
  digits.insert(digits.size() - places, 1, '.');
  return negative ? "-" + digits : digits;
}

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

template <class T>
T readRaw(const unsigned char* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

template <class T>
void writeRaw(unsigned char* p, T value) {
  std::memcpy(p, &value, sizeof value);
}

std::int64_t exactValue(const Slot& slot, const unsigned char* p) {
  switch (slot.wire.type) {
    case SQL_SHORT:
      return readRaw<std::int16_t>(p);
    case SQL_LONG:
      return readRaw<std::int32_t>(p);
    default:
      return readRaw<std::int64_t>(p);
  }
}

double floatingValue(const Slot& slot, const unsigned char* p) {
  return slot.wire.type == SQL_FLOAT ? readRaw<float>(p) : readRaw<double>(p);
}

std::string_view stringValue(const Slot& slot, const unsigned char* p) {
  if (slot.wire.type == SQL_VARYING)
    return {reinterpret_cast<const char*>(p) + 2, readRaw<std::uint16_t>(p)};
  return {reinterpret_cast<const char*>(p), slot.wire.length};
}

}  // namespace

// ---------------------------------------------------------------------------
// Timestamp

Timestamp Timestamp::fromParts(int year, int month, int day, int hour,
                               int minute, int second, int fractions) {
  Timestamp t;
  t.date = encodeDate(year, month, day);
  t.time = static_cast<std::uint32_t>(
      ((hour * 60 + minute) * 60 + second) * 10000 + fractions);
  return t;
}

void Timestamp::toParts(int& year, int& month, int& day, int& hour, int& minute,
                        int& second, int& fractions) const {
  decodeDate(date, year, month, day);
  hour = static_cast<int>(time / 36000000u);
  minute = static_cast<int>(time / 600000u % 60u);
  second = static_cast<int>(time / 10000u % 60u);
  fractions = static_cast<int>(time % 10000u);
}

// ---------------------------------------------------------------------------
// QueryState

void QueryState::ensureParsed() {
  if (parsed) return;
  statement = parseNamedParameters(text);
  // Values follow their names across changes of the text.
  std::vector<ParamValue> kept(statement.names.size());
  for (std::size_t i = 0; i < statement.names.size(); ++i)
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
  std::sort(
      paramIndex.begin(), paramIndex.end(),
      [](const auto& a, const auto& b) { return nameLess(a.first, b.first); });
  parsed = true;
}

void QueryState::ensurePrepared() {
  if (statementHandle) return;
  if (!conn) throw UsageError("La connexion de la requête n'existe plus.");
  ensureParsed();
  Firebird::IAttachment* att = conn->attached();
  Firebird::ITransaction* tra = conn->ensureTransaction();
  fb::Status* st = fb::status();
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
    if (inCount != statement.markers.size()) {
      unprepare();
      throw UsageError(
          "Les paramètres de la requête doivent être nommés (:nom).");
    }
    declared.resize(inCount);
    for (unsigned i = 0; i < inCount; ++i)
      declared[i] = describe(serverInput.get(), i);
    buildInput(declared);

    output.reset(statementHandle->getOutputMetadata(st));
    outSlots = layout(output.get());
    outLength = outSlots.empty() ? 0 : output->getMessageLength(st);
    fieldNames.resize(outSlots.size());
    fieldIndex.clear();
    for (unsigned i = 0; i < outSlots.size(); ++i) {
      fieldNames[i] = output->getAlias(st, i);
      fieldIndex.emplace_back(fieldNames[i], static_cast<int>(i));
    }
    std::stable_sort(fieldIndex.begin(), fieldIndex.end(),
                     [](const auto& a, const auto& b) {
                       return nameLess(a.first, b.first);
                     });
  } catch (const FbException& e) {
    unprepare();
    conn->failStatement(e, this);
  }
}

void QueryState::unprepare() {
  dropResult();
  if (statementHandle) {
    try {
      statementHandle->free(fb::status());
      statementHandle.forget();
    } catch (const FbException&) {
      statementHandle.reset();
    }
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
  rows.clear();
  rows.shrink_to_fit();
  rowStarts.clear();
  rowStarts.shrink_to_fit();
  row.clear();
}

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
  for (std::size_t i = 0; i < count; ++i) {
    wanted[i] =
        wantedType(values[statement.markers[i]], declared[i], inSlots[i].wire);
    changed = changed || wanted[i] != inSlots[i].wire;
  }
  if (changed) buildInput(wanted);

  fb::Status* st = fb::status();
  unsigned char* buffer = inBuffer.data();
  for (std::size_t i = 0; i < count; ++i) {
    const ParamValue& v = values[statement.markers[i]];
    const Slot& slot = inSlots[i];
    unsigned char* p = buffer + slot.offset;
    if (v.kind == ParamValue::Kind::Null) {
      writeRaw<std::int16_t>(buffer + slot.nullOffset, -1);
      continue;
    }
    writeRaw<std::int16_t>(buffer + slot.nullOffset, 0);
    const unsigned type = slot.wire.type;
    switch (v.kind) {
      case ParamValue::Kind::Integer: {
        if (type == SQL_DOUBLE || type == SQL_D_FLOAT) {
          writeRaw<double>(p, static_cast<double>(v.integer));
        } else if (type == SQL_FLOAT) {
          writeRaw<float>(p, static_cast<float>(v.integer));
        } else {
          std::int64_t scaled = 0;
          scaledFits(v.integer, slot.wire, scaled);
          if (type == SQL_SHORT)
            writeRaw<std::int16_t>(p, static_cast<std::int16_t>(scaled));
          else if (type == SQL_LONG)
            writeRaw<std::int32_t>(p, static_cast<std::int32_t>(scaled));
          else
            writeRaw<std::int64_t>(p, scaled);
        }
        break;
      }
      case ParamValue::Kind::Double:
        if (type == SQL_FLOAT)
          writeRaw<float>(p, static_cast<float>(v.real));
        else
          writeRaw<double>(p, v.real);
        break;
      case ParamValue::Kind::Stamp:
        if (type == SQL_TYPE_DATE) {
          writeRaw<std::int32_t>(p, v.stamp.date);
        } else if (type == SQL_TYPE_TIME) {
          writeRaw<std::uint32_t>(p, v.stamp.time);
        } else {
          writeRaw<std::int32_t>(p, v.stamp.date);
          writeRaw<std::uint32_t>(p + 4, v.stamp.time);
        }
        break;
      case ParamValue::Kind::Text:
      case ParamValue::Kind::Blob:
        if (type == SQL_VARYING) {
          writeRaw<std::uint16_t>(p,
                                  static_cast<std::uint16_t>(v.bytes.size()));
          std::memcpy(p + 2, v.bytes.data(), v.bytes.size());
        } else if (type == SQL_TEXT) {
          std::memcpy(p, v.bytes.data(), v.bytes.size());
          std::memset(p + v.bytes.size(), ' ',
                      slot.wire.length - v.bytes.size());
        } else if (type == SQL_BLOB) {
          auto* id = reinterpret_cast<ISC_QUAD*>(p);
          fb::Handle<Firebird::IBlob> blob(
              conn->attachment->createBlob(st, transaction, id, 0, nullptr));
          const char* data = v.bytes.data();
          for (std::size_t done = 0; done < v.bytes.size();) {
            const auto piece = static_cast<unsigned>(
                std::min<std::size_t>(kMaxSegment, v.bytes.size() - done));
            blob->putSegment(st, piece, data + done);
            done += piece;
          }
          blob->close(st);
          blob.forget();
        }
        break;
      case ParamValue::Kind::Null:
        break;
    }
  }
}

bool QueryState::fetchRow() {
  row.resize(outLength);
  if (cursor->fetchNext(fb::status(), row.data()) == IStatus::RESULT_OK) {
    ++fetched;
    if (keepRows) {
      keepRow();
    } else {
      rowCount = 1;
    }
    return true;
  }
  // Exhausted: give the server cursor back now, and the growth slack of
  // the kept rows.
  closeCursor();
  if (keepRows && rows.capacity() - rows.size() > (1u << 16)) {
    rows.shrink_to_fit();
    rowStarts.shrink_to_fit();
  }
  return false;
}

// A kept row holds, field after field, a null byte and, for a value, its
// bytes, a VARCHAR only as long as its text: a long result of short names
// does not cost their declared widths.
void QueryState::keepRow() {
  rowStarts.push_back(rows.size());
  const unsigned char* message = row.data();
  for (const Slot& slot : outSlots) {
    const bool isNull = readRaw<std::int16_t>(message + slot.nullOffset) != 0;
    rows.push_back(isNull ? 1 : 0);
    if (isNull) continue;
    const unsigned char* value = message + slot.offset;
    const std::size_t size = slot.wire.type == SQL_VARYING
                                 ? 2u + readRaw<std::uint16_t>(value)
                                 : slot.wire.length;
    rows.insert(rows.end(), value, value + size);
  }
  ++rowCount;
}

void QueryState::showRow(std::size_t index) {
  row.resize(outLength);
  unsigned char* message = row.data();
  const unsigned char* p = rows.data() + rowStarts[index];
  for (const Slot& slot : outSlots) {
    const bool isNull = *p++ != 0;
    writeRaw<std::int16_t>(message + slot.nullOffset, isNull ? -1 : 0);
    if (isNull) continue;
    const std::size_t size = slot.wire.type == SQL_VARYING
                                 ? 2u + readRaw<std::uint16_t>(p)
                                 : slot.wire.length;
    std::memcpy(message + slot.offset, p, size);
    p += size;
  }
  current = index;
}

void QueryState::run(bool asCursor) {
  dropResult();
  ensurePrepared();
  Firebird::ITransaction* tra = conn->ensureTransaction();
  fb::Status* st = fb::status();
  Firebird::IStatement* stmt = statementHandle.get();
  // The row a singleton or a procedure hands back directly.
  const auto gotRow = [this] {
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
        if (code == isc_stream_eof) {
          atEnd = true;
        } else if (code == isc_sing_select_err) {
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
      gotRow();
    } else {
      stmt->execute(st, tra, input.get(), inBuffer.data(), nullptr, nullptr);
      active = false;  // nothing to read
    }
  } catch (const FbException& e) {
    conn->failStatement(e, this);
  }
}

void QueryState::closeCursor() {
  if (!cursor) return;
  try {
    cursor->close(fb::status());
    cursor.forget();
  } catch (const FbException&) {
    cursor.reset();
  }
}

void QueryState::dropResult() {
  closeCursor();
  active = false;
  atEnd = true;
  rowCount = current = fetched = 0;
  // A large kept result gives its memory back; a small one is reused.
  rows.clear();
  rowStarts.clear();
  if (rows.capacity() > (1u << 20)) {
    rows.shrink_to_fit();
    rowStarts.shrink_to_fit();
  }
}

const unsigned char* QueryState::currentRow() const {
  if (!active || atEnd || rowCount == 0) return nullptr;
  return row.data();
}

const Slot& QueryState::fieldSlot(int index) const {
  return outSlots[static_cast<std::size_t>(index)];
}

const unsigned char* QueryState::fieldData(int index) const {
  const unsigned char* row = currentRow();
  if (!row) return nullptr;
  const Slot& slot = fieldSlot(index);
  if (readRaw<std::int16_t>(row + slot.nullOffset) != 0) return nullptr;
  return row + slot.offset;
}

void QueryState::readBlob(const unsigned char* idBytes, std::string& buffer) {
  buffer.clear();
  if (!conn) throw UsageError("La connexion de la requête n'existe plus.");
  Firebird::ITransaction* tra = conn->ensureTransaction();
  fb::Status* st = fb::status();
  ISC_QUAD id = readRaw<ISC_QUAD>(idBytes);
  try {
    fb::Handle<Firebird::IBlob> blob(
        conn->attached()->openBlob(st, tra, &id, 0, nullptr));
    std::size_t size = 0;
    for (;;) {
      const std::size_t chunk =
          std::clamp<std::size_t>(size, 4096, kMaxSegment);
      buffer.resize(size + chunk);
      unsigned got = 0;
      const int result = blob->getSegment(st, static_cast<unsigned>(chunk),
                                          buffer.data() + size, &got);
      if (result == IStatus::RESULT_NO_DATA) break;
      // RESULT_SEGMENT: the same segment goes on in the next piece.
      size += got;
    }
    buffer.resize(size);
    blob->close(st);
    blob.forget();
  } catch (const FbException& e) {
    buffer.clear();
    conn->failStatement(e, nullptr);
  }
}

// ---------------------------------------------------------------------------
// Field

namespace {

[[noreturn]] void cannotRead(const std::string& field, const char* kind) {
  throw UsageError("Le champ « " + fb::toUtf8(field) +
                   " » ne peut pas être lu comme " + kind + ".");
}

std::int64_t parseInteger(std::string_view text, const std::string& field) {
  std::string_view t = trimmed(text);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] =
      std::from_chars(t.data(), t.data() + t.size(), value);
  if (t.empty() || error != std::errc() || end != t.data() + t.size())
    throw UsageError("« " + fromLatin1(text) +
                     " » n'est pas un nombre entier valide (champ " +
                     fb::toUtf8(field) + ").");
  return value;
}

std::int64_t roundedQuotient(std::int64_t value, std::int64_t divisor) {
  std::int64_t q = value / divisor;
  const std::int64_t r = value % divisor;
  if (2 * (r < 0 ? -r : r) >= divisor) q += value < 0 ? -1 : 1;
  return q;
}

}  // namespace

bool Field::isNull() const {
  return query_->state_->fieldData(index_) == nullptr;
}

const std::string& Field::name() const {
  return query_->state_->fieldNames[static_cast<std::size_t>(index_)];
}

std::int64_t Field::asInt64() const {
  QueryState& s = *query_->state_;
  const unsigned char* p = s.fieldData(index_);
  if (!p) return 0;
  const Slot& slot = s.fieldSlot(index_);
  const unsigned type = slot.wire.type;
  if (isExact(type)) {
    const std::int64_t value = exactValue(slot, p);
    return slot.wire.scale < 0
               ? roundedQuotient(value, powerOf10(-slot.wire.scale))
               : value * powerOf10(slot.wire.scale);
  }
  if (isFloating(type)) {
    const double value = std::round(floatingValue(slot, p));
    if (!(std::fabs(value) < 9.2e18)) cannotRead(name(), "un nombre entier");
    return static_cast<std::int64_t>(value);
  }
  if (isString(type)) return parseInteger(stringValue(slot, p), name());
  if (type == SQL_BOOLEAN) return *p ? 1 : 0;
  cannotRead(name(), "un nombre entier");
}

std::int32_t Field::asInteger() const {
  const std::int64_t value = asInt64();
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max())
    throw UsageError("La valeur " + std::to_string(value) + " du champ « " +
                     fb::toUtf8(name()) +
                     " » dépasse la capacité d'un entier.");
  return static_cast<std::int32_t>(value);
}

double Field::asDouble() const {
  QueryState& s = *query_->state_;
  const unsigned char* p = s.fieldData(index_);
  if (!p) return 0;
  const Slot& slot = s.fieldSlot(index_);
  const unsigned type = slot.wire.type;
  if (isFloating(type)) return floatingValue(slot, p);
  if (isExact(type))
    return static_cast<double>(exactValue(slot, p)) *
           std::pow(10.0, slot.wire.scale);
  if (isString(type)) {
    const std::string_view t = trimmed(stringValue(slot, p));
    double value = 0;
    const auto [end, error] =
        std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || error != std::errc() || end != t.data() + t.size())
      throw UsageError("« " + fromLatin1(stringValue(slot, p)) +
                       " » n'est pas un nombre valide (champ " +
                       fb::toUtf8(name()) + ").");
    return value;
  }
  cannotRead(name(), "un nombre");
}

Timestamp Field::asTimestamp() const {
  QueryState& s = *query_->state_;
  const unsigned char* p = s.fieldData(index_);
  if (!p) return {};
  const Slot& slot = s.fieldSlot(index_);
  switch (slot.wire.type) {
    case SQL_TIMESTAMP:
      return {readRaw<std::int32_t>(p), readRaw<std::uint32_t>(p + 4)};
    case SQL_TYPE_DATE:
      return {readRaw<std::int32_t>(p), 0};
    case SQL_TYPE_TIME:
      return {0, readRaw<std::uint32_t>(p)};
    default:
      cannotRead(name(), "une date");
  }
}

std::string Field::asText() const {
  QueryState& s = *query_->state_;
  const unsigned char* p = s.fieldData(index_);
  if (!p) return {};
  const Slot& slot = s.fieldSlot(index_);
  switch (slot.wire.type) {
    case SQL_TEXT:
    case SQL_VARYING:
      return std::string(stringValue(slot, p));
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
      return formatExact(exactValue(slot, p), slot.wire.scale);
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
      char buffer[64];
      const auto result =
          std::to_chars(buffer, buffer + sizeof buffer, floatingValue(slot, p));
      return std::string(buffer, result.ptr);
    }
    case SQL_TYPE_DATE:
      return formatDate(readRaw<std::int32_t>(p));
    case SQL_TYPE_TIME:
      return formatTime(readRaw<std::uint32_t>(p));
    case SQL_TIMESTAMP:
      return formatDate(readRaw<std::int32_t>(p)) + " " +
             formatTime(readRaw<std::uint32_t>(p + 4));
    case SQL_BOOLEAN:
      return *p ? "TRUE" : "FALSE";
    case SQL_BLOB: {
      std::string text;
      s.readBlob(p, text);
      return text;
    }
    default:
      cannotRead(name(), "un texte");
  }
}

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
    buffer.assign(stringValue(slot, p));
  } else {
    buffer = asText();
  }
}

// ---------------------------------------------------------------------------
// Parameter

namespace {

ParamValue& valueOf(QueryState& s, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= s.values.size())
    throw UsageError("Paramètre inconnu : " + std::to_string(index));
  return s.values[static_cast<std::size_t>(index)];
}

}  // namespace

void Parameter::setNull() {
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
  state_->conn->queries.push_back(state_.get());
}

Query::~Query() {
  state_->unprepare();
  if (state_->conn) std::erase(state_->conn->queries, state_.get());
}

void Query::clear() {
  state_->unprepare();
  state_->text.clear();
  state_->lines = 0;
  state_->parsed = false;
}

void Query::add(std::string_view line) {
  state_->unprepare();
  if (state_->lines > 0) state_->text += '\n';
  state_->text += line;
  ++state_->lines;
  state_->parsed = false;
}

void Query::setText(std::string_view text) {
  state_->unprepare();
  state_->text.assign(text);
  state_->lines = text.empty() ? 0 : 1;
  state_->parsed = false;
}

std::string Query::text() const { return state_->text; }

void Query::setKeepRows(bool keep) {
  if (keep == state_->keepRows) return;
  state_->dropResult();
  state_->keepRows = keep;
}

void Query::prepare() { state_->ensurePrepared(); }

void Query::open() { state_->run(true); }

void Query::execute() { state_->run(false); }

bool Query::isOpen() const { return state_->active; }

bool Query::eof() const { return !state_->active || state_->atEnd; }

void Query::next() {
  QueryState& s = *state_;
  if (!s.active || s.atEnd) return;
  if (s.keepRows && s.current + 1 < s.rowCount) {
    s.showRow(s.current + 1);
    return;
  }
  if (!s.cursor) {
    s.atEnd = true;
    return;
  }
  try {
    if (s.fetchRow()) {
      s.current = s.keepRows ? s.rowCount - 1 : 0;
    } else {
      s.atEnd = true;
    }
  } catch (const FbException& e) {
    s.conn->failStatement(e, &s);
  }
}

void Query::first() {
  QueryState& s = *state_;
  if (!s.active) throw UsageError("La requête n'est pas ouverte.");
  if (s.rowCount == 0) return;  // an empty result stays at its end
  if (!s.keepRows && s.fetched > 1)
    throw UsageError(
        "La requête ne garde pas ses lignes : retour à la première "
        "impossible.");
  if (s.keepRows) s.showRow(0);
  s.atEnd = false;
}

void Query::close() { state_->dropResult(); }

int Query::fieldCount() {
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
  if (found == index.end() || !sameName(found->first, name))
    return std::nullopt;
  return found->second;
}

Field Query::field(std::string_view name) {
  const std::optional<int> index = findField(name);
  if (!index)
    throw UsageError("Champ inconnu : " + fb::toUtf8(std::string(name)));
  return Field(*this, *index);
}

Field Query::field(int index) {
  state_->ensurePrepared();
  if (index < 0 || static_cast<std::size_t>(index) >= state_->outSlots.size())
    throw UsageError("Champ inconnu : numéro " + std::to_string(index));
  return Field(*this, index);
}

int Query::paramCount() const {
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
    throw UsageError("Paramètre inconnu : " + fb::toUtf8(std::string(name)));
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
