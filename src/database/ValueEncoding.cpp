/*
 * Translates values between the program's kinds and the raw bytes of Firebird messages. For a
 * parameter, wantedType() first picks the wire type, weighing the declared type against the one
 * now in the message; writeValue() then fills a slot laid out with that type and relies on the
 * choice, checking no sizes itself. For a field, the read functions go by the slot's type, apply
 * its scale or parse its text, and raise UsageError when the value cannot be given as asked. They
 * expect the caller to have dealt with null already.
 */
#include "database/ValueEncoding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "database/Text.h"

namespace database {

namespace {

// The longest value sent as a VARCHAR; wantedType() turns to a blob for longer ones.
constexpr unsigned kMaxVarchar = 32765;
// A blob value up to this size is sent as a string, which the engine stores
// as a blob: writing a blob through the blob interface costs round trips of
// its own, in the middle of a batch of rows too.
constexpr std::size_t kInlineBlobBytes = 4096;

// These types hold an integer whose real value is that integer times ten to the power of the
// scale, so 1234 with scale -2 is 12.34.
bool isExact(unsigned type) {
  return type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64;
}
bool isFloating(unsigned type) {
  return type == SQL_DOUBLE || type == SQL_FLOAT || type == SQL_D_FLOAT;
}

// The result fits 64 bits up to n = 18; zero or a negative n gives 1.
std::int64_t powerOf10(int n) {
  std::int64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// The value scaled for an exact numeric slot, when it fits there.
bool scaledFits(std::int64_t value, const WireType& t, std::int64_t& scaled) {
  // Beyond 18 decimals powerOf10() would itself overflow, before the checked multiplication could
  // notice.
  if (t.scale > 0 || t.scale < -18) return false;
  // With scale -2, 123 becomes 12300 and fits a SMALLINT, while 400 becomes 40000 and does not.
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

// Few distinct lengths, so that texts of varying sizes seldom change the
// input message.
unsigned roundedLength(std::size_t n) {
  // 70 bytes give 128, and 20000 give 32768, capped to 32765. Callers pass at most kMaxVarchar
  // bytes, so the capped length still holds the text.
  unsigned length = 64;
  while (length < n) length *= 2;
  return std::min(length, kMaxVarchar);
}

std::string formatDate(std::int32_t date) {
  unsigned year, month, day;
  fb::util()->decodeDate(date, &year, &month, &day);
  char buffer[32];
  // Signed, as the calendar goes on before year 1 for odd raw values.
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", static_cast<int>(year),
                static_cast<int>(month), static_cast<int>(day));
  return buffer;
}

std::string formatTime(std::uint32_t time) {
  unsigned hours, minutes, seconds, fractions;
  fb::util()->decodeTime(time, &hours, &minutes, &seconds, &fractions);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u.%04u", hours, minutes,
                seconds, fractions);
  return buffer;
}

std::string formatExact(std::int64_t value, int scale) {
  std::string digits = std::to_string(value);
  if (scale >= 0) return digits;
  const bool negative = value < 0;
  // The sign is set aside so that it is neither counted as a digit nor left behind the padding
  // zeros.
  if (negative) digits.erase(0, 1);
  const auto places = static_cast<std::size_t>(-scale);
  // Leaves at least one digit before the point: 5 with scale -2 becomes "005", then "0.05"; -1234
  // gives "-12.34".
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

// Anything but the two shorter types is read as 8 bytes, so the caller must have checked isExact()
// first.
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

[[noreturn]] void cannotRead(const std::string& field, const char* kind) {
  throw UsageError("Le champ « " + displayable(field) +
                   " » ne peut pas être lu comme " + kind + ".");
}

std::int64_t parseInteger(std::string_view text, const std::string& field) {
  std::string_view t = trimmed(text);
  // from_chars() accepts a minus sign but not a plus sign.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] =
      std::from_chars(t.data(), t.data() + t.size(), value);
  // The whole trimmed text must be consumed: "12.0" stops at the point and is refused, as are an
  // empty text and a number beyond 64 bits.
  if (t.empty() || error != std::errc() || end != t.data() + t.size())
    throw UsageError("« " + fromLatin1(text) +
                     " » n'est pas un nombre entier valide (champ " +
                     displayable(field) + ").");
  return value;
}

// Rounds halves away from zero: 250 / 100 gives 3 and -250 / 100 gives -3. The divisor must be
// positive; as a power of ten up to 10^18, it keeps the doubled remainder within 64 bits.
std::int64_t roundedQuotient(std::int64_t value, std::int64_t divisor) {
  std::int64_t q = value / divisor;
  const std::int64_t r = value % divisor;
  // The direction comes from value, not from q, which may be 0: -60 / 100 has q = 0 and must
  // become -1.
  if (2 * (r < 0 ? -r : r) >= divisor) q += value < 0 ? -1 : 1;
  return q;
}

}  // namespace

// ---------------------------------------------------------------------------
// Timestamp

Timestamp Timestamp::fromParts(int year, int month, int day, int hour,
                               int minute, int second, int fractions) {
  Firebird::IUtil* util = fb::util();
  Timestamp t;
  t.date = util->encodeDate(static_cast<unsigned>(year),
                            static_cast<unsigned>(month),
                            static_cast<unsigned>(day));
  t.time = util->encodeTime(
      static_cast<unsigned>(hour), static_cast<unsigned>(minute),
      static_cast<unsigned>(second), static_cast<unsigned>(fractions));
  return t;
}

// The API decodes into unsigned numbers; the casts back to int let a year before 1 come out
// negative.
void Timestamp::toParts(int& year, int& month, int& day, int& hour, int& minute,
                        int& second, int& fractions) const {
  Firebird::IUtil* util = fb::util();
  unsigned y, mo, d, h, mi, s, f;
  util->decodeDate(date, &y, &mo, &d);
  util->decodeTime(time, &h, &mi, &s, &f);
  year = static_cast<int>(y), month = static_cast<int>(mo),
  day = static_cast<int>(d);
  hour = static_cast<int>(h), minute = static_cast<int>(mi),
  second = static_cast<int>(s), fractions = static_cast<int>(f);
}

// ---------------------------------------------------------------------------
// Parameter values

bool isString(unsigned type) { return type == SQL_TEXT || type == SQL_VARYING; }

// Chooses the type a value travels in. The declared type is taken when it can hold the value;
// otherwise a wider type is sent and the conversion is left to the server, so nothing is cut or
// rounded here. The current type is kept where it serves, because a changed type means a changed
// input message.
WireType wantedType(const ParamValue& v, const WireType& declared,
                    const WireType& current) {
  using Kind = ParamValue::Kind;
  // A null needs only its flag, so whatever type the message has now can stay.
  if (declared.type == SQL_NULL || v.kind == Kind::Null)
    return v.kind == Kind::Null ? current : declared;
  switch (v.kind) {
    case Kind::Integer: {
      std::int64_t scaled;
      // For a declared INTEGER slot of scale -2, 5 travels as 500; 30000000 would need 3000000000,
      // too much for 32 bits, and goes as an unscaled 64-bit integer instead.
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
      if (declared.type == SQL_BLOB && n <= kInlineBlobBytes) {
        // Travels in the message; the engine makes the blob of it, with no
        // round trip of the blob interface's own.
        if (current.type == SQL_VARYING && current.length >= n &&
            current.charSet == 0)
          return current;
        return WireType{SQL_VARYING, roundedLength(n), 0, 0, 0};
      }
      // Sizes are compared in bytes. A blob reaching this test is over the inline limit and keeps
      // its blob type.
      if ((isString(declared.type) && n <= declared.length) ||
          declared.type == SQL_BLOB)
        return declared;
      const unsigned charSet = isString(declared.type) ? declared.charSet : 0;
      // A text longer than its declared type is sent whole: 70 bytes for a 20-byte parameter go as
      // a VARCHAR of 128, and a following text of 50 bytes reuses that 128 if the declared length
      // is still too short.
      if (n <= kMaxVarchar) {
        if (current.type == SQL_VARYING && current != declared &&
            current.length >= n && current.charSet == charSet)
          return current;
        return WireType{SQL_VARYING, roundedLength(n), 0, 0, charSet};
      }
      // The 8 bytes are the blob's id, not its content; subtype 1 marks a text blob.
      return WireType{SQL_BLOB, 8, 0, isString(declared.type) ? 1 : 0, charSet};
    }
    case Kind::Null:
      break;
  }
  return current;
}

// The slot must have the type wantedType() gave for this same value: the copies below take their
// lengths from the value, and a longer one would run over the neighbouring slots.
void writeValue(const ParamValue& v, const Slot& slot, unsigned char* message) {
  if (v.kind == ParamValue::Kind::Null) {
    // The value bytes keep their old content, which the null flag makes meaningless.
    writeRaw<std::int16_t>(message + slot.nullOffset, -1);
    return;
  }
  writeRaw<std::int16_t>(message + slot.nullOffset, 0);
  unsigned char* p = message + slot.offset;
  const unsigned type = slot.wire.type;
  switch (v.kind) {
    case ParamValue::Kind::Integer: {
      if (type == SQL_DOUBLE || type == SQL_D_FLOAT) {
        writeRaw<double>(p, static_cast<double>(v.integer));
      } else if (type == SQL_FLOAT) {
        writeRaw<float>(p, static_cast<float>(v.integer));
      } else {
        std::int64_t scaled = 0;
        // Called for the scaled number alone; whether it fits was settled when the type was
        // chosen.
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
        // A TIMESTAMP is the 4-byte date followed by the 4-byte time.
        writeRaw<std::int32_t>(p, v.stamp.date);
        writeRaw<std::uint32_t>(p + 4, v.stamp.time);
      }
      break;
    // A VARCHAR takes a 2-byte length and then the bytes, without terminator; a CHAR has no length
    // and is filled up with blanks. For a blob slot only the null flag is set here, and the id is
    // not written.
    case ParamValue::Kind::Text:
    case ParamValue::Kind::Blob:
      if (type == SQL_VARYING) {
        writeRaw<std::uint16_t>(p, static_cast<std::uint16_t>(v.bytes.size()));
        std::memcpy(p + 2, v.bytes.data(), v.bytes.size());
      } else if (type == SQL_TEXT) {
        std::memcpy(p, v.bytes.data(), v.bytes.size());
        std::memset(p + v.bytes.size(), ' ', slot.wire.length - v.bytes.size());
      }
      break;
    case ParamValue::Kind::Null:
      break;
  }
}

// ---------------------------------------------------------------------------
// Field values

std::string_view readString(const Slot& slot, const unsigned char* p) {
  // The view points into the row's message and is good only while those bytes stay unchanged. A
  // CHAR comes with its padding blanks.
  if (slot.wire.type == SQL_VARYING)
    return {reinterpret_cast<const char*>(p) + 2, readRaw<std::uint16_t>(p)};
  return {reinterpret_cast<const char*>(p), slot.wire.length};
}

// Decimals are rounded, not cut, for numeric types: 12.50, stored as 1250 with scale -2, gives 13.
// Text is stricter and must already be an integer.
std::int64_t readInt64(const Slot& slot, const unsigned char* p,
                       const std::string& field) {
  const unsigned type = slot.wire.type;
  if (isExact(type)) {
    const std::int64_t value = exactValue(slot, p);
    return slot.wire.scale < 0
               ? roundedQuotient(value, powerOf10(-slot.wire.scale))
               : value * powerOf10(slot.wire.scale);
  }
  if (isFloating(type)) {
    const double value = std::round(floatingValue(slot, p));
    // Written as a negated "less than" so that NaN is refused too. The bound lies just under the
    // 64-bit limit of about 9.22e18, beyond which the cast would be undefined.
    if (!(std::fabs(value) < 9.2e18)) cannotRead(field, "un nombre entier");
    return static_cast<std::int64_t>(value);
  }
  if (isString(type)) return parseInteger(readString(slot, p), field);
  if (type == SQL_BOOLEAN) return *p ? 1 : 0;
  cannotRead(field, "un nombre entier");
}

// Narrows what readInt64() returns, so its conversions and errors hold here as well; 3000000000 is
// read without trouble there and refused here.
std::int32_t readInt32(const Slot& slot, const unsigned char* p,
                       const std::string& field) {
  const std::int64_t value = readInt64(slot, p, field);
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max())
    throw UsageError("La valeur " + std::to_string(value) + " du champ « " +
                     displayable(field) +
                     " » dépasse la capacité d'un entier.");
  return static_cast<std::int32_t>(value);
}

double readDouble(const Slot& slot, const unsigned char* p,
                  const std::string& field) {
  const unsigned type = slot.wire.type;
  if (isFloating(type)) return floatingValue(slot, p);
  // The scale is applied in floating point, so a decimal such as 12.34 comes as the nearest double
  // rather than exactly.
  if (isExact(type))
    return static_cast<double>(exactValue(slot, p)) *
           std::pow(10.0, slot.wire.scale);
  if (isString(type)) {
    const std::string_view t = trimmed(readString(slot, p));
    double value = 0;
    const auto [end, error] =
        std::from_chars(t.data(), t.data() + t.size(), value);
    // from_chars() knows only the point as decimal separator, whatever the locale: "12,5" stops at
    // the comma and is refused.
    if (t.empty() || error != std::errc() || end != t.data() + t.size())
      throw UsageError("« " + fromLatin1(readString(slot, p)) +
                       " » n'est pas un nombre valide (champ " +
                       displayable(field) + ").");
    return value;
  }
  cannotRead(field, "un nombre");
}

// The part a type lacks is zero: a DATE reads as midnight of its day, and a TIME falls on day 0 of
// the encoding, 17 November 1858.
Timestamp readTimestamp(const Slot& slot, const unsigned char* p,
                        const std::string& field) {
  switch (slot.wire.type) {
    case SQL_TIMESTAMP:
      return {readRaw<std::int32_t>(p), readRaw<std::uint32_t>(p + 4)};
    case SQL_TYPE_DATE:
      return {readRaw<std::int32_t>(p), 0};
    case SQL_TYPE_TIME:
      return {0, readRaw<std::uint32_t>(p)};
    default:
      cannotRead(field, "une date");
  }
}

// Strings are returned byte for byte, with a CHAR's padding, and not converted to UTF-8. Numbers
// and dates are formatted independently of the locale's decimal sign.
std::string readText(const Slot& slot, const unsigned char* p,
                     const std::string& field) {
  switch (slot.wire.type) {
    case SQL_TEXT:
    case SQL_VARYING:
      return std::string(readString(slot, p));
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
      return formatExact(exactValue(slot, p), slot.wire.scale);
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
      char buffer[64];
      // Without a precision, to_chars() gives the shortest digits that read back as the same
      // double. It writes no terminator, hence the end pointer below.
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
    // A blob ends here too, since its slot holds an id and no text.
    default:
      cannotRead(field, "un texte");
  }
}

}  // namespace database
