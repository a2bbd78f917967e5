/*
 * Works out, without writing to either database, which rows of an origin folder already have a
 * counterpart in a destination folder. For each described table it reads both sides into plain
 * rows, pairs them by the table's sameness rule, and records the pairs, the nulls the origin could
 * fill and the values that differ in one MergePlan. Tables are handled in the order tables()
 * gives, and that order matters: a row that hangs on owners is matched through the pairs already
 * recorded for those owners' tables. Text is compared without regard to case, accents or spacing;
 * media contents are compared by length first and by digest only where lengths agree. The reads of
 * the two sides are handed to a callback as two tasks, each filling its own variables.
 */
#include "import/merge/MergePlanner.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "database/Lookups.h"
#include "database/Query.h"
#include "database/Text.h"
#include "import/stages/Tables.h"

namespace importing {

// Works byte by byte on ISO8859_1 text, so a UTF-8 argument would give wrong letters. For example
// "  Élodie   DURAND " becomes "elodie durand", and "ß" becomes "ss".
std::string comparedText(std::string_view text) {
  // The base letter of each accented ISO8859_1 letter, from 0xC0 on.
  static const char* const kLetters[64] = {
      "a", "a", "a", "a", "a", "a",  "ae", "c", "e", "e", "e", "e", "i",
      "i", "i", "i", "d", "n", "o",  "o",  "o", "o", "o", "",  "o", "u",
      "u", "u", "u", "y", "",  "ss", "a",  "a", "a", "a", "a", "a", "ae",
      "c", "e", "e", "e", "e", "i",  "i",  "i", "i", "d", "n", "o", "o",
      "o", "o", "o", "",  "o", "u",  "u",  "u", "u", "y", "",  "y"};
  std::string out;
  bool blank = false;
  for (const unsigned char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      // A blank is only remembered here and written before the next other character, which drops
      // trailing blanks and folds a run into one. While nothing has been written yet it is not
      // even remembered, which drops leading ones.
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    // The table's empty entries (0xD7, 0xDE, 0xF7, 0xFE) have no base letter; those bytes fall
    // through to the last branch and are kept as they are.
    if (c >= 0xC0 && *kLetters[c - 0xC0])
      out += kLetters[c - 0xC0];
    else if (c >= 'A' && c <= 'Z')
      out += static_cast<char>(c - 'A' + 'a');
    else
      out += static_cast<char>(c);
  }
  return out;
}

namespace {

// A column's value as read: bytes, an integer in decimal; none for null.
using Value = std::optional<std::string>;

// One row of either side. `owners` runs parallel to Reading::owners and `values` to
// Reading::columns, so an index found in the Reading is valid in each row read with it.
struct PlannedRow {
  std::int32_t key = 0;  // a keyless row: the key it hangs on
  std::vector<std::optional<std::int32_t>> owners;
  std::vector<Value> values;
};

// What is read of one table on either side: its key, its owners (the
// references it hangs on, translated by the run), the columns its sameness
// compares, fills and names.
struct Reading {
  const TableDescription* table = nullptr;
  // These point into the table's own description, which must outlive the Reading.
  std::vector<const Reference*> owners;
  std::vector<std::string> columns;
  std::string keyColumn;

  // Gives -1 for a column that was not read, which happens when one side lacks it; callers test
  // for this before indexing a row's values.
  int column(std::string_view name) const {
    const auto at = std::find(columns.begin(), columns.end(), name);
    return at == columns.end() ? -1 : static_cast<int>(at - columns.begin());
  }
  // Only translated references without a condition count here. A column whose reference depends on
  // a condition is handled as an ordinary value.
  const Reference* reference(std::string_view name) const {
    for (const Reference& r : table->references)
      if (r.column == name && r.translated && r.when.empty()) return &r;
    return nullptr;
  }
};

using Columns = std::set<std::string, std::less<>>;

// A column is kept only if both databases have it, and once even if several rules name it. Both
// sides are read with this same Reading, so their values line up index by index.
Reading readingOf(const TableDescription& table, const Columns& origin,
                  const Columns& destination) {
  Reading reading;
  reading.table = &table;
  // A table without a key of its own borrows the column of its first reference, so it must have at
  // least one; several of its rows may then share a key.
  reading.keyColumn = table.keyColumn.empty()
                          ? std::string(table.references.front().column)
                          : std::string(table.keyColumn);
  for (const Reference& r : table.references)
    if (r.translated) reading.owners.push_back(&r);
  const auto add = [&](std::string_view column) {
    if (origin.count(column) && destination.count(column) &&
        reading.column(column) < 0)
      reading.columns.emplace_back(column);
  };
  for (const Sameness& same : table.same) {
    for (std::string_view c : same.columns) add(c);
    for (std::string_view c : same.fillable) add(c);
    for (std::string_view c : same.compared) add(c);
  }
  return reading;
}

// The condition of a reference on the table's row, in the table's own name.
std::string whenOf(const Reference& reference) {
  // Turns the alias "r." into the table's name, but only where it starts an identifier: for a
  // table T, "r.A=1 and xr.B=2" becomes "T.A=1 and xr.B=2".
  std::string when(reference.when);
  const std::string row = std::string(reference.table) + ".";
  for (std::size_t at = 0; (at = when.find("r.", at)) != std::string::npos;) {
    const bool starts =
        at == 0 || !(std::isalnum(static_cast<unsigned char>(when[at - 1])) ||
                     when[at - 1] == '_');
    if (starts) {
      when.replace(at, 2, row);
      // Continues after the inserted name so that the search does not look inside it again.
      at += row.size();
    } else {
      at += 2;
    }
  }
  return when;
}

// The select lists the key, then the owners, then the compared columns, and the field indexes
// below rely on that order. The statement is prepared twice: first to learn the column types, then
// to read the rows.
std::vector<PlannedRow> readRows(database::Query& query, const Reading& reading,
                                 const std::string& where, bool mediaLength) {
  const std::string table(reading.table->table);
  std::string head = "select " + table + "." + reading.keyColumn;
  // An owner whose condition does not hold for the row is read as null, so it counts as no owner
  // rather than as a key into the wrong table.
  for (const Reference* owner : reading.owners)
    head += owner->when.empty()
                ? ", " + table + "." + std::string(owner->column)
                : ", case when (" + whenOf(*owner) + ") then " + table + "." +
                      std::string(owner->column) + " end";
  const int first = 1 + static_cast<int>(reading.owners.size());
  // Which columns are texts of any length: those are compared by their
  // length and the engine's digest of them, never read.
  std::string plain = head;
  for (const std::string& column : reading.columns)
    plain += ", " + table + "." + column;
  // The condition is false for every row: this statement serves only to ask which fields are
  // blobs.
  query.setText(plain + " from " + table + " where 1=0");
  query.prepare();
  std::vector<bool> blob;
  for (std::size_t c = 0; c < reading.columns.size(); ++c)
    blob.push_back(query.isBlobField(first + static_cast<int>(c)));
  std::string sql = head;
  for (std::size_t c = 0; c < reading.columns.size(); ++c) {
    const std::string column = table + "." + reading.columns[c];
    // For media only the length is read here. The content is digested later, and only for lengths
    // found on both sides, which spares reading most large blobs twice over the connection.
    if (mediaLength && reading.columns[c] == "MULTI_MEDIA")
      sql += ", octet_length(" + column + ")";
    else if (blob[c])
      sql += ", octet_length(" + column + ") || ':' || hash(" + column + ")";
    else
      sql += ", " + column;
  }
  query.setKeepRows(false);
  query.setText(sql + " from " + table + " where " + where);
  std::vector<PlannedRow> rows;
  for (query.open(); !query.eof(); query.next()) {
    // A row without a key could be neither paired nor referred to, so it is left out.
    if (query.field(0).isNull()) continue;
    PlannedRow row;
    row.key = query.field(0).asInteger();
    for (std::size_t j = 0; j < reading.owners.size(); ++j) {
      const database::Field f = query.field(1 + static_cast<int>(j));
      row.owners.push_back(f.isNull() ? std::nullopt
                                      : std::optional(f.asInteger()));
    }
    for (std::size_t c = 0; c < reading.columns.size(); ++c) {
      const database::Field f = query.field(first + static_cast<int>(c));
      if (f.isNull())
        row.values.emplace_back();
      else
        row.values.emplace_back(f.asText());
    }
    rows.push_back(std::move(row));
  }
  query.close();
  return rows;
}

// Builds a lookup key that keeps position and nulls: owners 12 and null give "12,-,". The comma
// after each part keeps 1,23 apart from 12,3.
std::string ownersKey(const std::vector<std::optional<std::int32_t>>& owners) {
  std::string key;
  for (const auto& owner : owners)
    key += owner ? std::to_string(*owner) + "," : std::string("-,");
  return key;
}

bool sameValue(const Value& a, const Value& b) {
  // Two nulls are the same value, but a null and an empty text are not.
  if (!a || !b) return !a && !b;
  return comparedText(*a) == comparedText(*b);
}

// The content of one media row, as a digest; read only for media of the
// same length on both sides.
std::uint64_t mediaDigest(database::Query& query, std::int32_t key) {
  query.setText("select MULTI_MEDIA from MULTIMEDIA where MULTI_CLEF=" +
                std::to_string(key));
  query.open();
  std::string bytes;
  // If the row is gone or its content is null, the digest is the one of the bytes actually
  // obtained, possibly none.
  if (!query.eof()) query.field(0).readBlob(bytes);
  query.close();
  std::uint64_t hash = 1469598103934665603ull;
  // Each byte is mixed in by xor and then a multiplication that wraps at 64 bits, so the order of
  // the bytes counts. Both sides use this same function, and equal digests are taken as equal
  // content without comparing the bytes again.
  for (const unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash ^ bytes.size();
}

// Pairs one table's coming rows with the rows there, by one rule.
class TableMatch {
 public:
  // Indexes the destination rows by owners and by key, storing pointers into `there`. That vector
  // must therefore stay unchanged, and `reading` and `plan` alive, as long as this object is used.
  TableMatch(const Reading& reading, const std::vector<PlannedRow>& there,
             const MergePlan& plan)
      : reading_(reading), plan_(plan) {
    for (const PlannedRow& row : there) {
      byOwners_[ownersKey(row.owners)].push_back(&row);
      // When several rows share a key, the last one read stays in this index, while byOwners_
      // keeps them all.
      byKey_[row.key] = &row;
    }
  }

  using Pairs = std::vector<std::pair<const PlannedRow*, const PlannedRow*>>;

  using Digests = std::unordered_map<std::int32_t, std::uint64_t>;

  // Called once per copy of the table on the same object. Rows taken by an earlier copy stay
  // taken, so a later copy cannot pair with them again.
  Pairs match(const Sameness& same, const std::vector<PlannedRow>& coming,
              const std::vector<std::pair<int, int>>& people,
              const Digests& origin, const Digests& destination) {
    switch (same.rule) {
      case Sameness::Rule::People:
        return byPeople(coming, people);
      case Sameness::Rule::Content:
        return byContent(coming, origin, destination);
      case Sameness::Rule::Event:
        return byEvent(same, coming);
      default:
        return byOwners(same, coming);
    }
  }

 private:
  // The owners the row's own owners became; none when one of them is not
  // a row of the destination, or when it has none.
  std::optional<std::vector<std::optional<std::int32_t>>> translatedOwners(
      const PlannedRow& row) const {
    std::vector<std::optional<std::int32_t>> owners;
    bool any = false;
    for (std::size_t j = 0; j < reading_.owners.size(); ++j) {
      // A null owner stays null at its position, so with 12 known as 345 the owners (12, null)
      // become (345, null).
      if (!row.owners[j]) {
        owners.emplace_back();
        continue;
      }
      const auto to = plan_.present.find(
          kindTable(reading_.owners[j]->target).table, *row.owners[j]);
      // One unpaired owner is enough to give up: that owner will be a new row in the destination,
      // so nothing there can hang on it yet.
      if (!to) return std::nullopt;
      owners.emplace_back(*to);
      any = true;
    }
    // Without this, a row with no owner at all would be compared with every ownerless row of the
    // destination.
    if (!any) return std::nullopt;
    return owners;
  }

  const std::vector<const PlannedRow*>& candidates(
      const std::vector<std::optional<std::int32_t>>& owners) const {
    // Returned by reference when nothing matches, so it has to outlive the call.
    static const std::vector<const PlannedRow*> none;
    const auto at = byOwners_.find(ownersKey(owners));
    return at == byOwners_.end() ? none : at->second;
  }

  // Reserves a destination row; false means another coming row already has it.
  bool take(const PlannedRow* row) { return used_.insert(row).second; }

  Pairs byPeople(const std::vector<PlannedRow>& coming,
                 const std::vector<std::pair<int, int>>& people) {
    std::unordered_map<int, int> paired(people.begin(), people.end());
    Pairs pairs;
    for (const PlannedRow& row : coming) {
      const auto to = paired.find(row.key);
      if (to == paired.end()) continue;
      const auto there = byKey_.find(to->second);
      // If two origin people are paired with the same destination person, the first one read gets
      // the row and the other stays unpaired. A pair whose destination row was not read is
      // ignored.
      if (there != byKey_.end() && take(there->second))
        pairs.emplace_back(&row, there->second);
    }
    return pairs;
  }

  // Looks up the rows hanging on the translated owners and takes the first free one whose compared
  // columns agree. Under FamilySource the first candidate is taken whatever its columns hold.
  Pairs byOwners(const Sameness& same, const std::vector<PlannedRow>& coming) {
    Pairs pairs;
    for (const PlannedRow& row : coming) {
      const auto owners = translatedOwners(row);
      if (!owners) continue;
      std::vector<std::vector<std::optional<std::int32_t>>> orders{*owners};
      // The same spouses, whoever is named first.
      if (same.rule == Sameness::Rule::Owners && owners->size() == 2)
        orders.push_back({(*owners)[1], (*owners)[0]});
      const PlannedRow* found = nullptr;
      for (const auto& order : orders) {
        for (const PlannedRow* there : candidates(order)) {
          if (same.rule == Sameness::Rule::FamilySource) {
            // The one the destination keeps for the event, whichever
            // origin source comes: never written, never a second one.
            found = there;
            break;
          }
          if (used_.count(there) || !sameColumns(same, row, *there)) continue;
          found = there;
          break;
        }
        if (found) break;
      }
      if (!found) continue;
      // A FamilySource row is not reserved, so several origin rows may point to the same
      // destination row.
      if (same.rule != Sameness::Rule::FamilySource) take(found);
      pairs.emplace_back(&row, found);
    }
    return pairs;
  }

  // A column that one side lacks was not read and is skipped. If no column is left to compare,
  // sharing the owners is enough.
  bool sameColumns(const Sameness& same, const PlannedRow& a,
                   const PlannedRow& b) const {
    for (std::string_view name : same.columns) {
      const int c = reading_.column(name);
      if (c >= 0 && !sameValue(a.values[static_cast<std::size_t>(c)],
                               b.values[static_cast<std::size_t>(c)]))
        return false;
    }
    return true;
  }

  // The same type and date, or the same place where neither is dated; then
  // a type an owner has once, whatever its date.
  Pairs byEvent(const Sameness& same, const std::vector<PlannedRow>& coming) {
    // The rule must list its columns in this order: type, date, place. Without a type no event can
    // be matched, whereas a missing date or place column is read as null on both sides.
    const int type = reading_.column(same.columns[0]);
    const int date = reading_.column(same.columns[1]);
    const int place = reading_.column(same.columns[2]);
    if (type < 0) return {};
    const auto value = [](const PlannedRow& row, int c) -> Value {
      return c < 0 ? Value() : row.values[static_cast<std::size_t>(c)];
    };
    const auto typeOf = [&](const PlannedRow& row) {
      // Types are converted before comparison on both sides alike, and a null type is compared as
      // an empty text.
      std::string text = value(row, type).value_or("");
      convertText(text, Conversion::EventType);
      return comparedText(text);
    };
    Pairs pairs;
    std::vector<
        std::pair<const PlannedRow*, std::vector<std::optional<std::int32_t>>>>
        unmatched;
    for (const PlannedRow& row : coming) {
      const auto owners = translatedOwners(row);
      if (!owners) continue;
      const std::string kind = typeOf(row);
      const PlannedRow* found = nullptr;
      for (const PlannedRow* there : candidates(*owners)) {
        if (used_.count(there) || typeOf(*there) != kind) continue;
        const Value a = value(row, date), b = value(*there, date);
        // An event dated on one side only never matches in this pass. Where neither is dated the
        // places decide, and two null places count as the same.
        const bool same =
            a && b ? sameValue(a, b)
                   : !a && !b &&
                         sameValue(value(row, place), value(*there, place));
        if (same) {
          found = there;
          break;
        }
      }
      if (found) {
        take(found);
        pairs.emplace_back(&row, found);
      } else {
        // Kept until every coming row has had its exact try. If births of 1850 and 1851 come and
        // the destination has only the one of 1851, an immediate fallback would let the 1850 row
        // take it first.
        unmatched.emplace_back(&row, *owners);
      }
    }
    for (const auto& [row, owners] : unmatched) {
      const std::string kind = typeOf(*row);
      // Only types listed as occurring once per owner get the second try; for others a different
      // date means a different event.
      if (std::none_of(
              same.single.begin(), same.single.end(),
              [&kind](std::string_view t) { return comparedText(t) == kind; }))
        continue;
      for (const PlannedRow* there : candidates(owners))
        if (!used_.count(there) && typeOf(*there) == kind) {
          take(there);
          pairs.emplace_back(row, there);
          break;
        }
    }
    return pairs;
  }

  // The same bytes (of the same length first), or the same file where
  // neither holds any.
  Pairs byContent(const std::vector<PlannedRow>& coming, const Digests& origin,
                  const Digests& destination) {
    // This column holds the length as decimal text here, not the content, because readRows was
    // asked for media lengths.
    const int length = reading_.column("MULTI_MEDIA");
    const int path = reading_.column("MULTI_PATH");
    if (length < 0) return {};
    std::unordered_map<std::string, std::vector<const PlannedRow*>> bySize;
    // A null length and "0" both mean no content; such rows are left to the comparison by path.
    for (const auto& [key, row] : byKey_)
      if (const Value& size = row->values[static_cast<std::size_t>(length)];
          size && *size != "0")
        bySize[*size].push_back(row);
    // Smallest key first, so that among identical media the choice does not depend on the order of
    // reading.
    for (auto& [size, rows] : bySize)
      std::sort(rows.begin(), rows.end(),
                [](const PlannedRow* a, const PlannedRow* b) {
                  return a->key < b->key;
                });
    Pairs pairs;
    for (const PlannedRow& row : coming) {
      const Value& size = row.values[static_cast<std::size_t>(length)];
      const PlannedRow* found = nullptr;
      if (size && *size != "0") {
        const auto same = bySize.find(*size);
        // A medium that has content is never matched by its path: if no content agrees it stays
        // unpaired, even when the file name is the same.
        if (same == bySize.end()) continue;
        const auto digest = origin.find(row.key);
        if (digest == origin.end()) continue;
        for (const PlannedRow* there : same->second) {
          const auto known = destination.find(there->key);
          if (used_.count(there) || known == destination.end()) continue;
          if (known->second == digest->second) {
            found = there;
            break;
          }
        }
      } else if (path >= 0 && row.values[static_cast<std::size_t>(path)]) {
        // Reached only when the coming row has no bytes but has a path. It scans the destination
        // rows without bytes and keeps the smallest matching key; paths are compared like other
        // texts, without case or accents.
        for (const auto& [key, there] : byKey_) {
          const Value& size2 = there->values[static_cast<std::size_t>(length)];
          if (used_.count(there) || (size2 && *size2 != "0")) continue;
          if (sameValue(row.values[static_cast<std::size_t>(path)],
                        there->values[static_cast<std::size_t>(path)]) &&
              (!found || there->key < found->key))
            found = there;
        }
      }
      if (found) {
        take(found);
        pairs.emplace_back(&row, found);
      }
    }
    return pairs;
  }

  const Reading& reading_;
  const MergePlan& plan_;
  std::unordered_map<std::string, std::vector<const PlannedRow*>> byOwners_;
  std::map<std::int32_t, const PlannedRow*> byKey_;
  // Destination rows already paired, kept across the calls to match().
  std::unordered_set<const PlannedRow*> used_;
};

// The nulls of the row there that the coming row knows, and the values on
// which they differ.
void noteValues(MergePlan& plan, const Reading& reading, const Sameness& same,
                const PlannedRow& coming, const PlannedRow& there) {
  const std::string table(reading.table->table);
  const auto at = [](const PlannedRow& row, int c) -> const Value& {
    return row.values[static_cast<std::size_t>(c)];
  };
  for (std::string_view name : same.fillable) {
    const int c = reading.column(name);
    if (c < 0 || at(there, c) || !at(coming, c)) continue;
    PlannedFill fill;
    fill.table = table;
    fill.keyColumn = reading.keyColumn;
    fill.key = there.key;
    fill.column = name;
    if (const Reference* r = reading.reference(name)) {
      fill.kind = Kind::Integer;
      // This is still the origin's key. The mapping set beside it says how it is to be translated
      // before it means anything in the destination.
      fill.integer = std::stoll(*at(coming, c));
      fill.translated = kindTable(r->target).mapping;
    } else {
      fill.kind = Kind::Text;
      // The bytes go into the fill as read, while the texts of a difference are converted from
      // ISO8859_1 below.
      fill.text = *at(coming, c);
    }
    plan.fills.push_back(std::move(fill));
  }
  for (std::string_view name : same.compared) {
    const int c = reading.column(name);
    if (c < 0 || !at(there, c) || !at(coming, c)) continue;
    PlannedDifference difference;
    difference.table = table;
    difference.key = there.key;
    difference.column = name;
    difference.origin = database::fromLatin1(*at(coming, c));
    difference.destination = database::fromLatin1(*at(there, c));
    // Keys of two databases cannot be compared directly: 12 and 345 may be the same row, and 12
    // and 12 may not. The difference is therefore recorded whatever the numbers are, with both
    // keys and the mapping needed to judge it.
    if (const Reference* r = reading.reference(name)) {
      difference.translated = kindTable(r->target).mapping;
      difference.originKey = std::stoll(*at(coming, c));
      difference.destinationKey = std::stoll(*at(there, c));
    } else if (sameValue(at(coming, c), at(there, c))) {
      continue;
    }
    plan.differences.push_back(std::move(difference));
  }
}

// The media lengths of rows, those of a length the other side has too.
std::set<std::string> lengthsOf(const std::vector<PlannedRow>& rows,
                                int length) {
  // Collects the distinct lengths of this side's rows that have content; digestsOf does the
  // crossing with the other side.
  std::set<std::string> lengths;
  for (const PlannedRow& row : rows)
    if (const Value& size = row.values[static_cast<std::size_t>(length)];
        size && *size != "0")
      lengths.insert(*size);
  return lengths;
}

// Here `lengths` comes from the opposite side. A key already digested is skipped, so a medium
// chosen by several copies is read once.
void digestsOf(database::Query& query, const std::vector<PlannedRow>& rows,
               int length, const std::set<std::string>& lengths,
               TableMatch::Digests& digests) {
  for (const PlannedRow& row : rows)
    if (const Value& size = row.values[static_cast<std::size_t>(length)];
        size && lengths.count(*size) && !digests.count(row.key))
      digests.emplace(row.key, mediaDigest(query, row.key));
}

}  // namespace

MergePlan planMerge(database::Connection& origin,
                    database::Connection& destination, const FolderKeys& keys,
                    const std::vector<std::pair<int, int>>& people,
                    const BothSides& onBoth) {
  MergePlan plan;
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>>
      originColumns, destinationColumns;
  // The results are used as soon as this returns, so the callback must have completed both tasks
  // by then.
  onBoth(
      [&] {
        database::Query query(origin);
        originColumns = database::columnNames(query);
      },
      [&] {
        database::Query query(destination);
        destinationColumns = database::columnNames(query);
      });
  for (const TableDescription& table : tables()) {
    const auto mine = originColumns.find(table.table);
    const auto theirs = destinationColumns.find(table.table);
    // A table passed over here records no pairs, so rows of later tables that hang on it find no
    // translated owner and stay unpaired too.
    if (mine == originColumns.end() || theirs == destinationColumns.end() ||
        table.same.empty())
      continue;
    const Reading reading = readingOf(table, mine->second, theirs->second);
    const bool content = table.sameness(0).rule == Sameness::Rule::Content;
    // Stays -1 for tables not matched by content or when one side lacks the column; no digest is
    // then read.
    const int length = content ? reading.column("MULTI_MEDIA") : -1;
    // Each side read at once, the two together.
    std::vector<PlannedRow> there;
    // Sized beforehand, as the origin's task fills one slot per copy by index.
    std::vector<std::vector<PlannedRow>> coming(table.copies.size());
    onBoth(
        [&] {
          database::Query query(origin);
          for (std::size_t c = 0; c < table.copies.size(); ++c)
            coming[c] = readRows(
                query, reading,
                table.sameness(c).rule == Sameness::Rule::People
                    ? std::string(table.folderColumn) + "=" + keys.originText()
                    : originSql(table.copies[c], table, keys.originText()),
                content);
        },
        [&] {
          database::Query query(destination);
          there = readRows(
              query, reading,
              std::string(table.folderColumn) + "=" + keys.destinationText(),
              content);
        });
    // Media: the contents of those of a length both sides have.
    TableMatch::Digests originDigests, destinationDigests;
    if (length >= 0) {
      // Both sets are completed before the digests start, because each side's task reads the set
      // of the other.
      const std::set<std::string> thereLengths = lengthsOf(there, length);
      std::set<std::string> comingLengths;
      for (const auto& rows : coming) {
        const std::set<std::string> some = lengthsOf(rows, length);
        comingLengths.insert(some.begin(), some.end());
      }
      onBoth(
          [&] {
            database::Query blobs(origin);
            for (const auto& rows : coming)
              digestsOf(blobs, rows, length, thereLengths, originDigests);
          },
          [&] {
            database::Query blobs(destination);
            digestsOf(blobs, there, length, comingLengths, destinationDigests);
          });
    }
    // One object for all copies of the table, which is what keeps a destination row from being
    // paired twice between copies.
    TableMatch match(reading, there, plan);
    for (std::size_t c = 0; c < table.copies.size(); ++c) {
      const Sameness& same = table.sameness(c);
      // The pairs of a copy are all found before the first is recorded below, so rows of one copy
      // cannot serve as translated owners for each other, but those of an earlier copy can.
      for (const auto& [row, into] : match.match(
               same, coming[c], people, originDigests, destinationDigests)) {
        // A row without a key of its own is recorded by the origin key it hangs on and the value
        // of the rule's first column. There is no destination key to map to, and no fills or
        // differences are noted for it.
        if (table.keyColumn.empty()) {
          const int name = reading.column(same.columns.front());
          if (name >= 0)
            plan.present.addKeyless(
                table.table, row->key,
                row->values[static_cast<std::size_t>(name)]);
          continue;
        }
        // From here on, later tables and copies can translate this origin key when it is one of
        // their owners.
        plan.present.add(table.table, row->key, into->key);
        noteValues(plan, reading, same, *row, *into);
      }
    }
  }
  return plan;
}

}  // namespace importing
