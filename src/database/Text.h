#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace database {

// Database text is ISO8859_1 bytes; the program's own text is UTF-8.

// ISO8859_1 bytes to UTF-8; never fails.
std::string fromLatin1(std::string_view latin1);

// UTF-8 to ISO8859_1 bytes. Throws EncodingError naming the first character
// that ISO8859_1 cannot hold (nothing is ever silently replaced), or when the
// input is not valid UTF-8.
std::string toLatin1(std::string_view utf8);

// An SQL identifier as the catalogue keeps it unquoted: ASCII letters in
// upper case.
std::string identifier(std::string_view name);

// Whether the bytes are well-formed UTF-8 (shortest forms, no surrogates).
bool isValidUtf8(std::string_view bytes);

// Text from the server made fit to show: kept when it is UTF-8 already (a
// file name given as UTF-8), otherwise read as ISO8859_1 bytes, the
// connection character set.
std::string displayable(std::string_view text);

// The first `count` characters of a UTF-8 text (never splits a character).
std::string_view firstCharacters(std::string_view text, std::size_t count);

// The first bytes of a UTF-8 text, at most `count`, without splitting a
// character.
std::string_view firstBytes(std::string_view text, std::size_t count);

// The number of characters of a UTF-8 text.
std::size_t characterCount(std::string_view text);

}  // namespace database
