/*
 * Takes back what an import run wrote, going by the keys its record names. The constructor turns
 * the record into one sorted key set per table, or counted identities for keyless rows; survey()
 * then reads the destination table by table, counts the run's rows still there and collects the
 * obstacles; remove() deletes by key. All of them work on the same State, whose tables stay in
 * stage order: the survey walks it forwards, the removal backwards. remove() does not look at the
 * surveyed obstacles, so a caller that must refuse has to survey and check first.
 */
#include "import/RecordedRun.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "database/Lookups.h"
#include "database/Query.h"
#include "database/Text.h"
#include "import/Stages.h"

namespace importing {
namespace {

// How many statements of a removal go in one execute block (each takes one
// of the engine's 256 contexts).
constexpr std::size_t kStatementsPerBlock = 200;

// The keys a run wrote into one table, sorted, each once.
class KeySet {
 public:
  KeySet() = default;
  // Sorting is what lets indexOf search by halves and ranges() join neighbours; duplicates go so
  // that a key has one place in present_. {5,3,4,3} becomes {3,4,5}.
  explicit KeySet(std::vector<std::int32_t> keys) : keys_(std::move(keys)) {
    std::sort(keys_.begin(), keys_.end());
    keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
    present_.assign(keys_.size(), false);
  }

  bool empty() const { return keys_.empty(); }
  bool has(std::int64_t key) const { return indexOf(key).has_value(); }
  // lowest() and highest() need a set that is not empty; callers test empty() first.
  std::int32_t lowest() const { return keys_.front(); }
  std::int32_t highest() const { return keys_.back(); }

  // What a survey saw still there.
  void forgetPresence() { present_.assign(keys_.size(), false); }
  void seen(std::int64_t key) {
    // A key the run did not write is ignored, so a survey may pass whatever it reads.
    if (const auto at = indexOf(key)) present_[*at] = true;
  }
  bool stillThere(std::int64_t key) const {
    const auto at = indexOf(key);
    return at && present_[*at];
  }

  // Runs of consecutive keys, first and last: every key between them is
  // one the run wrote.
  std::vector<std::pair<std::int32_t, std::int32_t>> ranges() const {
    // Keys 3,4,5,9 give (3,5) and (9,9). The sum is made in 64 bits because the highest 32-bit key
    // plus one would overflow.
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
    // The sought key stays 64 bits wide: one beyond the 32-bit range is simply not found, where
    // narrowing it could make it match a recorded key.
    const auto at = std::lower_bound(keys_.begin(), keys_.end(), key);
    if (at == keys_.end() || *at != key) return std::nullopt;
    return static_cast<std::size_t>(at - keys_.begin());
  }

  std::vector<std::int32_t> keys_;
  // Runs parallel to keys_: present_[i] tells whether the last survey met keys_[i].
  std::vector<bool> present_;
};

// A table the run writes, as its stages tell it.
struct WrittenTable {
  std::string_view table;
  std::string_view keyColumn;  // empty for keyless rows
  std::optional<KeylessRow> keyless;
  std::optional<int> mapping;  // the mapping kind of its keys, if any
};

std::vector<WrittenTable> writtenTablesOf(int folder) {
  const std::vector<StageDefinition> copies =
      rowCopies(FolderKeys{folder, folder});
  std::vector<WrittenTable> tables;
  for (const std::string_view name : writtenTables(copies)) {
    WrittenTable written{name, {}, std::nullopt, std::nullopt};
    // Several stages may write one table. The last of them gives the key column and the keyless
    // description, while the mapping kind stays that of the last stage that has a new key.
    for (const StageDefinition& copy : copies) {
      if (copy.table != name) continue;
      written.keyColumn = copy.keyColumn();
      written.keyless = copy.keyless;
      if (copy.newKey) written.mapping = static_cast<int>(copy.newKey->kind);
    }
    tables.push_back(written);
  }
  return tables;
}

// The span from lowest to highest, not the set itself: keys 3 and 9 also let 4 to 8 through. It is
// fit for narrowing a select whose rows are then checked with has(), not for a delete. The set
// must not be empty.
std::string between(const std::string& column, const KeySet& keys) {
  return column + " between " + std::to_string(keys.lowest()) + " and " +
         std::to_string(keys.highest());
}

// One statement per entry, many entries per execute block. `types` are the
// SQL types of an entry's values; `statement(values)` is the statement of
// one entry, given the names of its values (":v3_0", ":v3_1"...).
class Batch {
 public:
  // Nothing is sent or prepared until the first add(), so a batch that gets no entry costs no
  // statement.
  Batch(database::Connection& destination, std::vector<std::string> types,
        std::function<std::string(const std::vector<std::string>&)> statement)
      : query_(destination),
        types_(std::move(types)),
        statement_(std::move(statement)) {}

  // Adds one entry's values; a full block is executed.
  template <typename Bind>
  void add(Bind bind) {
    if (parameters_.empty()) prepare();
    // Slot 0 holds n, the number of entries in use; the values follow, entry by entry. With three
    // types, entry 2 starts at slot 1 + 2 * 3 = 7, and `bind` gets a pointer to that slot.
    bind(&parameters_[1 + entries_ * types_.size()]);
    if (++entries_ == kStatementsPerBlock) flush();
  }

  // Must be called after the last add(), as nothing else sends a block that is not full. With 450
  // entries, add() executes two blocks of 200 and this call sends the last 50.
  void flush() {
    if (entries_ == 0) return;
    parameters_[0].setInteger(static_cast<std::int32_t>(entries_));
    query_.execute();
    entries_ = 0;
  }

 private:
  // The text is always built for a full block and reused for each execution. The "if (n > i)"
  // before a statement keeps a short block from running the entries past n, whose parameters may
  // still hold values of the block before.
  void prepare() {
    std::string head = "execute block (n integer = ?";
    std::string body;
    for (std::size_t i = 0; i < kStatementsPerBlock; ++i) {
      std::vector<std::string> names;
      for (std::size_t j = 0; j < types_.size(); ++j) {
        const std::string name =
            "v" + std::to_string(i) + "_" + std::to_string(j);
        head += ", " + name + " " + types_[j] + " = ?";
        names.push_back(":" + name);
      }
      body += "if (n > " + std::to_string(i) + ") then " + statement_(names) +
              ";\n";
    }
    query_.setPositionalText(head + ") as begin\n" + body + "end");
    // One for n plus the values of a full block: with two types, 1 + 200 * 2 = 401.
    const int count = 1 + static_cast<int>(kStatementsPerBlock * types_.size());
    for (int p = 0; p < count; ++p) parameters_.push_back(query_.param(p));
  }

  database::Query query_;
  std::vector<std::string> types_;
  std::function<std::string(const std::vector<std::string>&)> statement_;
  // Empty until the first add(), which is how add() knows that the block is not prepared yet.
  std::vector<database::Parameter> parameters_;
  std::size_t entries_ = 0;
};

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

  // Sorts by table place, then key, then text, and cuts only the names: the totals are counted
  // apart and stay complete.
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
  // The kind and key of each reference that meets a key of the run, whether or not that row still
  // exists.
  std::vector<std::pair<RowKind, std::int64_t>> hits;
};

}  // namespace

void Obstacles::add(const Obstacles& other, std::size_t shown) {
  // Totals add up in full while the names stop at `shown`: with a limit of 3 and two names held,
  // only the first of the other's names goes in.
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
  // Held by reference, so the connection must outlive the RecordedRun.
  database::Connection& destination;
  std::string marker;
  std::vector<WrittenTable> tables;            // stage order
  std::set<std::string, std::less<>> present;  // the destination's tables
  std::map<std::string_view, KeySet> keys;     // recorded, per table
  // Keyless rows recorded, per table: (key, text) and how many.
  std::map<std::string_view,
           std::map<std::pair<std::int32_t, std::optional<std::string>>, int>>
      keyless;
  std::vector<TableRows> rows;
  Obstacles obstacles;

  State(database::Connection& db, int folder, int markerKey)
      : destination(db),
        marker(std::to_string(markerKey)),
        tables(writtenTablesOf(folder)) {}

  // May insert into the map, hence not const. A std::map keeps its elements in place on insertion,
  // so references and pointers to other sets stay valid, which scan() and remove() count on.
  const KeySet& keysOf(std::string_view table) {
    return keys[table];  // an empty set for a table nothing was recorded in
  }
  bool has(std::string_view table) const { return present.count(table) != 0; }

  void scan(std::size_t place, const WrittenTable& written, Named& moved,
            std::vector<Hanging>& hanging);
};

RecordedRun::RecordedRun(database::Connection& destination, int folder,
                         int markerKey, const RunRecord& record)
    : state_(std::make_unique<State>(destination, folder, markerKey)) {
  for (const WrittenTable& written : state_->tables) {
    const RecordedTable& recorded = record.table(written.table);
    if (written.keyless) {
      // Identical rows cannot be told apart, so they are counted: (12, "x") recorded twice gives
      // 2. A row with no entry in `texts` counts as having a null text.
      auto& rows = state_->keyless[written.table];
      for (std::size_t i = 0; i < recorded.size(); ++i)
        ++rows[{recorded.keys[i],
                i < recorded.texts.size() ? recorded.texts[i] : std::nullopt}];
    } else {
      state_->keys[written.table] = KeySet(recorded.keys);
    }
  }
  database::Query query(destination);
  // Read once, here: a table created later is treated as absent by the survey and the removal.
  state_->present = database::tableNames(query);
}

// Defined here because unique_ptr needs the complete State to destroy it, and the header only
// declares it.
RecordedRun::~RecordedRun() = default;
RecordedRun::RecordedRun(RecordedRun&&) noexcept = default;

const std::vector<TableRows>& RecordedRun::rows() const { return state_->rows; }

const Obstacles& RecordedRun::obstacles() const { return state_->obstacles; }

// Reads the rows of one table that are the run's or may refer to its rows:
// counts the run's, marks them seen, notes the run's rows moved onto others'
// and the others' rows that refer to the run's keys (`hanging`, decided once
// every table is read).
void RecordedRun::State::scan(std::size_t place, const WrittenTable& written,
                              Named& moved, std::vector<Hanging>& hanging) {
  const std::string table(written.table);
  KeySet& own = keys[written.table];
  // A survey may be repeated, and marks left from the one before would show deleted rows as still
  // there.
  own.forgetPresence();
  std::vector<const Reference*> refs;
  for (const Reference& reference : references())
    if (reference.table == written.table) refs.push_back(&reference);

  std::vector<std::string> columns, filters;
  std::string keyName;
  if (written.keyless) {
    keyName = database::identifier(written.keyless->keyColumn);
    columns = {"r." + keyName,
               "r." + database::identifier(written.keyless->textColumn)};
  } else {
    keyName = std::string(written.keyColumn);
    columns = {"r." + keyName};
    // A keyless table gets no filter for its own rows: they are read through the filters on its
    // references below.
    if (!own.empty()) filters.push_back(between("r." + keyName, own));
  }
  // The row loop reads the fields back by position, so the order here, with the flag of a
  // conditional reference right after its column, must match the order there.
  for (const Reference* reference : refs) {
    const std::string column = "r." + std::string(reference->column);
    columns.push_back(column);
    if (!reference->when.empty())
      columns.push_back("case when " + std::string(reference->when) +
                        " then 1 else 0 end");
    const KeySet& target = keysOf(kindTable(reference->target).table);
    if (!target.empty()) filters.push_back(between(column, target));
  }
  std::int64_t ownRows = 0;
  // Nothing recorded here and no recorded key to refer to: no query is needed, but the table still
  // gets its line, with 0.
  if (filters.empty()) {
    rows.push_back({written.table, 0});
    return;
  }
  std::string sql = "select ";
  for (std::size_t i = 0; i < columns.size(); ++i)
    sql += (i ? "," : "") + columns[i];
  sql += " from " + table + " r where ";
  for (std::size_t i = 0; i < filters.size(); ++i)
    sql += (i ? " or " : "") + filters[i];

  auto& keylessLeft = keyless[written.table];
  // How many rows of each identity this scan has already taken as the run's. If two were recorded
  // and three are present, the first two read count as own and the third as another's.
  std::map<std::pair<std::int32_t, std::optional<std::string>>, int> matched;
  database::Query query(destination);
  query.setKeepRows(false);
  query.setText(sql);
  for (query.open(); !query.eof(); query.next()) {
    int c = 0;
    const database::Field key = query.field(c++);
    // In a keyed table a null key cannot be one the run recorded. A keyless row with a null key is
    // read on: it is not the run's, but may still refer to its rows.
    if (key.isNull() && !written.keyless) continue;
    const std::int64_t value = key.isNull() ? 0 : key.asInteger();
    bool isOwn = false;
    if (written.keyless) {
      const database::Field text = query.field(c++);
      if (!key.isNull()) {
        const std::pair<std::int32_t, std::optional<std::string>> identity{
            static_cast<std::int32_t>(value),
            text.isNull() ? std::nullopt : std::optional(text.asText())};
        const auto left = keylessLeft.find(identity);
        if (left != keylessLeft.end() && matched[identity] < left->second) {
          ++matched[identity];
          isOwn = true;
        }
      }
    } else {
      isOwn = own.has(value);
      if (isOwn) own.seen(value);
    }
    if (isOwn) ++ownRows;
    const std::string shown = table + " " + keyName + "=" +
                              (key.isNull() ? "null" : std::to_string(value));
    std::vector<std::pair<RowKind, std::int64_t>> hits;
    bool wasMoved = false;
    for (const Reference* reference : refs) {
      const database::Field field = query.field(c++);
      // The flag is fetched only for a reference that has a condition, so the position moves on by
      // one column or two, as in the select.
      const bool applies =
          reference->when.empty() || query.field(c++).asInteger() == 1;
      if (!applies || field.isNull()) continue;
      const std::int64_t target = field.asInteger();
      const KeySet& targets = keysOf(kindTable(reference->target).table);
      if (!isOwn) {
        // Kept even though the target may be gone: its table may not be scanned yet, so survey()
        // decides afterwards.
        if (targets.has(target)) hits.emplace_back(reference->target, target);
      } else if (reference->translated && !targets.has(target)) {
        wasMoved = true;
        obstacles.movedOnto.insert(reference->target);
      }
    }
    // Counted once per row, however many of its references were moved.
    if (wasMoved) {
      ++obstacles.moved;
      moved.rows.push_back({place, {value, shown}});
    }
    if (!hits.empty()) hanging.push_back({place, value, shown, hits});
  }
  query.close();
  rows.push_back({written.table, ownRows});
}

void RecordedRun::survey(std::size_t shown) {
  State& s = *state_;
  s.rows.clear();
  s.obstacles = {};
  Named moved, dependent;
  std::vector<Hanging> hanging;
  for (std::size_t place = 0; place < s.tables.size(); ++place)
    if (s.has(s.tables[place].table))
      s.scan(place, s.tables[place], moved, hanging);
  // A row hangs on the run only through rows of the run still there.
  for (const Hanging& row : hanging) {
    // The loop does not stop at the first hit, so that dependedOn receives each kind the row hangs
    // on.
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

std::vector<std::string> RecordedRun::tablesWritten() const {
  // Listed without a presence test, just as remove() deletes from it without one.
  std::vector<std::string> tables = {"T_IMPORT_GEDCOM"};
  if (state_->has("TQ_CONSANG")) tables.push_back("TQ_CONSANG");
  for (const WrittenTable& written : state_->tables)
    if (state_->has(written.table)) tables.emplace_back(written.table);
  return tables;
}

void RecordedRun::remove() {
  State& s = *state_;
  database::Connection& destination = s.destination;
  execute(destination, "delete from T_IMPORT_GEDCOM where IG_ID=" + s.marker);

  // The mapping rows a run cut off left: only those that give the run's
  // own keys, never another run's.
  if (s.has("TQ_CONSANG")) {
    std::string filter;
    // Points into the key sets, for the exact check of the rows that the spans in the filter let
    // through.
    std::map<int, const KeySet*> byKind;
    for (const WrittenTable& written : s.tables) {
      const KeySet& keys = s.keysOf(written.table);
      if (!written.mapping || keys.empty()) continue;
      byKind[*written.mapping] = &keys;
      filter += std::string(filter.empty() ? "" : " or ") +
                "(ID=" + std::to_string(*written.mapping) + " and " +
                between("DECUJUS", keys) + ")";
    }
    if (!filter.empty()) {
      // The rows are gathered and the select closed before the first delete, so the deletes do not
      // disturb a cursor still reading the same table.
      std::vector<std::array<std::int32_t, 3>> mappings;
      database::Query query(destination);
      query.setKeepRows(false);
      query.setText("select ID, INDI, DECUJUS from TQ_CONSANG where " + filter);
      for (query.open(); !query.eof(); query.next()) {
        // The delete below compares INDI with "=", which would not match a null.
        if (query.field(1).isNull()) continue;
        const int kind = query.field(0).asInteger();
        const std::int32_t key = query.field(2).asInteger();
        if (byKind.count(kind) && byKind[kind]->has(key))
          mappings.push_back({kind, query.field(1).asInteger(), key});
      }
      query.close();
      Batch batch(destination, {"integer", "integer", "integer"},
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
  for (auto written = s.tables.rbegin(); written != s.tables.rend();
       ++written) {
    if (!s.has(written->table)) continue;
    const std::string table(written->table);
    if (written->keyless) {
      const std::string key = database::identifier(written->keyless->keyColumn);
      const std::string text =
          database::identifier(written->keyless->textColumn);
      Batch batch(
          destination, {"integer", "type of column " + table + "." + text},
          [&](const std::vector<std::string>& v) {
            // "is not distinct from" also matches a null text, which "=" would not. "rows 1"
            // removes a single one of several identical rows, so a row recorded twice takes two
            // entries and a third, added by others, stays.
            return "delete from " + table + " where " + key + "=" + v[0] +
                   " and " + text + " is not distinct from " + v[1] + " rows 1";
          });
      for (const auto& [identity, count] : s.keyless[written->table])
        for (int i = 0; i < count; ++i)
          batch.add([&identity](database::Parameter* p) {
            p[0].setInteger(identity.first);
            if (identity.second)
              p[1].setText(*identity.second);
            else
              p[1].setNull();
          });
      batch.flush();
      continue;
    }
    const KeySet& keys = s.keysOf(written->table);
    if (keys.empty()) continue;
    const std::string key(written->keyColumn);
    Batch batch(destination, {"integer", "integer"},
                [&](const std::vector<std::string>& v) {
                  return "delete from " + table + " where " + key +
                         " between " + v[0] + " and " + v[1];
                });
    // Each range holds only recorded keys, so "between" reaches no other row; a thousand
    // consecutive keys take one statement. The bounds are copied by name because C++17 lambdas
    // cannot capture structured bindings directly.
    for (const auto& [first, last] : keys.ranges())
      batch.add([first = first, last = last](database::Parameter* p) {
        p[0].setInteger(first);
        p[1].setInteger(last);
      });
    batch.flush();
  }
}

}  // namespace importing
