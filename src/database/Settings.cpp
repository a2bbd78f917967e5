#include "database/Settings.h"

#include <cstdlib>

namespace database {

Credentials credentialsFromSettings() {
  // The Firebird client's own variables win over the build-time defaults.
  const char* user = std::getenv("ISC_USER");
  const char* password = std::getenv("ISC_PASSWORD");
  Credentials credentials;
  credentials.user = user && *user ? user : IMPORTATION_DEFAULT_USER;
  credentials.password =
      password && *password ? password : IMPORTATION_DEFAULT_PASSWORD;
  return credentials;
}

}  // namespace database
