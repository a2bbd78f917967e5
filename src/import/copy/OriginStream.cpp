#include "import/copy/OriginStream.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "core/AbandonSteps.h"
#include "core/OffThread.h"

namespace importing {
namespace {

// Short blob contents travel in the row itself up to this size.
constexpr int kInlineBlobBytes = 1024;

// A field as the reader thread reads it: the origin's field and, for a
// blob, its short content beside it; or the error naming a field the origin
// lacks.
struct ResolvedField {
  Kind read;
  std::optional<database::Field> field;
  std::optional<database::Field> inlined;
  std::exception_ptr missing;
};

void readValue(const ResolvedField& resolved, OriginValue& value) {
  if (resolved.missing) {
    value.error = resolved.missing;
    return;
  }
  if (!resolved.field) return;  // an optional field the origin lacks: null
  const database::Field& field = *resolved.field;
  try {
    value.isNull = field.isNull();
    switch (resolved.read) {
      case Kind::Integer:
        value.integer = value.isNull ? 0 : field.asInteger();
        break;
      case Kind::Text:
        if (!value.isNull) value.bytes = field.asText();
        break;
      case Kind::Double:
        if (!value.isNull) value.real = field.asDouble();
        break;
      case Kind::DateTime:
        if (!value.isNull) value.stamp = field.asTimestamp();
        break;
      case Kind::Blob:
        if (value.isNull) break;
        if (resolved.inlined && !resolved.inlined->isNull())
          value.bytes = resolved.inlined->asText();
        else
          field.readBlob(value.bytes);
        break;
    }
  } catch (...) {
    value.error = std::current_exception();
  }
}

// The rows read ahead are bounded by their number and by the bytes they
// hold (a multimedia folder's images are large).
constexpr std::size_t kAheadBytes = 16 << 20;

std::size_t bytesOf(const OriginRow& row) {
  std::size_t bytes = 0;
  for (const OriginValue& value : row) bytes += value.bytes.size();
  return bytes;
}

// A row read ahead, with the bytes it holds.
struct ReadRow {
  OriginRow row;
  std::size_t bytes;
};

}  // namespace

struct OriginStream::State {
  database::Query& reader;
  std::vector<ResolvedField> fields;
  std::size_t ahead;
  std::size_t bytes = 0;  // held by the rows read ahead

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<ReadRow> rows;
  bool ended = false;
  std::exception_ptr failure;  // after the rows read before it
  bool stop = false;
  bool finished = false;  // the thread has returned
  // The reader's connection, lent to the thread.
  std::optional<database::ConnectionLoan> loan;
  std::thread thread;
  std::optional<AbandonStep> onAbandon;

  State(database::Query& reader, std::size_t ahead)
      : reader(reader), ahead(ahead) {}

  void run() {
    readAll();
    std::lock_guard lock(mutex);
    finished = true;
    changed.notify_all();
  }

  // Stops the thread and waits for it. With `cancel`, the fetch it is in is
  // cancelled (again and again, should a cancel fall between two fetches):
  // a signal ends the command and the origin must be let go at once.
  void stopReading(bool cancel) {
    if (!thread.joinable()) return;
    std::unique_lock lock(mutex);
    stop = true;
    changed.notify_all();
    while (!changed.wait_for(lock, std::chrono::milliseconds(100),
                             [this] { return finished; })) {
      if (!cancel) continue;
      lock.unlock();
      reader.connection().cancelStatement();
      lock.lock();
    }
    lock.unlock();
    thread.join();
    loan.reset();
  }

  void readAll() {
    for (;;) {
      OriginRow row(fields.size());
      for (std::size_t i = 0; i < fields.size(); ++i)
        readValue(fields[i], row[i]);
      {
        const std::size_t size = bytesOf(row);
        std::unique_lock lock(mutex);
        // Waits while the copy is far enough behind; one large row always
        // goes through.
        changed.wait(lock, [this, size] {
          return stop || rows.empty() ||
                 (rows.size() < ahead && bytes + size <= kAheadBytes);
        });
        if (stop) return;
        bytes += size;
        rows.push_back({std::move(row), size});
        // The copy waits only on an empty queue: waking it for every row
        // would cost a switch of threads per row.
        if (rows.size() == 1) changed.notify_all();
      }
      std::exception_ptr error;
      try {
        reader.next();
      } catch (...) {
        error = std::current_exception();
      }
      if (error || reader.eof()) {
        std::lock_guard lock(mutex);
        failure = error;
        ended = true;
        changed.notify_all();
        return;
      }
    }
  }
};

OriginStream::OriginStream(database::Query& reader,
                           const std::vector<FieldRequest>& fields,
                           std::size_t ahead)
    : state_(std::make_unique<State>(reader, ahead)) {
  for (const FieldRequest& request : fields) {
    ResolvedField resolved{request.read, {}, {}, {}};
    if (const auto index = reader.findField(request.name)) {
      resolved.field = reader.field(*index);
    } else if (!request.optional) {
      try {
        reader.field(request.name);  // raises the layer's own error
      } catch (...) {
        resolved.missing = std::current_exception();
      }
    }
    if (!request.inlineName.empty())
      if (const auto index = reader.findField(request.inlineName))
        resolved.inlined = reader.field(*index);
    state_->fields.push_back(std::move(resolved));
  }
  State* state = state_.get();
  state_->loan.emplace(reader.connection());
  state_->thread = std::thread([state] {
    state->loan->take();
    state->run();
  });
  state_->onAbandon.emplace([state] { state->stopReading(true); });
}

OriginStream::~OriginStream() {
  state_->onAbandon.reset();
  state_->stopReading(false);
}

bool OriginStream::next(OriginRow& row, ReportingMeans& report) {
  for (;;) {
    {
      std::unique_lock lock(state_->mutex);
      // Short waits: the window repaints and takes its input in between.
      state_->changed.wait_for(lock, std::chrono::milliseconds(10), [this] {
        return !state_->rows.empty() || state_->ended;
      });
      if (!state_->rows.empty()) {
        row = std::move(state_->rows.front().row);
        state_->bytes -= state_->rows.front().bytes;
        state_->rows.pop_front();
        // The reader waits on a full queue: half empty, it may go on.
        if (state_->rows.size() == state_->ahead / 2 || state_->rows.empty())
          state_->changed.notify_all();
        return true;
      }
      if (state_->ended) {
        if (std::exception_ptr failure = state_->failure) {
          state_->failure = nullptr;
          std::rethrow_exception(failure);
        }
        return false;
      }
    }
    keepWindowAlive(report);
  }
}

std::vector<std::string> inlineBlobs(database::Query& reader,
                                     const std::vector<std::string>& select,
                                     const std::vector<std::string_view>& blobs,
                                     std::vector<std::string>& inlineNames) {
  inlineNames.assign(blobs.size(), std::string());
  std::string inlined;
  for (std::size_t i = 0; i < blobs.size(); ++i) {
    const auto index = reader.findField(blobs[i]);
    if (!index || !reader.isBlobField(*index)) continue;
    inlineNames[i] = "INLINE_" + std::to_string(i);
    const std::string column = "d." + std::string(blobs[i]);
    const std::string size = std::to_string(kInlineBlobBytes);
    inlined += ", case when octet_length(" + column + ") <= " + size +
               " then cast(" + column + " as varchar(" + size +
               ") character set octets) end as " + inlineNames[i];
  }
  if (inlined.empty()) return select;
  std::vector<std::string> wrapped = {"select d.*" + inlined + " from ("};
  wrapped.insert(wrapped.end(), select.begin(), select.end());
  wrapped.push_back(") d");
  return wrapped;
}

}  // namespace importing
