// Blob contents in and out of a query: a parameter's bytes written to a new
// blob, a field's blob read whole.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "database/Internal.h"
#include "database/ValueEncoding.h"

namespace database {

using Firebird::FbException;
using Firebird::IStatus;

namespace {

// Segment lengths are 16 bits wide, so this is the largest piece.
constexpr unsigned kMaxSegment = 65535;

}  // namespace

// Writes the new blob's id straight into the message at idBytes. No bytes at all still make a
// blob, an empty one.
void createBlob(Firebird::IAttachment* attachment,
                Firebird::ITransaction* transaction, std::string_view bytes,
                unsigned char* idBytes) {
  fb::Status* st = fb::status();
  auto* id = reinterpret_cast<ISC_QUAD*>(idBytes);
  fb::Handle<Firebird::IBlob> blob(
      attachment->createBlob(st, transaction, id, 0, nullptr));
  // 150000 bytes go out as 65535, 65535 and 18930.
  for (std::size_t done = 0; done < bytes.size();) {
    const auto piece = static_cast<unsigned>(
        std::min<std::size_t>(kMaxSegment, bytes.size() - done));
    blob->putSegment(st, piece, bytes.data() + done);
    done += piece;
  }
  // A successful close releases the interface, so the handle must not release it again.
  blob->close(st);
  blob.forget();
}

void QueryState::readBlob(const unsigned char* idBytes, std::string& buffer) {
  buffer.clear();
  if (!conn) throw UsageError("La connexion de la requête n'existe plus.");
  conn->call([this, idBytes, &buffer] { readBlobNow(idBytes, buffer); });
}

void QueryState::readBlobNow(const unsigned char* idBytes,
                             std::string& buffer) {
  Firebird::ITransaction* tra = conn->ensureTransaction();
  fb::Status* st = fb::status();
  // Copied out, as the id may lie unaligned in the row buffer.
  ISC_QUAD id = readRaw<ISC_QUAD>(idBytes);
  try {
    fb::Handle<Firebird::IBlob> blob(
        conn->attached()->openBlob(st, tra, &id, 0, nullptr));
    std::size_t size = 0;
    for (;;) {
      // Pieces grow with what has been read, from 4096 up to the segment limit: full pieces run
      // 4096, 4096, 8192, 16384, so a large blob takes few calls.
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
    // Cuts off the room made for the piece that brought no data.
    buffer.resize(size);
    blob->close(st);
    blob.forget();
  } catch (const FbException& e) {
    // A failed read leaves no partial content behind.
    buffer.clear();
    conn->failStatement(e, nullptr);
  }
}

}  // namespace database
