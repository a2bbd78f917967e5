// The rows of a query's result: fetched from the cursor into the current
// row's message, kept packed when the query keeps its rows, and unpacked
// again to be shown.

#include <cstddef>
#include <cstring>

#include "database/Internal.h"
#include "database/ValueEncoding.h"

namespace database {

using Firebird::FbException;
using Firebird::IStatus;

namespace {

// Rows fetched in one wait for a thread whose calls run on the connection's
// own thread.
constexpr int kRowsPerWait = 256;

}  // namespace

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

void QueryState::fetchNext() {
  try {
    if (!fetchRow()) {
      atEnd = true;
      return;
    }
    if (!keepRows) {
      current = 0;
      return;
    }
    // A thread that waits for its calls on the connection's own thread
    // takes the next rows with this one: one wait for many rows.
    current = rowCount - 1;
    if (!conn->callThread || !conn->callThread->isCurrent()) return;
    const std::size_t shown = current;
    for (int more = 1; more < kRowsPerWait && cursor && fetchRow(); ++more) {
    }
    if (rowCount - 1 != shown) showRow(shown);
  } catch (const FbException& e) {
    conn->failStatement(e, this);
  }
}

const unsigned char* QueryState::currentRow() const {
  if (!active || atEnd || rowCount == 0 || staleResult()) return nullptr;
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

}  // namespace database
