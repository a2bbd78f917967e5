#include <stdexcept>

#include "TestDatabase.h"
namespace testdb {
GedcomStats loadGedcom(database::Connection&, int, const std::string&) {
  throw std::runtime_error("GEDCOM loading not written yet");
}
}  // namespace testdb
