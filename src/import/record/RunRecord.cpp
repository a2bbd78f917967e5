#include "import/record/RunRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "files/Descriptor.h"

namespace importing {
namespace {

namespace fs = std::filesystem;

// A record file is a list of chunks: a type byte, the payload's length (4
// bytes) and checksum (8 bytes), little-endian, then the payload. The header
// comes first; then one chunk of rows before each commit of the run,
// numbered from 1; then the final chunk once the run's last commit is
// durable. A chunk cut short by a stop while it was written, and all after
// it, are ignored: no commit followed it.
constexpr char kHeaderChunk = 'H';
constexpr char kRowsChunk = 'R';
constexpr char kFinalChunk = 'F';
// Version 3 adds, after the sections of a chunk of rows, the rows merged
// and the values filled since the last commit; version 2 records are read
// as ever.
constexpr std::uint64_t kVersion = 3;
constexpr std::uint64_t kOldestVersion = 2;
// A chunk of rows made before the commit that marks the run finished.
constexpr std::uint64_t kFinishesMarker = 1;
// How much of a file tells whether it is a record, and of which run.
constexpr std::size_t kHeaderBytes = 64 * 1024;

// ---------------------------------------------------------------------------
// Encoding: variable-length integers; keys and references as differences
// from the previous value of their column, which are small since keys come
// from a generator.

void putVarint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7f) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

std::uint64_t zigzag(std::int64_t value) {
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

// A value that may be absent: 0, or 1 + its difference from `last`.
void putOptional(std::string& out, std::optional<std::int32_t> value,
                 std::int64_t& last) {
  if (!value) {
    putVarint(out, 0);
    return;
  }
  putVarint(out, zigzag(static_cast<std::int64_t>(*value) - last) + 1);
  last = *value;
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
  bool ok = true;

  bool more() const { return ok && at < data.size(); }
  std::uint64_t varint() {
    std::uint64_t value = 0;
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
  std::optional<std::int32_t> optional(std::int64_t& last) {
    const std::uint64_t code = varint();
    if (code == 0) return std::nullopt;
    last += unzigzag(code - 1);
    return static_cast<std::int32_t>(last);
  }
  std::string text() {
    const std::uint64_t size = varint();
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
  putVarint(out, kVersion);
  putSigned(out, header.markerKey);
  putText(out, header.unfinishedText);
  putText(out, header.finishedText);
  putSigned(out, header.destinationFolder);
  putText(out, header.originDatabase);
  putSigned(out, header.originFolder);
  putSigned(out, header.startedAt);
  putText(out, header.originFolderName);
  putText(out, header.destinationFolderName);
  return out;
}

std::optional<RecordHeader> decodeHeader(std::string_view payload) {
  Decoder in{payload};
  if (const std::uint64_t version = in.varint();
      version < kOldestVersion || version > kVersion)
    return std::nullopt;
  RecordHeader header;
  header.markerKey = static_cast<int>(in.signedVarint());
  header.unfinishedText = in.text();
  header.finishedText = in.text();
  header.destinationFolder = static_cast<int>(in.signedVarint());
  header.originDatabase = in.text();
  header.originFolder = static_cast<int>(in.signedVarint());
  header.startedAt = in.signedVarint();
  if (in.more()) {
    header.originFolderName = in.text();
    header.destinationFolderName = in.text();
  }
  if (!in.ok) return std::nullopt;
  return header;
}

void encodeShape(std::string& out, const RowShape& shape) {
  putText(out, shape.table);
  putText(out, shape.keyColumn);
  putText(out, shape.textColumn);
  putText(out, shape.markerColumn);
  putVarint(out, shape.references.size());
  for (const ShapeReference& reference : shape.references) {
    putText(out, reference.column);
    putVarint(out, static_cast<std::uint64_t>(reference.target));
  }
  putVarint(out, shape.literals.size());
  for (const auto& [column, value] : shape.literals) {
    putText(out, column);
    putText(out, value);
  }
}

RowShape decodeShape(Decoder& in) {
  RowShape shape;
  shape.table = in.text();
  shape.keyColumn = in.text();
  shape.textColumn = in.text();
  shape.markerColumn = in.text();
  const std::uint64_t references = in.varint();
  for (std::uint64_t i = 0; i < references && in.ok; ++i) {
    std::string column = in.text();
    const std::uint64_t target = in.varint();
    if (target < 1 || target > 6) in.ok = false;
    shape.references.push_back(
        {std::move(column), static_cast<MappingKind>(target)});
  }
  const std::uint64_t literals = in.varint();
  for (std::uint64_t i = 0; i < literals && in.ok; ++i) {
    std::string column = in.text();
    shape.literals.emplace_back(std::move(column), in.text());
  }
  return shape;
}

// The chunks of a file's bytes, in order, up to the first that is not
// whole; `damaged` when that one is whole but wrong.
std::vector<std::pair<char, std::string_view>> chunksOf(std::string_view data,
                                                        bool& damaged) {
  std::vector<std::pair<char, std::string_view>> chunks;
  Decoder in{data};
  damaged = false;
  while (in.more()) {
    const char type = data[in.at++];
    const std::uint64_t size = in.fixed(4);
    const std::uint64_t sum = in.fixed(8);
    if (!in.ok || size > data.size() - in.at) break;  // cut short
    const std::string_view payload = data.substr(in.at, size);
    if (checksum(payload) != sum) {
      damaged = true;
      break;
    }
    chunks.emplace_back(type, payload);
    in.at += size;
  }
  return chunks;
}

// Appends a chunk's sections to the record; false when malformed.
bool decodeRows(Decoder& in, RunRecord& record) {
  const std::uint64_t sections = in.varint();
  for (std::uint64_t s = 0; s < sections && in.ok; ++s) {
    RowShape shape = decodeShape(in);
    const std::uint64_t count = in.varint();
    if (!in.ok || count > in.data.size()) return false;
    auto section = std::find_if(
        record.sections.begin(), record.sections.end(),
        [&shape](const RecordedRows& rows) { return rows.shape == shape; });
    if (section == record.sections.end()) {
      record.sections.push_back({std::move(shape), {}, {}, {}, {}});
      section = record.sections.end() - 1;
    }
    RecordedRows& rows = *section;
    const std::size_t references = rows.shape.references.size();
    std::int64_t key = 0, origin = 0;
    std::vector<std::int64_t> last(references, 0);
    for (std::uint64_t i = 0; i < count && in.ok; ++i) {
      if (!rows.shape.keyless()) {
        key += in.signedVarint();
        rows.keys.push_back(static_cast<std::int32_t>(key));
      }
      rows.origins.push_back(in.optional(origin));
      for (std::size_t j = 0; j < references; ++j)
        rows.values.push_back(in.optional(last[j]));
      if (rows.shape.keyless()) {
        if (in.varint() == 0)
          rows.texts.push_back(std::nullopt);
        else
          rows.texts.push_back(in.text());
      }
    }
  }
  return in.ok;
}

void encodeMerges(std::string& out, const std::vector<MergedRow>& merged,
                  const std::vector<FilledValue>& fills) {
  putVarint(out, merged.size());
  for (const MergedRow& row : merged) {
    putText(out, row.table);
    putSigned(out, row.origin);
    putSigned(out, row.destination);
  }
  putVarint(out, fills.size());
  for (const FilledValue& fill : fills) {
    putText(out, fill.table);
    putText(out, fill.keyColumn);
    putSigned(out, fill.key);
    putText(out, fill.column);
    putVarint(out, (fill.text ? 1 : 0) | (fill.before ? 2 : 0));
    if (fill.before) putText(out, *fill.before);
    putText(out, fill.after);
  }
}

// What follows the sections of a chunk of rows, when anything does.
bool decodeMerges(Decoder& in, RunRecord& record) {
  if (!in.more()) return in.ok;
  const std::uint64_t merged = in.varint();
  for (std::uint64_t i = 0; i < merged && in.ok; ++i) {
    MergedRow row;
    row.table = in.text();
    row.origin = static_cast<std::int32_t>(in.signedVarint());
    row.destination = static_cast<std::int32_t>(in.signedVarint());
    record.merged.push_back(std::move(row));
  }
  const std::uint64_t fills = in.varint();
  for (std::uint64_t i = 0; i < fills && in.ok; ++i) {
    FilledValue fill;
    fill.table = in.text();
    fill.keyColumn = in.text();
    fill.key = static_cast<std::int32_t>(in.signedVarint());
    fill.column = in.text();
    const std::uint64_t flags = in.varint();
    fill.text = flags & 1;
    if (flags & 2) fill.before = in.text();
    fill.after = in.text();
    record.fills.push_back(std::move(fill));
  }
  return in.ok && !in.more();
}

// A file opened only when it is a regular file, in a way that cannot block
// (a pipe), follow a link, or take a terminal; none otherwise.
files::Descriptor openRegular(const std::string& path) {
  struct stat seen {};
  if (::lstat(path.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode)) return {};
  files::Descriptor fd(::open(
      path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  struct stat opened {};
  if (!fd || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
      opened.st_ino != seen.st_ino || opened.st_dev != seen.st_dev)
    return {};
  return fd;
}

// Up to `atMost` bytes of a regular file; nothing when it is not one or
// cannot be read.
std::optional<std::string> readRegular(const std::string& path,
                                       std::size_t atMost) {
  const files::Descriptor fd = openRegular(path);
  if (!fd) return std::nullopt;
  std::string data;
  char buffer[64 * 1024];
  bool failed = false;
  while (data.size() < atMost) {
    const ssize_t got =
        ::read(fd.get(), buffer,
               std::min<std::size_t>(sizeof buffer, atMost - data.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed = true;
    if (got <= 0) break;
    data.append(buffer, static_cast<std::size_t>(got));
  }
  if (failed) return std::nullopt;
  return data;
}

std::optional<RecordHeader> headerOf(std::string_view data) {
  bool damaged = false;
  const auto chunks = chunksOf(data, damaged);
  if (chunks.empty() || chunks.front().first != kHeaderChunk)
    return std::nullopt;
  return decodeHeader(chunks.front().second);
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
      return "le dossier n'existe pas";
    case ENOTDIR:
    case EEXIST:
      return "un fichier occupe la place d'un dossier du chemin";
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
  throw RecordError("Le relevé de l'importation ne peut pas être écrit :\r\n" +
                    path + "\r\n(" + reasonOf(error) + ")");
}

void writeAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail(path, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// The record folder, made private when this program makes it; a folder that
// is there already keeps its mode (it may be shared on purpose).
void makeFolder(const std::string& folder) {
  const fs::path path(folder);
  std::error_code error;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), error);
  if (error) fail(folder, error.value());
  if (::mkdir(folder.c_str(), 0700) == 0) return;
  const int made = errno;
  struct stat seen {};
  if (made == EEXIST && ::stat(folder.c_str(), &seen) == 0 &&
      S_ISDIR(seen.st_mode))
    return;
  fail(folder, made == EEXIST ? ENOTDIR : made);
}

}  // namespace

// ---------------------------------------------------------------------------
// RunRecord

Coverage RunRecord::coverage(bool markerFinished) const {
  // The marker is committed with the run's first rows: a record that holds
  // none of them is of a run that kept nothing, or was cut.
  if (shows.damaged || shows.commits == 0) return Coverage::Incomplete;
  if (shows.closed) return Coverage::Complete;
  // A finished marker was committed after the chunk that says so.
  if (markerFinished && !shows.finishedMarker) return Coverage::Incomplete;
  return Coverage::Interrupted;
}

std::vector<std::pair<std::string, std::int64_t>> RunRecord::rowsPerTable()
    const {
  std::vector<std::pair<std::string, std::int64_t>> tables;
  for (const RecordedRows& rows : sections) {
    auto at = std::find_if(
        tables.begin(), tables.end(),
        [&rows](const auto& t) { return t.first == rows.shape.table; });
    if (at == tables.end()) {
      tables.emplace_back(rows.shape.table, 0);
      at = tables.end() - 1;
    }
    at->second += static_cast<std::int64_t>(rows.size());
  }
  return tables;
}

// ---------------------------------------------------------------------------
// RunRecorder

// The rows noted since the last durable write, already encoded, shape by
// shape in the order they came. Each chunk stands on its own: its
// differences start from 0.
struct RunRecorder::Pending {
  struct Section {
    int shape = 0;
    std::uint64_t count = 0;
    std::int64_t lastKey = 0, lastOrigin = 0;
    std::vector<std::int64_t> lastValues;
    std::string bytes;
  };
  std::vector<RowShape> shapes;  // every shape the run declared
  std::vector<Section> sections;
  std::vector<MergedRow> merged;
  std::vector<FilledValue> fills;

  Section& section(int shape) {
    if (!sections.empty() && sections.back().shape == shape)
      return sections.back();
    for (Section& s : sections)
      if (s.shape == shape) return s;
    sections.push_back(
        {shape,
         0,
         0,
         0,
         std::vector<std::int64_t>(
             shapes[static_cast<std::size_t>(shape)].references.size(), 0),
         {}});
    return sections.back();
  }

  void values(Section& s, const std::vector<std::optional<std::int32_t>>& v) {
    for (std::size_t j = 0; j < s.lastValues.size(); ++j)
      putOptional(s.bytes, j < v.size() ? v[j] : std::nullopt, s.lastValues[j]);
  }
};

RunRecorder::RunRecorder(const std::string& folder)
    : pending_(std::make_unique<Pending>()) {
  makeFolder(folder);
  static std::atomic<unsigned> counter{0};
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::string stem =
      "importation-" +
      std::to_string(
          std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) +
      "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  file_ = (fs::path(folder) / (stem + std::string(kRecordSuffix))).string();
  fd_ = files::Descriptor(
      ::open(file_.c_str(),
             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd_) fail(file_, errno);
}

RunRecorder::~RunRecorder() {
  // A run that never reached a commit kept nothing: its record goes, when
  // the file is still the one this recorder made.
  if (commits_ == 0 && fd_) {
    struct stat mine {
    }, named{};
    if (::fstat(fd_.get(), &mine) == 0 && ::lstat(file_.c_str(), &named) == 0 &&
        mine.st_ino == named.st_ino && mine.st_dev == named.st_dev)
      ::unlink(file_.c_str());
  }
}

void RunRecorder::append(const std::string& bytes) {
  const off_t before = ::lseek(fd_.get(), 0, SEEK_END);
  try {
    writeAll(fd_.get(), bytes, file_);
    if (::fdatasync(fd_.get()) != 0) fail(file_, errno);
  } catch (...) {
    // A chunk cut short would hide every later one.
    if (before >= 0 && ::ftruncate(fd_.get(), before) == 0)
      ::fdatasync(fd_.get());
    throw;
  }
}

void RunRecorder::setHeader(const RecordHeader& header) {
  append(chunk(kHeaderChunk, encodeHeader(header)));
  files::syncFolder(fs::path(file_).parent_path());
}

int RunRecorder::shape(const RowShape& shape) {
  auto& shapes = pending_->shapes;
  const auto at = std::find(shapes.begin(), shapes.end(), shape);
  if (at != shapes.end()) return static_cast<int>(at - shapes.begin());
  shapes.push_back(shape);
  return static_cast<int>(shapes.size()) - 1;
}

void RunRecorder::wrote(
    int shape, std::optional<std::int32_t> origin, std::int32_t key,
    const std::vector<std::optional<std::int32_t>>& values) {
  Pending::Section& s = pending_->section(shape);
  putSigned(s.bytes, static_cast<std::int64_t>(key) - s.lastKey);
  s.lastKey = key;
  putOptional(s.bytes, origin, s.lastOrigin);
  pending_->values(s, values);
  ++s.count;
}

void RunRecorder::wroteKeyless(
    int shape, std::optional<std::int32_t> origin,
    const std::vector<std::optional<std::int32_t>>& values,
    const std::optional<std::string>& text) {
  Pending::Section& s = pending_->section(shape);
  putOptional(s.bytes, origin, s.lastOrigin);
  pending_->values(s, values);
  if (text) {
    putVarint(s.bytes, 1);
    putText(s.bytes, *text);
  } else {
    putVarint(s.bytes, 0);
  }
  ++s.count;
}

void RunRecorder::merged(const MergedRow& row) {
  pending_->merged.push_back(row);
}

void RunRecorder::filled(const FilledValue& fill) {
  pending_->fills.push_back(fill);
}

void RunRecorder::makeDurable() {
  std::string payload;
  putVarint(payload, static_cast<std::uint64_t>(commits_ + 1));
  putVarint(payload, finishing_ ? kFinishesMarker : 0);
  putVarint(payload, pending_->sections.size());
  for (const Pending::Section& s : pending_->sections) {
    encodeShape(payload, pending_->shapes[static_cast<std::size_t>(s.shape)]);
    putVarint(payload, s.count);
    payload += s.bytes;
  }
  if (!pending_->merged.empty() || !pending_->fills.empty())
    encodeMerges(payload, pending_->merged, pending_->fills);
  append(chunk(kRowsChunk, payload));
  ++commits_;
  finishing_ = false;
  pending_->sections.clear();
  pending_->merged.clear();
  pending_->fills.clear();
}

void RunRecorder::close() {
  std::string payload;
  putVarint(payload, static_cast<std::uint64_t>(commits_));
  append(chunk(kFinalChunk, payload));
}

void RunRecorder::rolledBack() {
  pending_->sections.clear();
  pending_->merged.clear();
  pending_->fills.clear();
}

// ---------------------------------------------------------------------------
// Reading and finding

std::string recordFolder(const std::string& dataFolder) {
  return (fs::path(dataFolder) / "releves").string();
}

std::optional<RunRecord> readRecord(const std::string& file) {
  const std::optional<std::string> data =
      readRegular(file, static_cast<std::size_t>(-1));
  if (!data) return std::nullopt;
  RunRecord record;
  const auto chunks = chunksOf(*data, record.shows.damaged);
  if (chunks.empty() || chunks.front().first != kHeaderChunk)
    return std::nullopt;
  std::optional<RecordHeader> header = decodeHeader(chunks.front().second);
  if (!header) return std::nullopt;
  record.header = std::move(*header);
  record.file = file;
  for (std::size_t i = 1; i < chunks.size(); ++i) {
    Decoder in{chunks[i].second};
    if (chunks[i].first == kFinalChunk) {
      // It names how many commits came before it.
      if (static_cast<int>(in.varint()) != record.shows.commits || !in.ok)
        record.shows.damaged = true;
      else
        record.shows.closed = true;
      break;
    }
    if (chunks[i].first != kRowsChunk) continue;
    // Commits numbered 1, 2, 3...: one missing means rows missing.
    if (static_cast<int>(in.varint()) != record.shows.commits + 1) {
      record.shows.damaged = true;
      break;
    }
    const std::uint64_t flags = in.varint();
    if (!decodeRows(in, record) || !decodeMerges(in, record)) {
      record.shows.damaged = true;
      break;
    }
    ++record.shows.commits;
    if (flags & kFinishesMarker) record.shows.finishedMarker = true;
  }
  return record;
}

RecordFolder scanRecordFolder(const std::string& folder) {
  RecordFolder found;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const fs::path& path = entry->path();
    if (path.extension() != kRecordSuffix) continue;
    // The header is the first chunk: a small read tells a record's run.
    const std::optional<std::string> head =
        readRegular(path.string(), kHeaderBytes);
    const std::optional<RecordHeader> header =
        head ? headerOf(*head) : std::nullopt;
    if (!header) {
      found.unreadable.push_back(path.filename().string());
      continue;
    }
    found.records.push_back({*header, path.string()});
  }
  std::sort(found.records.begin(), found.records.end(),
            [](const RecordCandidate& a, const RecordCandidate& b) {
              return a.header.startedAt != b.header.startedAt
                         ? a.header.startedAt > b.header.startedAt
                         : a.file > b.file;
            });
  std::sort(found.unreadable.begin(), found.unreadable.end());
  return found;
}

std::string keptReportFile(const std::string& recordFile) {
  fs::path path(recordFile);
  if (path.extension() == kRecordSuffix) path.replace_extension();
  return path.string() + std::string(kReportSuffix);
}

bool RunRecorder::keepReport(const std::vector<std::string>& lines) const {
  if (commits_ == 0) return false;
  const std::string file = keptReportFile(file_);
  // A name this recorder chose, made new: nothing there is ever replaced.
  const files::Descriptor fd(
      ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
             0600));
  if (!fd) return false;
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  try {
    writeAll(fd.get(), text, file);
  } catch (const RecordError&) {
    return false;
  }
  return ::fdatasync(fd.get()) == 0;
}

std::optional<std::vector<std::string>> readKeptReport(
    const std::string& recordFile) {
  // A report is a few kilobytes; anything far larger is not one of ours.
  constexpr std::size_t kLargest = 4 << 20;
  const std::optional<std::string> text =
      readRegular(keptReportFile(recordFile), kLargest + 1);
  if (!text || text->empty() || text->size() > kLargest) return std::nullopt;
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text->size()) {
    std::size_t end = text->find('\n', from);
    if (end == std::string::npos) end = text->size();
    lines.push_back(text->substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

std::vector<RecordCandidate> recordsOfRun(const RecordFolder& folder, int key,
                                          const std::string& text) {
  std::vector<RecordCandidate> runs;
  for (const RecordCandidate& candidate : folder.records)
    if (candidate.header.markerKey == key &&
        (text == candidate.header.unfinishedText ||
         text == candidate.header.finishedText))
      runs.push_back(candidate);
  return runs;
}

}  // namespace importing
