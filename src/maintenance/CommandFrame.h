#pragma once

// What the destination commands share: the hourglass and the busy lock held
// for a command, the refusal without a destination folder, and server texts
// made fit to show.

#include <string>
#include <string_view>

#include "core/HeldMeans.h"
#include "core/ReportingMeans.h"
#include "database/Text.h"

namespace maintenance {

// The refusal of a folder command without a destination folder.
inline constexpr const char* kNoDestinationFolder =
    "Opération interdite\r\nDossier de destination non défini";

using ::BusyLock;
using ::Hourglass;

// Text from the server shown to the user: kept when it is UTF-8, otherwise
// taken as ISO8859_1 bytes (a file name in the server's own encoding).
inline std::string displayable(std::string_view text) {
  return database::isValidUtf8(text) ? std::string(text)
                                     : database::fromLatin1(text);
}

inline bool isContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The first `count` characters of a UTF-8 text (never splits a character).
inline std::string_view firstCharacters(std::string_view text,
                                        std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; pos < text.size() && n < count; ++n) {
    ++pos;
    while (pos < text.size() && isContinuationByte(text[pos])) ++pos;
  }
  return text.substr(0, pos);
}

// The number of characters of a UTF-8 text.
inline std::size_t characterCount(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    if (!isContinuationByte(c)) ++n;
  return n;
}

}  // namespace maintenance
