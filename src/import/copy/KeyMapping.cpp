/*
 * Allocates new keys through a stored procedure and keeps origin-to-new key pairs in memory.
 * remember() also lists each added pair in sinceCommit_, which committed() forgets and
 * rolledBack() uses to erase those pairs, so both must follow the destination's transaction.
 */
#include "import/copy/KeyMapping.h"

#include <string>

namespace importing {

KeyMapping::KeyMapping(database::Connection& destination)
    : allocate_(destination) {
  allocate_.add("select CLE_UNIQUE from PROC_GET_CLEF_UNIQUE(:nomtable)");
}

int KeyMapping::allocateKey(std::string_view table) {
  if (!tableName_) tableName_ = allocate_.param("nomtable");
  tableName_->setText(table);
  allocate_.execute();
  if (allocate_.eof())
    throw database::Error("PROC_GET_CLEF_UNIQUE n'a rendu aucune clé pour " +
                          std::string(table));
  return allocate_.field(0).asInteger();
}

int KeyMapping::findMapping(MappingKind kind, int originKey) const {
  const auto found = keys_.find(slot(kind, originKey));
  return found == keys_.end() ? 0 : found->second;
}

void KeyMapping::remember(MappingKind kind, int originKey, int newKey) {
  // A second row for the same origin key would not be found first by a
  // look-up of the table either.
  if (keys_.emplace(slot(kind, originKey), newKey).second)
    sinceCommit_.push_back(slot(kind, originKey));
}

void KeyMapping::committed() {
  sinceCommit_.clear();
  sinceCommit_.shrink_to_fit();
}

void KeyMapping::rolledBack() {
  // Only pairs that remember() really inserted are listed, so a repeated origin key cannot erase a
  // mapping committed earlier.
  for (const std::uint64_t key : sinceCommit_) keys_.erase(key);
  committed();
}

}  // namespace importing
