/*
 * Converts between the program's UTF-8 and the database's ISO8859_1 bytes, and cuts or counts
 * UTF-8 text by character. Strict checking rests on one decoder, shared by toLatin1() and
 * isValidUtf8(), and displayable() uses that check to choose how to read its input. The cutting
 * and counting functions do not validate: they only tell continuation bytes from the others.
 */
#include "database/Text.h"

#include "database/Error.h"

namespace database {

namespace {

// Decodes the UTF-8 sequence starting at text[i]; returns its length, or 0
// when it is malformed (overlong forms and surrogates included).
size_t decode(std::string_view text, size_t i, char32_t& codePoint) {
  // Plain char may be signed, and a negative value would pass the lead < 0x80 test below as ASCII.
  const auto byte = [&](size_t k) {
    return static_cast<unsigned char>(text[k]);
  };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  size_t length;
  // The smallest code point that needs this length; C0 80 decodes to 0, below 0x80, and is refused
  // as overlong.
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, codePoint = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, codePoint = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, codePoint = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused before any byte past it is read.
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
  }
  if (codePoint < minimum || codePoint > 0x10FFFF ||
      (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    return 0;
  return length;
}

}  // namespace

std::string fromLatin1(std::string_view latin1) {
  std::string utf8;
  utf8.reserve(latin1.size() + latin1.size() / 8);
  for (const char c : latin1) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      // An ISO8859_1 byte is its own code point, so two bytes suffice: E9 gives C0|03 = C3, then
      // 80|29 = A9.
      utf8 += static_cast<char>(0xC0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

std::string toLatin1(std::string_view utf8) {
  std::string latin1;
  latin1.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t codePoint = 0;
    const size_t length = decode(utf8, i, codePoint);
    if (length == 0)
      throw EncodingError(
          "Le texte n'est pas de l'UTF-8 valide : il ne peut pas être "
          "enregistré dans la base.");
    if (codePoint > 0xFF)
      throw EncodingError("Le caractère « " +
                          std::string(utf8.substr(i, length)) +
                          " » ne peut pas être enregistré : la base n'accepte "
                          "que les caractères ISO8859_1.");
    latin1 += static_cast<char>(codePoint);
    i += length;
  }
  return latin1;
}

bool isValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    char32_t codePoint = 0;
    const size_t length = decode(bytes, i, codePoint);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// ISO8859_1 bytes that happen to form valid UTF-8 are taken as UTF-8: C3 A9 shows as one
// character, not two.
std::string displayable(std::string_view text) {
  return isValidUtf8(text) ? std::string(text) : fromLatin1(text);
}

namespace {

bool isContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

// The result is a view into text, which must outlive it. With "été" (C3 A9 74 C3 A9) and a count
// of 2, pos moves to 2, then 3.
std::string_view firstCharacters(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; pos < text.size() && n < count; ++n) {
    ++pos;
    while (pos < text.size() && isContinuationByte(text[pos])) ++pos;
  }
  return text.substr(0, pos);
}

std::string_view firstBytes(std::string_view text, std::size_t count) {
  if (text.size() <= count) return text;
  // text[end] is the first byte left out; if it continues a character, the cut moves back to that
  // character's start. For "été" and a count of 4, end goes from 4 to 3, leaving "ét".
  std::size_t end = count;
  while (end > 0 && isContinuationByte(text[end])) --end;
  return text.substr(0, end);
}

std::size_t characterCount(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    if (!isContinuationByte(c)) ++n;
  return n;
}

std::string identifier(std::string_view name) {
  std::string out(name);
  // Only a to z change, independent of the locale; accented letters keep their bytes.
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace database
