#pragma once

#include <functional>
#include <string>

#include "database/Settings.h"

namespace database {

// Where a service runs: through the services manager of a server reached
// over TCP, or of the engine embedded in this process.
struct ServiceTarget {
  std::string server;        // host name, for tcp
  bool tcp = false;          // false: local access (embedded engine)
  std::string databasePath;  // as the server sees it
  std::string backupFile;    // as the server sees it
};

using ProgressLine = std::function<void(const std::string& line)>;

// Backs the database up into the backup file, verbose; every progress line
// goes to onLine as it comes. Throws Error with the server's text.
void runBackup(const ServiceTarget& target, const ProgressLine& onLine,
               const Credentials& credentials = credentialsFromSettings());

// Restores the backup file over the database (replace), page size as stored
// in the backup, verbose. Throws Error with the server's text.
void runRestore(const ServiceTarget& target, const ProgressLine& onLine,
                const Credentials& credentials = credentialsFromSettings());

// Shuts the database down for everyone (full shutdown), provided no
// attachment is open on it: refused with the server's text otherwise. Once
// down, nothing can attach to the file until it is brought online.
void shutDown(const ServiceTarget& target,
              const Credentials& credentials = credentialsFromSettings());

// Brings a database that was shut down online again.
void bringOnline(const ServiceTarget& target,
                 const Credentials& credentials = credentialsFromSettings());

}  // namespace database
