// Forced writes: test databases turn them off so that building them does not
// wait on the disk at every page write.

#include <string>

#include "TestDatabase.h"
#include "database/Connection.h"

namespace testdb {

void setForcedWrites(const std::string& path, bool on) {
  database::Connection::setForcedWrites(path, on);
}

}  // namespace testdb
