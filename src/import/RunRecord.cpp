/*
 * Keeps a file on disk naming the rows an import run wrote, and finds that file again from the
 * run's marker. RunRecorder encodes each noted row into pending_; makeDurable appends what is
 * pending as one checksummed chunk and syncs it, while rolledBack drops it. The header goes out
 * with the first makeDurable, so setHeader must come before it, and the reader's handling of cut
 * chunks relies on makeDurable coming before the database commit. findRecord picks records by
 * marker key and text, then checks them against the rows still in the database.
 */
#include "import/RunRecord.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include "database/Query.h"
#include "import/RunMarkers.h"

namespace importing {
namespace {

namespace fs = std::filesystem;

// A record file is a list of chunks: a type byte, the payload's length (4
// bytes) and checksum (8 bytes), little-endian, then the payload. A chunk
// cut short by a stop while it was written, and all after it, are ignored:
// no commit followed it.
constexpr std::string_view kSuffix = ".releve";
constexpr char kHeaderChunk = 'H';
constexpr char kRowsChunk = 'R';
// Written first in the header; decodeHeader refuses any other value, so a change of layout needs a
// new number.
constexpr std::uint64_t kVersion = 1;

// ---------------------------------------------------------------------------
// Encoding: variable-length integers; keys as differences from the previous
// key of their table, which are small since keys come from generators.

void putVarint(std::string& out, std::uint64_t value) {
  // Seven bits go out per byte, lowest first, and the high bit says that more follow: 300 becomes
  // AC 02.
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7f) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

std::uint64_t zigzag(std::int64_t value) {
  // Folds the sign into the lowest bit so that small negative differences stay short too: 0, -1,
  // 1, -2 become 0, 1, 2, 3.
  return (static_cast<std::uint64_t>(value) << 1) ^
         static_cast<std::uint64_t>(value >> 63);
}

std::int64_t unzigzag(std::uint64_t value) {
  return static_cast<std::int64_t>(value >> 1) ^
         -static_cast<std::int64_t>(value & 1);
}

void putSigned(std::string& out, std::int64_t value) {
  putVarint(out, zigzag(value));
}

void putText(std::string& out, std::string_view text) {
  putVarint(out, text.size());
  out += text;
}

void putFixed(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out += static_cast<char>((value >> (8 * i)) & 0xff);
}

std::uint64_t checksum(std::string_view bytes) {
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (const unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string chunk(char type, const std::string& payload) {
  // The payload is preceded by 13 bytes: 1 for the type, 4 for the length and 8 for the checksum.
  // chunksOf reads them in this order.
  std::string out(1, type);
  putFixed(out, payload.size(), 4);
  putFixed(out, checksum(payload), 8);
  return out + payload;
}

// Reads what the encoders above wrote; `ok` turns false on anything short
// or malformed.
struct Decoder {
  std::string_view data;
  std::size_t at = 0;
  // Nothing sets this back to true, so a caller may read several values in a row and test it once
  // at the end.
  bool ok = true;

  bool more() const { return ok && at < data.size(); }
  std::uint64_t varint() {
    std::uint64_t value = 0;
    // At most ten bytes are read, enough for 64 bits; data that ends early, or a tenth byte that
    // still announces another, is malformed.
    for (int shift = 0; shift < 64; shift += 7) {
      if (at >= data.size()) break;
      const auto byte = static_cast<unsigned char>(data[at++]);
      value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
      if (!(byte & 0x80)) return value;
    }
    ok = false;
    return 0;
  }
  std::int64_t signedVarint() { return unzigzag(varint()); }
  std::string text() {
    const std::uint64_t size = varint();
    // The size is compared with what remains rather than added to `at`, since a corrupt size could
    // overflow the sum. `at` never passes the end of the data, so the subtraction cannot wrap.
    if (!ok || size > data.size() - at) {
      ok = false;
      return {};
    }
    std::string out(data.substr(at, size));
    at += size;
    return out;
  }
  std::uint64_t fixed(int bytes) {
    if (data.size() - at < static_cast<std::size_t>(bytes)) {
      ok = false;
      return 0;
    }
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
      value |=
          static_cast<std::uint64_t>(static_cast<unsigned char>(data[at + i]))
          << (8 * i);
    at += bytes;
    return value;
  }
};

std::string encodeHeader(const RecordHeader& header) {
  std::string out;
  // The order of the fields is the format: decodeHeader must read them in exactly this sequence.
  putVarint(out, kVersion);
  putSigned(out, header.markerKey);
  putText(out, header.unfinishedText);
  putText(out, header.finishedText);
  putSigned(out, header.destinationFolder);
  putText(out, header.originDatabase);
  putSigned(out, header.originFolder);
  putSigned(out, header.startedAt);
  return out;
}

std::optional<RecordHeader> decodeHeader(std::string_view payload) {
  Decoder in{payload};
  if (in.varint() != kVersion) return std::nullopt;
  RecordHeader header;
  header.markerKey = static_cast<int>(in.signedVarint());
  header.unfinishedText = in.text();
  header.finishedText = in.text();
  header.destinationFolder = static_cast<int>(in.signedVarint());
  header.originDatabase = in.text();
  header.originFolder = static_cast<int>(in.signedVarint());
  header.startedAt = in.signedVarint();
  if (!in.ok) return std::nullopt;
  return header;
}

// The valid chunks of a file's bytes, in order, up to the first that is not.
std::vector<std::pair<char, std::string_view>> chunksOf(std::string_view data) {
  // The payloads are views into `data`, so the caller must keep those bytes alive as long as it
  // uses the chunks.
  std::vector<std::pair<char, std::string_view>> chunks;
  Decoder in{data};
  while (in.more()) {
    const char type = data[in.at++];
    const std::uint64_t size = in.fixed(4);
    const std::uint64_t sum = in.fixed(8);
    if (!in.ok || size > data.size() - in.at) break;
    const std::string_view payload = data.substr(in.at, size);
    if (checksum(payload) != sum) break;
    chunks.emplace_back(type, payload);
    in.at += size;
  }
  return chunks;
}

bool decodeRows(std::string_view payload, RunRecord& record) {
  Decoder in{payload};
  while (in.more()) {
    const std::string name = in.text();
    const bool keyless = (in.varint() & 1) != 0;
    const std::uint64_t count = in.varint();
    // Each row takes at least two bytes, so a count above the payload's size can only come from
    // malformed data and is refused before the loop.
    if (!in.ok || count > payload.size()) return false;
    // A table met in an earlier chunk is continued: its rows are appended, while the running key
    // and origin start again from 0 as the writer's do.
    RecordedTable& table = record.tables[name];
    std::int64_t key = 0, origin = 0;
    for (std::uint64_t i = 0; i < count && in.ok; ++i) {
      key += in.signedVarint();
      table.keys.push_back(static_cast<std::int32_t>(key));
      // 0 means no origin, and other codes are the zigzag difference plus one. After origin 40,
      // the code 5 is unzigzag(4) = 2, so the origin is 42; a row without one leaves the running
      // origin as it was.
      const std::uint64_t originCode = in.varint();
      if (originCode == 0) {
        table.origins.push_back(std::nullopt);
      } else {
        origin += unzigzag(originCode - 1);
        table.origins.push_back(static_cast<std::int32_t>(origin));
      }
      // Only keyless tables fill `texts`, one entry per row, so that it stays parallel to `keys`.
      if (keyless) {
        if (in.varint() == 0)
          table.texts.push_back(std::nullopt);
        else
          table.texts.push_back(in.text());
      }
    }
    if (!in.ok) return false;
  }
  return true;
}

std::string readFile(const std::string& path, std::size_t atMost) {
  std::ifstream in(path, std::ios::binary);
  std::string data;
  if (!in) return data;
  data.resize(atMost);
  in.read(data.data(), static_cast<std::streamsize>(atMost));
  // Cuts the buffer down to the bytes really read, as the file may be shorter than the limit.
  data.resize(static_cast<std::size_t>(in.gcount()));
  return data;
}

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The system's reason for a failure, in the user's words.
std::string reasonOf(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return "le disque est plein";
    case EACCES:
    case EPERM:
      return "le droit d'y écrire est refusé";
    case EROFS:
      return "le disque n'accepte que la lecture";
    case ENOENT:
    case ENOTDIR:
      return "le dossier n'existe pas";
    case ENAMETOOLONG:
      return "le chemin est trop long";
    case EIO:
      return "l'écriture sur le disque a échoué";
    default:
      return std::string("erreur du système ") + std::to_string(error) + " : " +
             std::strerror(error);
  }
}

[[noreturn]] void fail(const std::string& path, int error) {
  // The error number comes by value, so a caller's errno is taken before building this message can
  // change it.
  throw RecordError("Le relevé de l'importation ne peut pas être écrit :\r\n" +
                    path + "\r\n(" + reasonOf(error) + ")");
}

void writeAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    // write may accept only part of the bytes, so the rest is offered again; an interrupted call
    // has written nothing and is simply repeated. On failure a part may already be in the file,
    // which makeDurable cuts off.
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail(path, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void syncFolder(const std::string& folder) {
  // Syncing a file does not make its name in the folder durable; the folder needs its own sync.
  // This is a best effort: a folder that cannot be opened is passed over.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A record whose run stopped before its first commit has no header: nothing
// of that run was kept. Removed unless a run still writes it (and holds its
// lock).
void removeIfAbandoned(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  // The lock is tried without waiting. A recorder holds its own from construction until it closes
  // the file, and flock makes two separate opens conflict even within one process, so a live run's
  // record is left alone.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    std::error_code ignored;
    fs::remove(file, ignored);
  }
  ::close(fd);
}

std::set<int> keysCarryingMarker(database::Connection& destination,
                                 const std::string& table,
                                 const std::string& keyColumn, int marker) {
  database::Query query(destination);
  query.setKeepRows(false);
  // Names of tables and columns cannot be SQL parameters, so they are written into the text; the
  // callers pass fixed names.
  query.setText("select " + keyColumn + " from " + table +
                " where ID_IMPORT_GEDCOM=" + std::to_string(marker));
  std::set<int> keys;
  for (query.open(); !query.eof(); query.next())
    keys.insert(query.field(0).asInteger());
  query.close();
  return keys;
}

bool covers(const RecordedTable& recorded, const std::set<int>& keys) {
  // The test goes one way: the record may name rows that are gone from the database, but not miss
  // one that is there. Recorded keys 5, 9, 7 cover 7 and 9 but not 12, and no keys at all are
  // covered by any record.
  if (keys.empty()) return true;
  // Recorded keys stand in the order they were written, so a sorted copy is made for the binary
  // search.
  std::vector<std::int32_t> sorted = recorded.keys;
  std::sort(sorted.begin(), sorted.end());
  return std::all_of(keys.begin(), keys.end(), [&sorted](int key) {
    return std::binary_search(sorted.begin(), sorted.end(), key);
  });
}

}  // namespace

// ---------------------------------------------------------------------------
// RunRecord

const RecordedTable& RunRecord::table(std::string_view name) const {
  // Static because a reference to it is returned; a table the run never wrote thus reads as empty
  // and is not added to the record.
  static const RecordedTable kNone;
  const auto found = tables.find(name);
  return found == tables.end() ? kNone : found->second;
}

// ---------------------------------------------------------------------------
// RunRecorder

// The rows noted since the last durable write, already encoded, table by
// table in the order they came.
struct RunRecorder::Pending {
  struct Table {
    std::string name;
    bool keyless = false;
    std::uint64_t count = 0;
    // The previous row's key and origin, from which the next differences are taken.
    std::int64_t lastKey = 0, lastOrigin = 0;
    std::string bytes;
  };
  // Each chunk stands on its own: its differences start from 0.
  std::vector<Table> tables;

  // `keyless` counts only when the table is first met; afterwards the stored flag stands. The
  // reference returned lasts until another table is added, since the vector may then move its
  // elements.
  Table& table(std::string_view name, bool keyless) {
    // Rows tend to come in runs for one table, so the latest one is tried before the search.
    if (!tables.empty() && tables.back().name == name) return tables.back();
    for (Table& t : tables)
      if (t.name == name) return t;
    tables.push_back({std::string(name), keyless, 0, 0, 0, {}});
    return tables.back();
  }
};

RunRecorder::RunRecorder(const std::string& folder)
    : pending_(std::make_unique<Pending>()) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) fail(folder, error.value());
  ::chmod(folder.c_str(), 0700);
  // Tells apart recorders made by one process within the same millisecond; the process number in
  // the name does so between processes.
  static std::atomic<unsigned> counter{0};
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::string stem =
      "importation-" +
      std::to_string(
          std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) +
      "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  file_ = (fs::path(folder) / (stem + std::string(kSuffix))).string();
  // O_EXCL makes the opening fail when the name is already taken, so an existing record is never
  // written over.
  fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd_ < 0) fail(file_, errno);
  // Held while the run writes: a record without a header is not taken for
  // an abandoned one.
  ::flock(fd_, LOCK_EX | LOCK_NB);
}

RunRecorder::~RunRecorder() {
  // Closing the descriptor also releases the lock taken in the constructor.
  if (fd_ >= 0) ::close(fd_);
  // A run that never reached a commit kept nothing: no record either.
  if (!headerWritten_) {
    std::error_code ignored;
    fs::remove(file_, ignored);
  }
}

// The header stays in memory until the first makeDurable writes it; a call after that no longer
// changes the file.
void RunRecorder::setHeader(const RecordHeader& header) { header_ = header; }

void RunRecorder::wrote(std::string_view table,
                        std::optional<std::int32_t> origin, std::int32_t key) {
  Pending::Table& t = pending_->table(table, false);
  // Widened to 64 bits first, as the difference of two 32-bit keys may not fit in 32. Keys 100
  // then 103 are stored as 100 and 3.
  putSigned(t.bytes, static_cast<std::int64_t>(key) - t.lastKey);
  t.lastKey = key;
  if (origin) {
    // One is added to keep 0 free for a row without an origin: an origin equal to the previous one
    // is stored as 1. decodeRows takes the one off again.
    putVarint(t.bytes,
              zigzag(static_cast<std::int64_t>(*origin) - t.lastOrigin) + 1);
    t.lastOrigin = *origin;
  } else {
    putVarint(t.bytes, 0);
  }
  ++t.count;
}

void RunRecorder::wroteKeyless(std::string_view table,
                               std::optional<std::int32_t> origin,
                               std::int32_t key,
                               const std::optional<std::string>& text) {
  // Creates the table with its keyless flag before wrote asks for it with false; in the other
  // order the flag would stay unset and the texts would be read as rows.
  pending_->table(table, true);
  wrote(table, origin, key);
  Pending::Table& t = pending_->table(table, true);
  // The text follows the row's key and origin, where decodeRows expects it; a leading 1 or 0 keeps
  // an empty text distinct from none.
  if (text) {
    putVarint(t.bytes, 1);
    putText(t.bytes, *text);
  } else {
    putVarint(t.bytes, 0);
  }
}

void RunRecorder::makeDurable() {
  std::string bytes;
  // Encoded once, at the front of the first write, because readers accept only a header as the
  // first chunk. It is written even when no row is pending.
  if (!headerWritten_) bytes = chunk(kHeaderChunk, encodeHeader(header_));
  if (!pending_->tables.empty()) {
    std::string payload;
    for (const Pending::Table& t : pending_->tables) {
      putText(payload, t.name);
      putVarint(payload, t.keyless ? 1 : 0);
      putVarint(payload, t.count);
      payload += t.bytes;
    }
    bytes += chunk(kRowsChunk, payload);
  }
  if (bytes.empty()) return;
  // The end of the file before this write, to which a failed write is cut back.
  const off_t before = ::lseek(fd_, 0, SEEK_END);
  try {
    writeAll(fd_, bytes, file_);
    if (::fdatasync(fd_) != 0) fail(file_, errno);
  } catch (...) {
    // A chunk cut short would hide every later one.
    if (before >= 0 && ::ftruncate(fd_, before) == 0) ::fdatasync(fd_);
    throw;
  }
  // The first write also makes the new file's name durable; later ones only lengthen a file
  // already there.
  if (!headerWritten_) syncFolder(fs::path(file_).parent_path().string());
  // State changes only after the bytes are on disk: when the write throws, the header and the
  // pending rows are kept for another call to write in full.
  headerWritten_ = true;
  pending_->tables.clear();
}

// Forgets the rows noted since the last makeDurable; what that call wrote stays in the file.
// Clearing the tables also restarts the differences from 0.
void RunRecorder::rolledBack() { pending_->tables.clear(); }

// ---------------------------------------------------------------------------
// Reading and finding

std::string recordFolder(const std::string& dataFolder) {
  return (fs::path(dataFolder) / "releves").string();
}

std::optional<RunRecord> readRecord(const std::string& file) {
  const std::string data = readWholeFile(file);
  const auto chunks = chunksOf(data);
  // A file without a readable header at its front yields no record, whatever follows.
  if (chunks.empty() || chunks.front().first != kHeaderChunk)
    return std::nullopt;
  std::optional<RecordHeader> header = decodeHeader(chunks.front().second);
  if (!header) return std::nullopt;
  RunRecord record;
  record.header = std::move(*header);
  record.file = file;
  // Chunks of another type are skipped. Rows that do not decode end the reading, but the record is
  // still returned with what was read until then.
  for (std::size_t i = 1; i < chunks.size(); ++i)
    if (chunks[i].first == kRowsChunk && !decodeRows(chunks[i].second, record))
      break;
  return record;
}

std::optional<RunRecord> findRecord(const std::string& folder,
                                    database::Connection& destination,
                                    const RunMarker& marker) {
  struct Candidate {
    std::int64_t startedAt;
    std::string file;
  };
  std::vector<Candidate> candidates;
  std::error_code error;
  // Errors go to `error` instead of being thrown: a folder that does not exist simply gives no
  // candidates.
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const fs::path& path = entry->path();
    if (path.extension() != kSuffix) continue;
    // The header is the first chunk: a small read tells a record's run.
    const std::string head = readFile(path.string(), 64 * 1024);
    // A later chunk cut by the size limit fails its length test and is dropped, which does no harm
    // as only the first is used here.
    const auto chunks = chunksOf(head);
    const std::optional<RecordHeader> header =
        !chunks.empty() && chunks.front().first == kHeaderChunk
            ? decodeHeader(chunks.front().second)
            : std::nullopt;
    if (!header) {
      removeIfAbandoned(path);
      continue;
    }
    // The key alone is not enough: the marker's text must also be one of the two the header holds,
    // for the run before or after its completion.
    if (header->markerKey != marker.key ||
        (marker.text != header->unfinishedText &&
         marker.text != header->finishedText))
      continue;
    candidates.push_back({header->startedAt, path.string()});
  }
  if (candidates.empty()) return std::nullopt;
  // Newest run first, with the file name settling equal times, so that the loop below returns the
  // latest record that fits.
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) {
              return a.startedAt != b.startedAt ? a.startedAt > b.startedAt
                                                : a.file > b.file;
            });
  // Every row that carries the marker must be one the record names: the
  // same marker in another database, or made again after a reset, holds
  // other rows.
  const std::set<int> individuals =
      keysCarryingMarker(destination, "INDIVIDU", "CLE_FICHE", marker.key);
  const std::set<int> media =
      keysCarryingMarker(destination, "MULTIMEDIA", "MULTI_CLEF", marker.key);
  for (const Candidate& candidate : candidates) {
    std::optional<RunRecord> record = readRecord(candidate.file);
    // A record that lacks even one individual or medium still carrying the marker is passed over
    // for the next older one.
    if (record && covers(record->table("INDIVIDU"), individuals) &&
        covers(record->table("MULTIMEDIA"), media))
      return record;
  }
  return std::nullopt;
}

}  // namespace importing
