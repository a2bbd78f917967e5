#pragma once

#include <string>

namespace database {

// User name and password of the connections and services. Taken from the
// Firebird client's standard variables ISC_USER / ISC_PASSWORD when set,
// otherwise from the build-time defaults. The password is never logged,
// shown or printed.
struct Credentials {
  std::string user;
  std::string password;
};

Credentials credentialsFromSettings();

}  // namespace database
