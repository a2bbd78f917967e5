#pragma once

// Values as they travel in messages: the type a parameter value is sent as,
// its bytes in the input message, and a result field read as one of the
// kinds Field offers. Blobs live in the statement's transaction, so the
// statement creates and reads them.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "database/Internal.h"

namespace database {

// Message bytes carry no alignment guarantee worth relying on.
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

bool isString(unsigned type);  // CHAR or VARCHAR

// The type a value travels as: the server's declared type whenever the
// value can be written there as it is, otherwise the value's own type, which
// the server then converts (and refuses with its own message when it must).
// current is the type the slot has now, kept when it still serves.
WireType wantedType(const ParamValue& value, const WireType& declared,
                    const WireType& current);

// Writes the value's null flag and the value into its slot of the message,
// whose type wantedType chose. A text or blob value sent as a blob is left
// out: its identifier exists once the statement has created the blob.
void writeValue(const ParamValue& value, const Slot& slot,
                unsigned char* message);

// A non-null field value (the bytes at its slot's offset) read as a kind of
// Field. A value that cannot be read so raises UsageError naming the field.
std::int64_t readInt64(const Slot& slot, const unsigned char* value,
                       const std::string& field);
std::int32_t readInt32(const Slot& slot, const unsigned char* value,
                       const std::string& field);
double readDouble(const Slot& slot, const unsigned char* value,
                  const std::string& field);
Timestamp readTimestamp(const Slot& slot, const unsigned char* value,
                        const std::string& field);
// Every type but a blob.
std::string readText(const Slot& slot, const unsigned char* value,
                     const std::string& field);
// The bytes of a CHAR (blanks kept) or a VARCHAR.
std::string_view readString(const Slot& slot, const unsigned char* value);

}  // namespace database
