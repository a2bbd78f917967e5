/*
 * Keeps, for each table name, the origin rows already matched to destination rows, so a merging
 * copy can look a row up before writing it. Adding creates a table's entry on first use; the
 * queries are read-only and treat an unknown table as an empty one.
 */
#include "import/copy/PresentRows.h"

namespace importing {

void PresentRows::add(std::string_view table, std::int32_t origin,
                      std::int32_t destination) {
  // The map compares transparently, so a string is built only for a new table.
  auto at = tables_.find(table);
  if (at == tables_.end())
    at = tables_.emplace(std::string(table), Table{}).first;
  Table& t = at->second;
  // The first pairing wins: after (7, 40), adding (7, 41) stops here, which keeps the three
  // containers in step.
  if (!t.byOrigin.emplace(origin, destination).second) return;
  // Origins 7 and 8 may both become 40: the set then holds one key, but pairs, and so size, counts
  // two.
  t.destinations.insert(destination);
  t.pairs.emplace_back(origin, destination);
}

std::optional<std::int32_t> PresentRows::find(std::string_view table,
                                              std::int32_t origin) const {
  const auto at = tables_.find(table);
  if (at == tables_.end()) return std::nullopt;
  const auto found = at->second.byOrigin.find(origin);
  if (found == at->second.byOrigin.end()) return std::nullopt;
  return found->second;
}

bool PresentRows::isPresent(std::string_view table,
                            std::int32_t destination) const {
  const auto at = tables_.find(table);
  return at != tables_.end() && at->second.destinations.count(destination);
}

void PresentRows::addKeyless(std::string_view table, std::int32_t origin,
                             std::optional<std::string> text) {
  auto at = tables_.find(table);
  if (at == tables_.end())
    at = tables_.emplace(std::string(table), Table{}).first;
  // A repeated key and text collapse into one entry; null and empty text stay distinct.
  at->second.keyless.emplace(origin, std::move(text));
}

bool PresentRows::holdsKeyless(std::string_view table, std::int32_t origin,
                               const std::optional<std::string>& text) const {
  const auto at = tables_.find(table);
  return at != tables_.end() && at->second.keyless.count({origin, text});
}

const std::vector<std::pair<std::int32_t, std::int32_t>>& PresentRows::pairs(
    std::string_view table) const {
  // Static, because the caller receives a reference that must outlive this call.
  static const std::vector<std::pair<std::int32_t, std::int32_t>> none;
  const auto at = tables_.find(table);
  return at == tables_.end() ? none : at->second.pairs;
}

std::size_t PresentRows::size(std::string_view table) const {
  return pairs(table).size();
}

std::size_t PresentRows::keylessSize(std::string_view table) const {
  const auto at = tables_.find(table);
  return at == tables_.end() ? 0 : at->second.keyless.size();
}

}  // namespace importing
