#include "import/takeback/RecordedRun.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <string_view>
#include <utility>

#include "database/ExecuteBlock.h"
#include "database/Lookups.h"
#include "database/Query.h"
#include "import/stages/Stages.h"

namespace importing {
namespace {

// How many statements of a removal go in one execute block (each takes one
// of the engine's 256 contexts).
constexpr std::size_t kStatementsPerBlock = 200;

// The keys a run wrote into one table, sorted, each once.
class KeySet {
 public:
  KeySet() = default;
  explicit KeySet(std::vector<std::int32_t> keys) : keys_(std::move(keys)) {
    std::sort(keys_.begin(), keys_.end());
    keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
    present_.assign(keys_.size(), false);
  }

  bool empty() const { return keys_.empty(); }
  bool has(std::int64_t key) const { return indexOf(key).has_value(); }
  std::int32_t lowest() const { return keys_.front(); }
  std::int32_t highest() const { return keys_.back(); }

  // What a survey saw still there.
  void forgetPresence() { present_.assign(keys_.size(), false); }
  void seen(std::int64_t key) {
    if (const auto at = indexOf(key)) present_[*at] = true;
  }
  bool stillThere(std::int64_t key) const {
    const auto at = indexOf(key);
    return at && present_[*at];
  }

  // Runs of consecutive keys, first and last: every key between them is
  // one the run wrote.
  std::vector<std::pair<std::int32_t, std::int32_t>> ranges() const {
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (const std::int32_t key : keys_)
      if (!out.empty() &&
          static_cast<std::int64_t>(out.back().second) + 1 == key)
        out.back().second = key;
      else
        out.emplace_back(key, key);
    return out;
  }

 private:
  std::optional<std::size_t> indexOf(std::int64_t key) const {
    const auto at = std::lower_bound(keys_.begin(), keys_.end(), key);
    if (at == keys_.end() || *at != key) return std::nullopt;
    return static_cast<std::size_t>(at - keys_.begin());
  }

  std::vector<std::int32_t> keys_;
  std::vector<bool> present_;
};

std::string between(const std::string& column, const KeySet& keys) {
  return column + " between " + std::to_string(keys.lowest()) + " and " +
         std::to_string(keys.highest());
}

// One statement per entry, many entries per execute block: `types` are the
// SQL types of an entry's values, `statement(values)` the statement of one
// entry, given the names of its values.
database::BlockBatch batchOf(
    database::Connection& destination, std::vector<std::string> types,
    std::function<std::string(const std::vector<std::string>&)> statement) {
  database::BlockLayout layout;
  layout.inputs = std::move(types);
  layout.statements = [statement = std::move(statement)](
                          int, const std::vector<std::string>& values,
                          const std::vector<std::string>&) {
    return statement(values) + ";\n";
  };
  return database::BlockBatch(destination, std::move(layout),
                              kStatementsPerBlock);
}

void execute(database::Connection& destination, const std::string& sql) {
  database::Query query(destination);
  query.setText(sql);
  query.execute();
  query.close();
}

// The rows that stand in the way, of one kind, in stage order and by key
// within a table.
struct Named {
  std::vector<std::pair<std::size_t, std::pair<std::int64_t, std::string>>>
      rows;  // (table's place, (key, "TABLE COLUMN=KEY"))

  std::vector<std::string> first(std::size_t shown) {
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> out;
    for (std::size_t i = 0; i < rows.size() && i < shown; ++i)
      out.push_back(rows[i].second.second);
    return out;
  }
};

// A row of others that refers to keys of the run: it hangs on the run if
// one of those rows is still there.
struct Hanging {
  std::size_t place;  // its table's place in stage order
  std::int64_t key;
  std::string shown;
  std::vector<std::pair<RowKind, std::int64_t>> hits;
};

// Where a recorded row of a keyed table is in the record.
struct Owner {
  std::int32_t key;
  std::size_t section;
  std::size_t row;
};

// A table as the survey reads it: the union of its sections' columns.
struct TablePlan {
  std::string_view name;  // as the stages name it, for the counts
  std::string table;
  std::string keyColumn;  // empty: keyless
  std::vector<std::size_t> sections;
  std::vector<std::string> shapeColumns;  // every reference, once
  std::vector<std::pair<std::string, std::string>> checks;  // every literal
  std::string markerColumn;
  // Per section: where each of its references and literals is read.
  std::map<std::size_t, std::vector<std::size_t>> columnOf, checkOf;
  std::vector<const Reference*> references;  // of unrecorded rows
};

std::size_t indexIn(std::vector<std::string>& list, const std::string& name) {
  const auto at = std::find(list.begin(), list.end(), name);
  if (at != list.end()) return static_cast<std::size_t>(at - list.begin());
  list.push_back(name);
  return list.size() - 1;
}

std::size_t indexIn(std::vector<std::pair<std::string, std::string>>& list,
                    const std::pair<std::string, std::string>& check) {
  const auto at = std::find(list.begin(), list.end(), check);
  if (at != list.end()) return static_cast<std::size_t>(at - list.begin());
  list.push_back(check);
  return list.size() - 1;
}

std::string shownRow(const std::string& table, const std::string& column,
                     std::int64_t key) {
  return table + " " + column + "=" + std::to_string(key);
}

}  // namespace

void Obstacles::add(const Obstacles& other, std::size_t shown) {
  dependent += other.dependent;
  moved += other.moved;
  for (const std::string& row : other.firstDependent)
    if (firstDependent.size() < shown) firstDependent.push_back(row);
  for (const std::string& row : other.firstMoved)
    if (firstMoved.size() < shown) firstMoved.push_back(row);
  dependedOn.insert(other.dependedOn.begin(), other.dependedOn.end());
  movedOnto.insert(other.movedOnto.begin(), other.movedOnto.end());
}

struct RecordedRun::State {
  database::Connection& destination;
  int folder;
  RunMarker marker;
  RunRecord record;
  std::vector<TablePlan> plans;                     // stage order
  std::set<std::string, std::less<>> present;       // the destination's tables
  std::map<std::string, KeySet, std::less<>> keys;  // recorded, per table
  std::map<std::string, std::vector<Owner>, std::less<>> owners;  // by key

  // What the last survey found.
  std::vector<TableRows> rows;
  Obstacles obstacles;
  std::int64_t otherShape = 0;        // recorded keys holding other rows
  std::int64_t belowMarker = 0;       // recorded keys older than the run
  std::int64_t unrecordedMarked = 0;  // rows with the marker not recorded
  std::int64_t unknownTables = 0;     // recorded where the run never writes
  bool markerRowBelowMarker = false;  // the keys are not from one generator
  // Keyless rows to remove: the key they hang on, per table.
  std::map<std::string, std::vector<std::int32_t>, std::less<>> keylessOwn;
  // Keyless rows the run added to people it merged with the folder's own:
  // the person and the text, every row of which is the run's.
  struct AddedRows {
    std::int32_t on;
    std::optional<std::string> text;
  };
  std::map<std::string, std::vector<AddedRows>, std::less<>> keylessAdded;
  // The fills that still hold what the run wrote, by the record's order.
  std::vector<bool> fillHolds;
  std::int64_t fillsChanged = 0;
  // Where a survey and a removal count their tables, when anything does.
  std::atomic<std::int64_t>* steps = nullptr;
  void stepDone() {
    if (steps) ++*steps;
  }

  // Whether a reference of a row the run did not write is one the run
  // filled in, and still holds: it goes back to null with the run.
  bool filledByRun(std::string_view table, std::int64_t key,
                   std::string_view column, std::int64_t value) const {
    for (std::size_t i = 0; i < record.fills.size(); ++i) {
      const FilledValue& fill = record.fills[i];
      if (fill.table == table && fill.key == key && fill.column == column &&
          fill.after == std::to_string(value) && i < fillHolds.size() &&
          fillHolds[i])
        return true;
    }
    return false;
  }
  void surveyFills();

  State(database::Connection& db, int folderKey, const RunMarker& run,
        RunRecord recorded)
      : destination(db),
        folder(folderKey),
        marker(run),
        record(std::move(recorded)) {}

  const KeySet& keysOf(std::string_view table) {
    return keys[std::string(table)];  // empty when nothing was recorded
  }
  const KeySet& keysOf(MappingKind kind) {
    return keysOf(kindTable(kind).table);
  }
  bool has(std::string_view table) const { return present.count(table) != 0; }

  const Owner* ownerOf(const std::string& table, std::int64_t key) const {
    const auto found = owners.find(table);
    if (found == owners.end()) return nullptr;
    const auto at = std::lower_bound(
        found->second.begin(), found->second.end(), key,
        [](const Owner& o, std::int64_t k) { return o.key < k; });
    return at != found->second.end() && at->key == key ? &*at : nullptr;
  }

  void plan();
  std::string selectOf(const TablePlan& plan,
                       const std::vector<std::string>& filters) const;
  void scanKeyed(std::size_t place, const TablePlan& plan, Named& moved,
                 Named& foreign, std::vector<Hanging>& hanging);
  void scanKeyless(std::size_t place, const TablePlan& plan, Named& moved,
                   Named& dependent);
  std::int64_t scanAdded(
      const TablePlan& plan,
      std::map<std::int32_t, std::vector<std::optional<std::string>>>& recorded,
      const std::string& hangColumn, const std::string& textColumn,
      std::string_view hangTable, const std::string& checks,
      const std::function<void(std::int32_t, std::int64_t)>& addedSince);
};

// The tables in stage order, each with what its sections need read.
void RecordedRun::State::plan() {
  const std::vector<std::string_view> order =
      writtenTables(rowCopies(FolderKeys{}));
  // A table this program never writes cannot be confirmed.
  for (const RecordedRows& rows : record.sections)
    if (std::find(order.begin(), order.end(), rows.shape.table) == order.end())
      ++unknownTables;
  for (const std::string_view name : order) {
    const std::string table(name);
    TablePlan plan;
    plan.name = name;
    plan.table = table;
    std::vector<Owner> owned;
    for (std::size_t s = 0; s < record.sections.size(); ++s) {
      const RecordedRows& rows = record.sections[s];
      if (rows.shape.table != table) continue;
      plan.sections.push_back(s);
      plan.keyColumn = rows.shape.keyColumn;
      plan.columnOf[s];
      plan.checkOf[s];
      if (!rows.shape.markerColumn.empty())
        plan.markerColumn = rows.shape.markerColumn;
      for (const ShapeReference& reference : rows.shape.references)
        plan.columnOf[s].push_back(
            indexIn(plan.shapeColumns, reference.column));
      for (const auto& literal : rows.shape.literals)
        plan.checkOf[s].push_back(indexIn(plan.checks, literal));
      for (std::size_t i = 0; i < rows.keys.size(); ++i)
        owned.push_back({rows.keys[i], s, i});
    }
    if (plan.sections.empty()) {
      // Nothing recorded there: the run's stages say how its rows are keyed,
      // for the rows of others that refer to the run.
      for (const StageDefinition& copy : rowCopies(FolderKeys{}))
        if (copy.table == table) plan.keyColumn = std::string(copy.keyColumn());
    }
    // The last recording of a key is the one that holds (a family source
    // made by the destination, then filled in).
    std::stable_sort(
        owned.begin(), owned.end(), [](const Owner& a, const Owner& b) {
          return a.key < b.key || (a.key == b.key &&
                                   (a.section < b.section ||
                                    (a.section == b.section && a.row < b.row)));
        });
    std::vector<Owner> last;
    for (const Owner& o : owned)
      if (!last.empty() && last.back().key == o.key)
        last.back() = o;
      else
        last.push_back(o);
    std::vector<std::int32_t> ownKeys;
    for (const Owner& o : last) ownKeys.push_back(o.key);
    keys[table] = KeySet(std::move(ownKeys));
    owners[table] = std::move(last);
    for (const Reference& reference : references())
      if (reference.table == table) plan.references.push_back(&reference);
    plans.push_back(std::move(plan));
  }
}

std::string RecordedRun::State::selectOf(
    const TablePlan& plan, const std::vector<std::string>& filters) const {
  std::string sql =
      "select " + (plan.keyColumn.empty() ? "null" : "r." + plan.keyColumn);
  for (const std::string& column : plan.shapeColumns) sql += ", r." + column;
  for (const auto& [column, value] : plan.checks)
    sql += ", case when r." + column + "=" + value + " then 1 else 0 end";
  if (!plan.markerColumn.empty())
    sql += ", case when r." + plan.markerColumn + "=" +
           std::to_string(marker.key) + " then 1 else 0 end";
  for (const Reference* reference : plan.references) {
    sql += ", r." + std::string(reference->column);
    if (!reference->when.empty())
      sql +=
          ", case when " + std::string(reference->when) + " then 1 else 0 end";
  }
  sql += " from " + plan.table + " r where ";
  for (std::size_t i = 0; i < filters.size(); ++i)
    sql += (i ? " or " : "") + filters[i];
  return sql;
}

// Reads the rows of a keyed table that are recorded, carry the marker, or
// may refer to the run's rows: confirms the recorded ones, notes those of
// another shape, those re-attached to others' rows, and the others' rows
// that refer to the run's keys (`hanging`, decided once every table is
// read).
void RecordedRun::State::scanKeyed(std::size_t place, const TablePlan& plan,
                                   Named& moved, Named& foreign,
                                   std::vector<Hanging>& hanging) {
  KeySet& own = keys[plan.table];
  own.forgetPresence();
  std::vector<std::string> filters;
  if (!own.empty()) filters.push_back(between("r." + plan.keyColumn, own));
  if (!plan.markerColumn.empty())
    filters.push_back("r." + plan.markerColumn + "=" +
                      std::to_string(marker.key));
  for (const Reference* reference : plan.references) {
    const KeySet& target = keysOf(kindTable(reference->target).table);
    if (!target.empty())
      filters.push_back(between("r." + std::string(reference->column), target));
  }
  std::int64_t ownRows = 0;
  if (filters.empty()) {
    rows.push_back({plan.name, 0});
    return;
  }
  database::Query query(destination);
  query.setKeepRows(false);
  query.setText(selectOf(plan, filters));
  const int firstCheck = 1 + static_cast<int>(plan.shapeColumns.size());
  const int markerField = firstCheck + static_cast<int>(plan.checks.size());
  const int firstReference = markerField + (plan.markerColumn.empty() ? 0 : 1);
  for (query.open(); !query.eof(); query.next()) {
    const database::Field keyField = query.field(0);
    if (keyField.isNull()) continue;
    const std::int64_t key = keyField.asInt64();
    const std::string shown = shownRow(plan.table, plan.keyColumn, key);
    const bool carriesMarker =
        !plan.markerColumn.empty() && query.field(markerField).asInteger() == 1;
    if (carriesMarker && key < marker.key) markerRowBelowMarker = true;
    if (const Owner* owner = ownerOf(plan.table, key)) {
      own.seen(key);
      ++ownRows;
      const RecordedRows& recorded = record.sections[owner->section];
      bool otherRow = false;
      std::set<RowKind> onto;  // re-attached to others' rows of these kinds
      const std::vector<std::size_t>& checks = plan.checkOf.at(owner->section);
      for (const std::size_t c : checks)
        if (query.field(firstCheck + static_cast<int>(c)).asInteger() != 1)
          otherRow = true;
      if (plan.markerColumn.empty() && key < marker.key) ++belowMarker;
      const std::vector<std::size_t>& columns =
          plan.columnOf.at(owner->section);
      for (std::size_t j = 0; j < columns.size(); ++j) {
        const database::Field field =
            query.field(1 + static_cast<int>(columns[j]));
        if (field.isNull()) continue;  // detached since: nobody's
        const std::int64_t now = field.asInt64();
        const std::optional<std::int32_t> written =
            recorded.value(owner->row, j);
        if (written && *written == now) continue;
        const MappingKind kind = recorded.shape.references[j].target;
        const KeySet& targets = keysOf(kind);
        if (!targets.has(now)) {
          onto.insert(kindTable(kind).kind);
        } else if (written && targets.has(*written)) {
          // Another of the run's rows than the one the run made it name.
          otherRow = true;
        }
      }
      if (otherRow) {
        ++otherShape;
        foreign.rows.push_back({place, {key, shown}});
      } else if (!onto.empty()) {
        obstacles.movedOnto.insert(onto.begin(), onto.end());
        ++obstacles.moved;
        moved.rows.push_back({place, {key, shown}});
      }
      continue;
    }
    if (carriesMarker) ++unrecordedMarked;
    std::vector<std::pair<RowKind, std::int64_t>> hits;
    int c = firstReference;
    for (const Reference* reference : plan.references) {
      const database::Field field = query.field(c++);
      const bool applies =
          reference->when.empty() || query.field(c++).asInteger() == 1;
      if (!applies || field.isNull()) continue;
      const std::int64_t target = field.asInt64();
      if (keysOf(kindTable(reference->target).table).has(target) &&
          !filledByRun(plan.table, key, reference->column, target))
        hits.emplace_back(reference->target, target);
    }
    if (!hits.empty()) hanging.push_back({place, key, shown, hits});
  }
  query.close();
  rows.push_back({plan.name, ownRows});
}

// The keyless rows the run added to people it merged: those people had
// their own rows before, so the run's are told by their text, as the copy
// told them (a row whose text the person already bore was not copied).
// Takes them out of `recorded`; a text gone from its person (deleted or
// edited since) has nothing left to remove, and more rows of a text than
// the run gave are `addedSince`: which are the run's cannot be told, so
// none is removed. Returns how many remain.
std::int64_t RecordedRun::State::scanAdded(
    const TablePlan& plan,
    std::map<std::int32_t, std::vector<std::optional<std::string>>>& recorded,
    const std::string& hangColumn, const std::string& textColumn,
    std::string_view hangTable, const std::string& checks,
    const std::function<void(std::int32_t, std::int64_t)>& addedSince) {
  std::vector<AddedRows>& added = keylessAdded[plan.table];
  added.clear();
  std::set<std::int32_t> merged;
  for (const MergedRow& row : record.merged)
    if (row.table == hangTable && recorded.count(row.destination))
      merged.insert(row.destination);
  if (merged.empty()) return 0;
  std::map<std::pair<std::int32_t, std::optional<std::string>>, std::int64_t>
      wrote, there;
  for (const std::int32_t on : merged) {
    for (auto& text : recorded[on]) ++wrote[{on, std::move(text)}];
    recorded.erase(on);
  }
  const KeySet people(std::vector<std::int32_t>(merged.begin(), merged.end()));
  database::Query query(destination);
  query.setKeepRows(false);
  query.setText("select r." + hangColumn + ", r." + textColumn + " from " +
                plan.table + " r where " + between("r." + hangColumn, people) +
                (checks.empty() ? "" : " and " + checks));
  for (query.open(); !query.eof(); query.next()) {
    const std::int32_t on = query.field(0).asInteger();
    if (!merged.count(on)) continue;
    const database::Field text = query.field(1);
    ++there[{on, text.isNull() ? std::nullopt : std::optional(text.asText())}];
  }
  query.close();
  std::int64_t count = 0;
  for (const auto& [row, written] : wrote) {
    const auto now = there.find(row);
    if (now == there.end()) continue;
    if (now->second > written) {
      addedSince(row.first, now->second - written);
      continue;
    }
    added.push_back({row.first, row.second});
    count += now->second;
  }
  return count;
}

// Rows without a key of their own are told by what the run wrote into them
// (the row they hang on, the folder), never by their text, which a user may
// edit: a person of the run holds at most as many as the run gave them.
void RecordedRun::State::scanKeyless(std::size_t place, const TablePlan& plan,
                                     Named& moved, Named& dependent) {
  std::vector<std::int32_t>& own = keylessOwn[plan.table];
  own.clear();
  // What the run wrote, per row it hangs on: how many, with which texts.
  std::map<std::int32_t, std::vector<std::optional<std::string>>> recorded;
  std::string hangColumn, textColumn;
  MappingKind hangKind = MappingKind::Individual;
  for (const std::size_t s : plan.sections) {
    const RecordedRows& rows = record.sections[s];
    if (rows.shape.references.empty()) continue;
    hangColumn = rows.shape.references.front().column;
    hangKind = rows.shape.references.front().target;
    textColumn = rows.shape.textColumn;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (const auto on = rows.value(i, 0))
        recorded[*on].push_back(i < rows.texts.size() ? rows.texts[i]
                                                      : std::nullopt);
  }
  const KeySet& targets = keysOf(hangKind);
  std::string checks;
  for (const auto& [column, value] : plan.checks)
    checks += (checks.empty() ? "" : " and ") + ("r." + column + "=" + value);
  const auto read = [&](const std::string& where, const auto& each) {
    database::Query query(destination);
    query.setKeepRows(false);
    query.setText("select r." + hangColumn + ", r." + textColumn +
                  ", case when " + (checks.empty() ? "1=1" : checks) +
                  " then 1 else 0 end from " + plan.table + " r where " +
                  where);
    for (query.open(); !query.eof(); query.next()) {
      if (query.field(0).isNull()) continue;
      const database::Field text = query.field(1);
      each(query.field(0).asInteger(),
           text.isNull() ? std::nullopt : std::optional(text.asText()),
           query.field(2).asInteger() == 1);
    }
    query.close();
  };
  const RowKind hangs = kindTable(hangKind).kind;
  const auto hangOn = [&](std::int32_t on, std::int64_t count) {
    obstacles.dependent += count;
    obstacles.dependedOn.insert(hangs);
    for (std::int64_t i = 0; i < count; ++i)
      dependent.rows.push_back(
          {place, {on, shownRow(plan.table, hangColumn, on)}});
  };
  std::int64_t ownRows = scanAdded(plan, recorded, hangColumn, textColumn,
                                   kindTable(hangKind).table, checks, hangOn);
  if (recorded.empty() || targets.empty()) {
    rows.push_back({plan.name, ownRows});
    return;
  }
  std::map<std::int32_t, std::vector<std::optional<std::string>>> there;
  std::map<std::int32_t, int> elsewhere;  // in other folders
  read(between("r." + hangColumn, targets),
       [&](std::int32_t on, std::optional<std::string> text, bool inFolder) {
         if (!targets.has(on)) return;
         if (inFolder)
           there[on].push_back(std::move(text));
         else
           ++elsewhere[on];
       });
  std::map<std::optional<std::string>, int> missing;  // texts gone from theirs
  for (const auto& [on, count] : elsewhere)
    if (targets.stillThere(on)) hangOn(on, count);
  for (const auto& [on, texts] : there) {
    const auto wrote = recorded.find(on);
    const std::size_t written =
        wrote == recorded.end() ? 0 : wrote->second.size();
    if (texts.size() > written) {
      // More than the run gave: some were added since. Which ones cannot be
      // told, so none is removed.
      if (targets.stillThere(on))
        hangOn(on, static_cast<std::int64_t>(texts.size() - written));
      continue;
    }
    own.push_back(on);
    ownRows += static_cast<std::int64_t>(texts.size());
  }
  for (const auto& [on, texts] : recorded) {
    const auto now = there.find(on);
    std::vector<std::optional<std::string>> left = texts;
    if (now != there.end()) {
      if (now->second.size() >= texts.size()) continue;
      for (const auto& text : now->second) {
        const auto at = std::find(left.begin(), left.end(), text);
        if (at != left.end()) left.erase(at);
      }
    }
    for (const auto& text : left) ++missing[text];
  }
  // A row of the run gone from its person, whose text a person the run did
  // not write now bears in the folder: re-attached to them.
  if (!missing.empty() && !checks.empty()) {
    read(checks, [&](std::int32_t on, std::optional<std::string> text, bool) {
      if (targets.has(on)) return;
      const auto found = missing.find(text);
      if (found == missing.end() || found->second == 0) return;
      --found->second;
      ++obstacles.moved;
      obstacles.movedOnto.insert(hangs);
      moved.rows.push_back({place, {on, shownRow(plan.table, hangColumn, on)}});
    });
  }
  rows.push_back({plan.name, ownRows});
}

RecordedRun::RecordedRun(database::Connection& destination, int folder,
                         const RunMarker& marker, RunRecord record)
    : state_(std::make_unique<State>(destination, folder, marker,
                                     std::move(record))) {
  state_->plan();
  database::Query query(destination);
  state_->present = database::tableNames(query);
}

RecordedRun::~RecordedRun() = default;
RecordedRun::RecordedRun(RecordedRun&&) noexcept = default;

const RunRecord& RecordedRun::record() const { return state_->record; }

std::int64_t RecordedRun::stepCount() const {
  return 2 * static_cast<std::int64_t>(state_->plans.size());
}

void RecordedRun::countSteps(std::atomic<std::int64_t>& steps) {
  state_->steps = &steps;
}
const std::vector<TableRows>& RecordedRun::rows() const { return state_->rows; }
const Obstacles& RecordedRun::obstacles() const { return state_->obstacles; }

Coverage RecordedRun::coverage() const {
  return state_->record.coverage(state_->marker.finished);
}

bool RecordedRun::isThisDatabases() const {
  const State& s = *state_;
  if (s.otherShape > 0 || s.unrecordedMarked > 0 || s.unknownTables > 0)
    return false;
  // Keys come from one generator: a row older than the run's marker is not
  // the run's. Where the run's own rows say otherwise, keys come from
  // elsewhere and tell nothing.
  return s.markerRowBelowMarker || s.belowMarker == 0;
}

// What each filled cell holds now.
void RecordedRun::State::surveyFills() {
  fillHolds.assign(record.fills.size(), false);
  fillsChanged = 0;
  database::Query query(destination);
  for (std::size_t i = 0; i < record.fills.size(); ++i) {
    const FilledValue& fill = record.fills[i];
    if (!has(fill.table)) continue;
    query.setText("select " + fill.column + " from " + fill.table + " where " +
                  fill.keyColumn + "=" + std::to_string(fill.key));
    query.open();
    // A row gone since takes its value with it: nothing to put back.
    if (!query.eof()) {
      const database::Field now = query.field(0);
      if (!now.isNull() && now.asText() == fill.after)
        fillHolds[i] = true;
      else
        ++fillsChanged;
    }
    query.close();
  }
}

std::int64_t RecordedRun::fillsToUndo() const {
  return std::count(state_->fillHolds.begin(), state_->fillHolds.end(), true);
}

std::int64_t RecordedRun::fillsChangedSince() const {
  return state_->fillsChanged;
}

void RecordedRun::survey(std::size_t shown) {
  State& s = *state_;
  // Before the rows: a reference the run filled in is the run's own.
  s.surveyFills();
  s.rows.clear();
  s.obstacles = {};
  s.otherShape = s.belowMarker = s.unrecordedMarked = 0;
  s.markerRowBelowMarker = false;
  Named moved, dependent, foreign;
  std::vector<Hanging> hanging;
  for (std::size_t place = 0; place < s.plans.size(); ++place) {
    const TablePlan& plan = s.plans[place];
    s.stepDone();
    if (!s.has(plan.table)) continue;
    if (plan.keyColumn.empty())
      s.scanKeyless(place, plan, moved, dependent);
    else
      s.scanKeyed(place, plan, moved, foreign, hanging);
  }
  // A row hangs on the run only through rows of the run still there.
  for (const Hanging& row : hanging) {
    bool hangs = false;
    for (const auto& [kind, key] : row.hits)
      if (s.keysOf(kindTable(kind).table).stillThere(key)) {
        hangs = true;
        s.obstacles.dependedOn.insert(kind);
      }
    if (!hangs) continue;
    ++s.obstacles.dependent;
    dependent.rows.push_back({row.place, {row.key, row.shown}});
  }
  s.obstacles.firstDependent = dependent.first(shown);
  s.obstacles.firstMoved = moved.first(shown);
}

void RecordedRun::remove() {
  State& s = *state_;
  database::Connection& destination = s.destination;
  execute(destination, "delete from T_IMPORT_GEDCOM where IG_ID=" +
                           std::to_string(s.marker.key));

  // Back to null, each only where it still holds what the run wrote (a
  // user's value written since stays).
  for (std::size_t i = s.record.fills.size(); i-- > 0;) {
    if (i >= s.fillHolds.size() || !s.fillHolds[i]) continue;
    const FilledValue& fill = s.record.fills[i];
    database::Query query(destination);
    query.setText("update " + fill.table + " set " + fill.column +
                  "=null where " + fill.keyColumn + "=" +
                  std::to_string(fill.key) + " and " + fill.column + "=:v");
    query.param("v").setText(fill.after);
    query.execute();
    query.close();
  }

  // The mapping rows a run cut off left: only those that give the run's
  // own keys, never another run's.
  if (s.has("TQ_CONSANG")) {
    std::string filter;
    std::map<int, const KeySet*> byKind;
    for (const KindTable& kind : kindTables()) {
      const KeySet& keys = s.keysOf(kind.table);
      if (keys.empty()) continue;
      const int id = static_cast<int>(kind.mapping);
      byKind[id] = &keys;
      filter += std::string(filter.empty() ? "" : " or ") +
                "(ID=" + std::to_string(id) + " and " +
                between("DECUJUS", keys) + ")";
    }
    if (!filter.empty()) {
      std::vector<std::array<std::int32_t, 3>> mappings;
      database::Query query(destination);
      query.setKeepRows(false);
      query.setText("select ID, INDI, DECUJUS from TQ_CONSANG where " + filter);
      for (query.open(); !query.eof(); query.next()) {
        if (query.field(1).isNull()) continue;
        const int kind = query.field(0).asInteger();
        const std::int32_t key = query.field(2).asInteger();
        if (byKind.count(kind) && byKind[kind]->has(key))
          mappings.push_back({kind, query.field(1).asInteger(), key});
      }
      query.close();
      database::BlockBatch batch =
          batchOf(destination, {"integer", "integer", "integer"},
                  [](const std::vector<std::string>& v) {
                    return "delete from TQ_CONSANG where ID=" + v[0] +
                           " and INDI=" + v[1] + " and DECUJUS=" + v[2];
                  });
      for (const auto& mapping : mappings)
        batch.add([&mapping](database::Parameter* p) {
          for (int i = 0; i < 3; ++i) p[i].setInteger(mapping[i]);
        });
      batch.flush();
    }
  }

  // Children first: the destination's own rules may look for a row's
  // parents when it goes.
  for (auto plan = s.plans.rbegin(); plan != s.plans.rend(); ++plan) {
    s.stepDone();
    if (!s.has(plan->table) || plan->sections.empty()) continue;
    const std::string& table = plan->table;
    if (plan->keyColumn.empty()) {
      const RowShape& shape = s.record.sections[plan->sections.front()].shape;
      if (shape.references.empty()) continue;
      std::string where = shape.references.front().column + "=";
      std::string checks;
      for (const auto& [column, value] : plan->checks)
        checks += " and " + column + "=" + value;
      database::BlockBatch batch = batchOf(
          destination, {"integer"}, [&](const std::vector<std::string>& v) {
            return "delete from " + table + " where " + where + v[0] + checks;
          });
      for (const std::int32_t on : s.keylessOwn[table])
        batch.add([on](database::Parameter* p) { p[0].setInteger(on); });
      batch.flush();
      // On the people merged, only the rows the run added, by their text.
      const std::string hang = shape.references.front().column;
      const std::string byPerson = "delete from " + table + " where " + hang +
                                   "=:on" + checks + " and " + shape.textColumn;
      database::Query withText(destination), withoutText(destination);
      withText.setText(byPerson + "=:text");
      withoutText.setText(byPerson + " is null");
      for (const State::AddedRows& added : s.keylessAdded[table]) {
        database::Query& remove = added.text ? withText : withoutText;
        remove.param("on").setInteger(added.on);
        if (added.text) remove.param("text").setText(*added.text);
        remove.execute();
      }
      continue;
    }
    const KeySet& keys = s.keysOf(table);
    if (keys.empty()) continue;
    const std::string& key = plan->keyColumn;
    database::BlockBatch batch =
        batchOf(destination, {"integer", "integer"},
                [&](const std::vector<std::string>& v) {
                  return "delete from " + table + " where " + key +
                         " between " + v[0] + " and " + v[1];
                });
    for (const auto& [first, last] : keys.ranges())
      batch.add([first = first, last = last](database::Parameter* p) {
        p[0].setInteger(first);
        p[1].setInteger(last);
      });
    batch.flush();
  }
}

namespace {

bool isDecimal(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
}

}  // namespace

bool knownToThisProgram(const RunRecord& record) {
  const FolderKeys keys{record.header.originFolder,
                        record.header.destinationFolder};
  std::vector<RowShape> known;
  for (const StageDefinition& copy : rowCopies(keys)) {
    known.push_back(rowShape(copy, keys, record.header.markerKey));
    if (copy.triggered) known.push_back(triggeredShape(copy, keys));
  }
  for (const RecordedRows& rows : record.sections)
    if (std::find(known.begin(), known.end(), rows.shape) == known.end())
      return false;
  for (const FilledValue& fill : record.fills) {
    const auto table = std::find_if(
        tables().begin(), tables().end(),
        [&fill](const TableDescription& t) { return t.table == fill.table; });
    if (table == tables().end() || table->keyColumn != fill.keyColumn ||
        (!fill.text && !isDecimal(fill.after)) || fill.before)
      return false;
    const bool fillable = std::any_of(
        table->same.begin(), table->same.end(), [&fill](const Sameness& s) {
          return std::find(s.fillable.begin(), s.fillable.end(), fill.column) !=
                 s.fillable.end();
        });
    if (!fillable) return false;
  }
  for (const MergedRow& row : record.merged)
    if (std::none_of(tables().begin(), tables().end(),
                     [&row](const TableDescription& t) {
                       return t.table == row.table && !t.keyColumn.empty();
                     }))
      return false;
  return true;
}

std::optional<RecordedRun> confirmedRecord(database::Connection& destination,
                                           int destinationFolder,
                                           const RunMarker& marker,
                                           const RecordFolder& folder,
                                           std::size_t shown) {
  for (const RecordCandidate& candidate :
       recordsOfRun(folder, marker.key, marker.text)) {
    std::optional<RunRecord> record = readRecord(candidate.file);
    // A record that names no commit is of a run that kept nothing.
    if (!record || record->shows.commits == 0 ||
        record->header.destinationFolder != destinationFolder ||
        !knownToThisProgram(*record))
      continue;
    RecordedRun run(destination, destinationFolder, marker, std::move(*record));
    run.survey(shown);
    if (run.isThisDatabases()) return run;
  }
  return std::nullopt;
}

std::vector<std::pair<int, int>> recordedPeople(
    database::Connection& destination, int destinationFolder,
    const RunMarker& marker, const RecordFolder& folder) {
  for (const RecordCandidate& candidate :
       recordsOfRun(folder, marker.key, marker.text)) {
    const std::optional<RunRecord> record = readRecord(candidate.file);
    if (!record || record->shows.commits == 0 ||
        record->header.destinationFolder != destinationFolder ||
        !knownToThisProgram(*record))
      continue;
    std::set<std::int32_t> marked;
    database::Query query(destination);
    query.setKeepRows(false);
    query.setText("select CLE_FICHE from INDIVIDU where KLE_DOSSIER=" +
                  std::to_string(destinationFolder) +
                  " and ID_IMPORT_GEDCOM=" + std::to_string(marker.key));
    for (query.open(); !query.eof(); query.next())
      marked.insert(query.field(0).asInteger());
    query.close();
    std::vector<std::pair<int, int>> people;
    for (const RecordedRows& rows : record->sections)
      if (rows.shape.table == "INDIVIDU")
        for (std::size_t i = 0; i < rows.size(); ++i)
          if (rows.origins[i] && marked.count(rows.keys[i]))
            people.emplace_back(*rows.origins[i], rows.keys[i]);
    for (const MergedRow& row : record->merged)
      if (row.table == "INDIVIDU")
        people.emplace_back(row.origin, row.destination);
    return people;
  }
  return {};
}

std::string coveredByRecord(const RunRecord& record) {
  std::int64_t rows = 0;
  std::string tables;
  const auto perTable = record.rowsPerTable();
  for (std::size_t i = 0; i < perTable.size(); ++i) {
    rows += perTable[i].second;
    tables += (i == 0                     ? ""
               : i + 1 == perTable.size() ? " et "
                                          : ", ") +
              tableLabel(perTable[i].first) + " " +
              std::to_string(perTable[i].second);
  }
  if (rows == 0) return "il ne nomme rien";
  return "il ne nomme que " + std::to_string(rows) + " éléments : " + tables;
}

std::string unreadableRecords(const RecordFolder& folder) {
  std::string names;
  for (const std::string& name : folder.unreadable)
    names += (names.empty() ? "" : ", ") + name;
  return "Fichiers du dossier des relevés qui n'ont pas pu être lus : " + names;
}

}  // namespace importing
