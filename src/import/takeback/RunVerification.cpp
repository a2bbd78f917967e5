/*
 * Checks an import run against both databases: it reads the origin's rows again through the
 * selects the import's copies use, works out what each destination column should hold, and
 * compares that with what it holds now. The Verifier first turns the run's record into key
 * translations, which its later passes share along with the result and the step counter. Each
 * keyed table then has its destination rows read into hashes before its origin rows are streamed
 * past them. Rows linked to and nulls filled are checked after the tables, and the destination's
 * side of the differences told is read last, once their number is settled.
 */
#include "import/takeback/RunVerification.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/OffThread.h"
#include "database/Lookups.h"
#include "database/Query.h"
#include "database/Text.h"
#include "import/stages/Stages.h"
#include "import/stages/Tables.h"

namespace importing {
namespace {

// A value as compared: the canonical bytes of its kind; a long blob by its
// size and a digest.
struct Value {
  // A default Value is a null. expected() relies on this for a field the origin lacks and for a
  // key that has no translation.
  bool null = true;
  std::string bytes;
  // Set when bytes hold a blob's size and digest instead of its content; hashOf() and shown() both
  // treat such a value apart.
  bool digest = false;
};

// FNV-1a: each byte is mixed in before the multiplication, which wraps in unsigned arithmetic. The
// starting value comes from the caller, so equal bytes of two sorts of value can hash apart.
std::uint64_t fnv(std::string_view bytes, std::uint64_t hash) {
  for (const unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// Columns are compared by this hash alone. A null gives 0 while an empty text gives the starting
// value, so the two count as different; a digest starts from another value than a plain text of
// the same bytes.
std::uint64_t hashOf(const Value& v) {
  if (v.null) return 0;
  return fnv(v.bytes,
             v.digest ? 7809847782465536322ull : 1469598103934665603ull);
}

// What a select reads of a column: a blob as its size and the engine's own
// digest of it, so that no blob travels.
std::string selected(const std::string& column, Kind kind) {
  if (kind != Kind::Blob) return column;
  // Gives a text such as "1234 octets 987". A null blob makes the whole concatenation null, so it
  // is still read as a null.
  return "cast(octet_length(" + column +
         ") as varchar(20)) || ' octets ' || "
         "cast(hash(" +
         column + ") as varchar(24))";
}

// Both sides pass through here with the same kind, so that equal values give equal bytes whatever
// width or type each database stores them in.
Value readField(const database::Field& field, Kind kind) {
  Value v;
  if (field.isNull()) return v;
  v.null = false;
  switch (kind) {
    case Kind::Integer:
      v.bytes = std::to_string(field.asInt64());
      break;
    case Kind::Text:
      v.bytes = field.asText();
      break;
    case Kind::Double: {
      char text[40];
      // Seventeen significant digits tell any two doubles apart, and the longest such text, with
      // sign and exponent, fits the buffer.
      std::snprintf(text, sizeof text, "%.17g", field.asDouble());
      v.bytes = text;
      break;
    }
    case Kind::DateTime: {
      const database::Timestamp stamp = field.asTimestamp();
      // The space keeps the two numbers apart: 1 and 23 must not read like 12 and 3.
      v.bytes = std::to_string(stamp.date) + " " + std::to_string(stamp.time);
      break;
    }
    case Kind::Blob:
      // Selected as its size and the engine's digest (see selected()).
      v.bytes = field.asText();
      v.digest = true;
      break;
  }
  return v;
}

// A value as the user reads it.
std::string shown(const Value& v) {
  if (v.null) return "(nul)";
  // Cuts at the last space to drop the engine's digest: "1234 octets 987" is shown as "1234
  // octets".
  if (v.digest) return v.bytes.substr(0, v.bytes.rfind(' '));
  std::string text = database::fromLatin1(v.bytes);
  // A text of over 60 bytes keeps its first 57 and three dots, 60 in all.
  if (text.size() > 60) text = text.substr(0, 57) + "...";
  return text;
}

// One column a copy writes, as the verification compares it.
struct Compared {
  // Must be spelled as the destination's column list spells it: chooseColumns() drops a column
  // whose name it does not find there.
  std::string name;  // in the destination
  std::string originField;
  Kind kind = Kind::Integer;  // how both sides are read
  Source source = Source::Copied;
  MappingKind mapping = MappingKind::Individual;
  Conversion conversion = Conversion::None;
  // The expected text with its SQL quotes taken off; empty for columns that are not literals.
  std::string literal;
};

// The columns a copy writes that can be compared: not its own key, nor the
// date the destination sets when it writes ('now').
std::vector<Compared> comparedColumns(const StageDefinition& copy,
                                      const FolderKeys& keys) {
  // A copy of the list, because a family source adds columns that the definition itself does not
  // carry.
  std::vector<Column> columns = copy.columns;
  if (const auto& family = copy.familySource) {
    // What finds the destination's own family source.
    columns.push_back(
        translated(family->eventColumn, MappingKind::FamilyEvent));
    columns.push_back(literal(family->folderColumn, keys.destinationText()));
    columns.push_back(literal(family->typeColumn, "'F'"));
  }
  std::vector<Compared> out;
  for (const Column& column : columns) {
    // The keys differ between the two databases by nature; rows are paired through the record, not
    // by comparing them.
    if (column.source == Source::NewKey || column.source == Source::ServerKey)
      continue;
    if (column.source == Source::Literal && column.literal == "'now'") continue;
    Compared c{database::identifier(column.column),
               database::identifier(column.originField()),
               column.kind,
               column.source,
               column.mapping,
               column.conversion,
               {}};
    switch (column.source) {
      case Source::Translated:
      case Source::TranslatedWhenKnown:
      case Source::Marker:
        // Keys are compared as whole numbers, whatever kind the definition gives the column.
        c.kind = Kind::Integer;
        break;
      case Source::Literal:
      case Source::SurnameOf:
        // A literal is compared as text, so the destination's column is read as text too: folder
        // 12 is matched as "12".
        c.kind = Kind::Text;
        c.literal = column.literal;
        // 'F' becomes F, the form the destination's value is read in; an unquoted literal such as
        // 12 stays as it is.
        if (c.literal.size() >= 2 && c.literal.front() == '\'')
          c.literal = c.literal.substr(1, c.literal.size() - 2);
        break;
      default:
        break;
    }
    out.push_back(std::move(c));
  }
  return out;
}

// A difference found, its destination value fetched once the origin pass
// is over.
struct Found {
  std::string table, keyColumn, column;
  std::int32_t key = 0;
  // Needed to read the value again in the same form as it was compared, a blob as size and digest.
  Kind kind = Kind::Integer;
  std::string origin;  // as shown
};

// Serves for one run() only, since the result, the step counter and the differences found add up
// in its members. It keeps references to the connections and the record, which must outlive it.
class Verifier {
 public:
  Verifier(ReportingMeans& report, RunProgress& progress,
           database::Connection& origin, database::Connection& destination,
           const RunRecord& record, std::size_t shown)
      : report_(report),
        progress_(progress),
        origin_(origin),
        destination_(destination),
        record_(record),
        shown_(shown),
        keys_{record.header.originFolder, record.header.destinationFolder} {
    for (const RecordedRows& rows : record.sections) {
      // Rows without a key of their own are left to verifyKeyless(), which pairs them by
      // individual and name.
      if (rows.shape.keyless()) continue;
      auto& translated = translations_[rows.shape.table];
      auto& applied = appliedLast_[rows.shape.table];
      for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows.origins[i]) {
          // If origin rows 5 and 9 both filled row 70, translated holds 5 to 70 and 9 to 70, while
          // applied holds 70 to 9, the later one.
          translated[*rows.origins[i]] = rows.keys[i];
          // Several origin rows may fill one row (family sources): the last
          // one holds.
          applied[rows.keys[i]] = *rows.origins[i];
        }
    }
    for (const MergedRow& row : record.merged)
      mergedInto_[row.table][row.origin] = row.destination;
  }

  Verification run() {
    // The total is fixed here, so each pass must count exactly what steps() foresees for it.
    progress_.start(steps());
    // Read before any table is checked: chooseColumns() leaves out the columns missing from this
    // list.
    waitFor(destination_, [this] {
      database::Query query(destination_);
      destinationColumns_ = database::columnNames(query);
    });
    const std::vector<StageDefinition> copies = rowCopies(keys_);
    for (const std::string_view table : writtenTables(copies)) {
      // Several copies may write one table; they are checked together, so that its destination
      // rows are read once.
      std::vector<const StageDefinition*> mine;
      for (const StageDefinition& copy : copies)
        if (copy.table == table) mine.push_back(&copy);
      if (mine.front()->keyless)
        verifyKeyless(*mine.front());
      else
        verifyTable(table, mine);
    }
    verifyMerged();
    verifyFills();
    // Must come last: it fills the lines that the table checks left blank in the result.
    showDestinationValues();
    return result_;
  }

 private:
  // The steps of the progress bar: each row of the record read on both
  // sides, each row linked to and each value filled checked once.
  std::int64_t steps() const {
    std::int64_t rows = 0;
    for (const RecordedRows& section : record_.sections)
      rows += static_cast<std::int64_t>(section.size());
    for (const auto& [table, linked] : mergedInto_)
      rows += static_cast<std::int64_t>(linked.size());
    // With 10 recorded rows, 3 linked rows and 2 fills: 2 * 13 + 2 = 28 steps.
    return 2 * rows + static_cast<std::int64_t>(record_.fills.size());
  }

  // A work the window waits for, the bar following the steps it counts.
  void waitFor(database::Connection& uses, const std::function<void()>& work) {
    // The works passed here capture their caller's locals by reference, and the caller uses the
    // results on the next line, so this must return only once the work has ended.
    whileWindowWaits(report_, uses, work, [this] { progress_.reached(done_); });
  }

  // The bar at least at `steps`: the rows a side lacks are passed too.
  void passed(std::int64_t steps) {
    std::int64_t done = done_;
    // Raises the counter without ever lowering it: from 40, passed(50) gives 50 and passed(30)
    // leaves 40. When the exchange fails, done is reloaded and the test made again.
    while (done < steps && !done_.compare_exchange_weak(done, steps)) {
    }
    progress_.reached(done_);
  }

  std::optional<std::int32_t> translate(MappingKind kind,
                                        std::int64_t key) const {
    // The run's own copies are looked up before the rows it linked to, so a key found in both
    // gives the copy.
    for (const auto* map : {&translations_, &mergedInto_}) {
      const auto table = map->find(kindTable(kind).table);
      if (table == map->end()) continue;
      const auto found = table->second.find(static_cast<std::int32_t>(key));
      if (found != table->second.end()) return found->second;
    }
    // An unknown key gives nothing, which expected() turns into a null in the destination.
    return std::nullopt;
  }

  // The rows the run linked to instead of copying: still there, each.
  void verifyMerged() {
    for (const auto& [table, rows] : mergedInto_) {
      const TableDescription& description = tableDescription(table);
      const std::string keyColumn(description.keyColumn);
      std::vector<std::int32_t> keys;
      for (const auto& [origin, key] : rows) keys.push_back(key);
      // Several origin rows may have been linked to one destination row, which is then checked and
      // told once.
      std::sort(keys.begin(), keys.end());
      keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
      std::unordered_set<std::int32_t> there;
      waitFor(destination_, [&] {
        database::Query query(destination_);
        query.setKeepRows(false);
        // Asks for the whole range, not a list of keys. Other rows within it are read too, but
        // only the linked keys are looked up afterwards. Each table here was entered with at least
        // one row, so front() and back() exist.
        query.setText("select " + keyColumn + " from " + table + " where " +
                      keyColumn + " between " + std::to_string(keys.front()) +
                      " and " + std::to_string(keys.back()));
        for (query.open(); !query.eof(); query.next())
          there.insert(query.field(0).asInteger());
        query.close();
      });
      for (const std::int32_t key : keys)
        if (!there.count(key))
          differ(table + " " + std::to_string(key) +
                 " : déjà présente avant l'importation, absente de la "
                 "destination");
      // Counts origin rows, not distinct destination rows: 4 and 6 both linked to 30 count as two.
      result_.merged.emplace_back(table,
                                  static_cast<std::int64_t>(rows.size()));
      // Two steps for each linked row, as steps() counts them.
      passed(done_ + 2 * static_cast<std::int64_t>(rows.size()));
    }
  }

  // The nulls the run filled: each still holds what the run wrote.
  void verifyFills() {
    for (const FilledValue& fill : record_.fills) {
      ++result_.fills;
      std::optional<std::string> now;
      waitFor(destination_, [&] {
        database::Query query(destination_);
        query.setText("select " + fill.column + " from " + fill.table +
                      " where " + fill.keyColumn + "=" +
                      std::to_string(fill.key));
        query.open();
        // A row that is gone and a value emptied again both leave now without a value, which is
        // told as "∅".
        if (!query.eof() && !query.field(0).isNull())
          now = query.field(0).asText();
        query.close();
      });
      passed(done_ + 1);
      // An empty optional equals no text, so a missing value is a difference even where the run
      // wrote an empty text.
      if (now == fill.after) continue;
      differ(fill.table + " " + std::to_string(fill.key) + " " + fill.column +
             " : complétée par l'importation «" +
             database::fromLatin1(fill.after) + "» ; destination «" +
             (now ? database::fromLatin1(*now) : std::string("∅")) + "»");
    }
  }

  void differ(std::string line) {
    // The count covers every difference, while only the first ones are kept as lines.
    ++result_.differences;
    if (result_.first.size() < shown_) result_.first.push_back(std::move(line));
  }

  void differIn(const std::string& table, const std::string& keyColumn,
                std::int32_t key, const Compared& column,
                std::string originShown) {
    ++result_.differences;
    // Past the limit the difference is counted but not kept, which also spares reading its
    // destination value later.
    if (result_.first.size() >= shown_) return;
    // The entry and the blank line are added together, so that the nth blank line belongs to the
    // nth entry; showDestinationValues() depends on it.
    found_.push_back({table, keyColumn, column.name, key, column.kind,
                      std::move(originShown)});
    result_.first.push_back({});  // filled once the value is read
  }

  // What the destination should hold for a column, and how the origin's
  // side of it is shown.
  std::pair<Value, std::string> expected(const Compared& c,
                                         database::Query& query,
                                         std::optional<int> field) const {
    // Stays null when the origin has no such field, so the destination is then expected to hold a
    // null.
    Value value;
    switch (c.source) {
      case Source::Copied:
      case Source::Optional:
        if (field) value = readField(query.field(*field), c.kind);
        // Only texts are converted, with the conversion the copy declares; the result is what the
        // destination's bytes are held against.
        if (!value.null && c.kind == Kind::Text)
          convertText(value.bytes, c.conversion);
        return {value, shown(value)};
      case Source::Translated:
      case Source::TranslatedWhenKnown: {
        // The key is read as the origin holds it. Translated from 5 to 70 it is shown as "5 → 70";
        // an unknown 8 gives "8 → (nul)" and a null is expected.
        const Value origin =
            field ? readField(query.field(*field), Kind::Integer) : Value{};
        if (!origin.null)
          if (const auto key = translate(c.mapping, std::stoll(origin.bytes)))
            value = Value{false, std::to_string(*key), false};
        return {value, shown(origin) + " → " + shown(value)};
      }
      case Source::Marker:
        value = Value{false, std::to_string(record_.header.markerKey), false};
        return {value, shown(value)};
      default:
        value = Value{false, c.literal, false};
        return {value, shown(value)};
    }
  }

  // What one table's check works on: the destination keys the run wrote
  // there, the columns each of its copies compares, and those columns
  // once each, as the destination's rows are read.
  struct TableCheck {
    std::string table;
    std::string keyColumn;
    // The order is needed by the binary search in readDestinationRows(), and by its use of the
    // first and last key as a range.
    std::vector<std::int32_t> keys;                    // sorted, each once
    // Runs parallel to the table's list of copies: compared[n] belongs to copies[n].
    std::vector<std::vector<Compared>> compared = {};  // per copy
    std::vector<Compared> columns = {};
    // The destination's rows of the run, one digest per column.
    std::unordered_map<std::int32_t, std::vector<std::uint64_t>> there = {};
    // The destination rows an origin row was compared with.
    std::unordered_set<std::int32_t> met = {};

    // Gives the column's place in a row of there. Callers pass names taken from compared, which
    // chooseColumns() has put in columns; an unknown name would give an index past the end.
    std::size_t indexOf(const std::string& name) const {
      return static_cast<std::size_t>(
          std::find_if(columns.begin(), columns.end(),
                       [&name](const Compared& c) { return c.name == name; }) -
          columns.begin());
    }
  };

  void verifyTable(std::string_view table,
                   const std::vector<const StageDefinition*>& copies) {
    TableCheck check{std::string(table),
                     std::string(copies.front()->keyColumn()),
                     writtenKeys(table)};
    // With no recorded key there is nothing to check, and no first or last key to build a range
    // from.
    if (check.keys.empty()) return;
    const std::int64_t before = done_;
    const std::int64_t rows = recordedRows(table);
    chooseColumns(check, copies);
    readDestinationRows(check);
    // Rows missing from the destination were not counted on the way: with 10 recorded and 8 found,
    // the bar moves from 8 to 10 here.
    passed(before + rows);
    compareOriginRows(check, copies);
    passed(before + 2 * rows);
    // What no origin row was paired with. It needs the whole origin pass done, since any of the
    // copies may have met the key.
    for (const auto& [originKey, key] : translations_[check.table])
      if (!check.met.count(key))
        differ(check.table + " " + std::to_string(key) +
               " : absente de l'origine");
  }

  // The rows the record names in the table, as steps() counts them.
  std::int64_t recordedRows(std::string_view table) const {
    // Counts repeated keys as often as they are recorded, unlike writtenKeys(), so that it agrees
    // with steps().
    std::int64_t rows = 0;
    for (const RecordedRows& section : record_.sections)
      if (section.shape.table == table)
        rows += static_cast<std::int64_t>(section.size());
    return rows;
  }

  // The keys the record says the run gave rows of the table.
  std::vector<std::int32_t> writtenKeys(std::string_view table) const {
    std::vector<std::int32_t> keys;
    for (const RecordedRows& rows : record_.sections)
      if (rows.shape.table == table)
        keys.insert(keys.end(), rows.keys.begin(), rows.keys.end());
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
  }

  // Every column the table's copies compare; a column the destination
  // lacks was never written.
  void chooseColumns(TableCheck& check,
                     const std::vector<const StageDefinition*>& copies) {
    const auto& present = destinationColumns_[check.table];
    for (const StageDefinition* copy : copies) {
      // Each copy keeps its own list, because two copies may fill the same column from different
      // sources.
      check.compared.push_back(comparedColumns(*copy, keys_));
      std::erase_if(check.compared.back(), [&present](const Compared& c) {
        return !present.count(c.name);
      });
      // A column shared by several copies is read once, with the kind given by the first that
      // names it; the others compare against that same hash.
      for (const Compared& c : check.compared.back())
        if (std::none_of(check.columns.begin(), check.columns.end(),
                         [&c](const Compared& d) { return d.name == c.name; }))
          check.columns.push_back(c);
    }
  }

  void readDestinationRows(TableCheck& check) {
    waitFor(destination_, [&] {
      database::Query query(destination_);
      query.setKeepRows(false);
      std::string sql = "select " + check.keyColumn;
      for (const Compared& c : check.columns)
        sql += ", " + selected(c.name, c.kind);
      query.setText(sql + " from " + check.table + " where " + check.keyColumn +
                    " between " + std::to_string(check.keys.front()) + " and " +
                    std::to_string(check.keys.back()));
      for (query.open(); !query.eof(); query.next()) {
        // The range also holds rows the run did not write; they are passed over and not counted.
        const std::int32_t key = query.field(0).asInteger();
        if (!std::binary_search(check.keys.begin(), check.keys.end(), key))
          continue;
        ++done_;
        // Only hashes are kept, eight bytes a column, so that a large table fits in memory
        // whatever its texts hold.
        std::vector<std::uint64_t>& row = check.there[key];
        // Field 0 is the key, so column i is read from field i + 1.
        for (std::size_t i = 0; i < check.columns.size(); ++i)
          row.push_back(hashOf(readField(query.field(static_cast<int>(i) + 1),
                                         check.columns[i].kind)));
      }
      query.close();
    });
  }

  // The origin's rows, each against its copy, read as each copy reads them.
  void compareOriginRows(TableCheck& check,
                         const std::vector<const StageDefinition*>& copies) {
    waitFor(origin_, [&] {
      database::Query query(origin_);
      query.setKeepRows(false);
      for (std::size_t n = 0; n < copies.size(); ++n) {
        std::string select;
        for (const std::string& line : copies[n]->select) select += line + "\n";
        // The fields the origin has, read as the destination's columns are.
        query.setText(select);
        // Prepared without being opened, only to learn which fields the copy's select gives.
        query.prepare();
        // Without the origin's key no row of this copy could be paired.
        if (!query.findField(check.keyColumn)) continue;
        std::string sql = "select d." + check.keyColumn;
        std::vector<std::optional<int>> fields;
        // Field 0 is the key. A field the origin lacks takes no index: of three columns with the
        // second missing, the fields are 1, none, 2.
        int next = 1;
        for (const Compared& c : check.compared[n]) {
          if (!query.findField(c.originField)) {
            fields.push_back(std::nullopt);
            continue;
          }
          // Copied values are read in the destination's kind so that both sides give the same
          // bytes. The rest are origin keys to translate, or fields that expected() does not look
          // at.
          const Kind read =
              c.source == Source::Copied || c.source == Source::Optional
                  ? c.kind
                  : Kind::Integer;
          sql += ", " + selected("d." + c.originField, read);
          fields.push_back(next++);
        }
        // The copy's select becomes a derived table, so its own joins and conditions still decide
        // which rows are read.
        query.setText(sql + " from (" + select + ") d");
        for (query.open(); !query.eof(); query.next())
          compareOriginRow(check, check.compared[n], fields, query);
        query.close();
      }
    });
  }

  void compareOriginRow(TableCheck& check,
                        const std::vector<Compared>& compared,
                        const std::vector<std::optional<int>>& fields,
                        database::Query& query) {
    if (query.field(0).isNull()) return;
    const std::int32_t originKey = query.field(0).asInteger();
    // Linked to a row the destination held: not the run's copy.
    if (const auto merged = mergedInto_.find(check.table);
        merged != mergedInto_.end() && merged->second.count(originKey))
      return;
    // The pairing comes from the record alone: the destination row is never searched for by its
    // values.
    const auto& toDestination = translations_[check.table];
    const auto to = toDestination.find(originKey);
    if (to == toDestination.end()) return;  // left out by the run
    const std::int32_t key = to->second;
    ++done_;
    // Noted before the test below, so that a row overwritten by a later origin row is not told as
    // missing from the origin.
    check.met.insert(key);
    // Filled in again by a later origin row: that one is compared.
    const auto& appliedLast = appliedLast_[check.table];
    if (const auto last = appliedLast.find(key);
        last != appliedLast.end() && last->second != originKey)
      return;
    const auto row = check.there.find(key);
    // A missing row is one difference, not one for each of its columns.
    if (row == check.there.end()) {
      differ(check.table + " " + std::to_string(key) +
             " : absente de la destination");
      return;
    }
    bool same = true;
    for (std::size_t i = 0; i < compared.size(); ++i) {
      const Compared& c = compared[i];
      auto [value, originShown] = expected(c, query, fields[i]);
      // Looked up by name, because a copy's list may hold fewer columns, or another order, than
      // the list the destination was read with.
      if (hashOf(value) == row->second[check.indexOf(c.name)]) continue;
      same = false;
      differIn(check.table, check.keyColumn, key, c, std::move(originShown));
    }
    // A row with three differing columns adds three differences; only a row with none counts as
    // identical.
    if (same) countIdentical(check.table);
  }

  void countIdentical(const std::string& table) {
    ++result_.identical;
    auto& perTable = result_.identicalPerTable;
    // Rows of one table mostly follow one another, so the last entry is tried first. Otherwise an
    // earlier entry is searched for and a new one added only if there is none, which keeps one
    // entry per table in order of first appearance.
    if (perTable.empty() || perTable.back().first != table) {
      const auto at =
          std::find_if(perTable.begin(), perTable.end(),
                       [&](const auto& t) { return t.first == table; });
      if (at != perTable.end()) {
        ++at->second;
        return;
      }
      perTable.emplace_back(table, 0);
    }
    ++perTable.back().second;
  }

  // Name attachments have no key: each is the individual it names and its
  // name; its individual's surname is read in the destination.
  void verifyKeyless(const StageDefinition& copy) {
    const std::string table(copy.table);
    const std::string keyColumn = database::identifier(copy.keyless->keyColumn);
    const std::string textColumn =
        database::identifier(copy.keyless->textColumn);
    using Identity = std::pair<std::int32_t, std::optional<std::string>>;
    // Maps an origin individual and name to the destination individuals recorded for them. It
    // holds a list because the same name may be attached twice to one individual.
    std::map<Identity, std::vector<std::int32_t>> toDestination;
    std::optional<std::int32_t> lowest, highest;
    for (const RecordedRows& rows : record_.sections) {
      if (rows.shape.table != copy.table || rows.shape.references.empty())
        continue;
      for (std::size_t i = 0; i < rows.size(); ++i) {
        // The first reference of such a row is its individual in the destination, which stands in
        // for the missing key.
        const std::optional<std::int32_t> key = rows.value(i, 0);
        if (!rows.origins[i] || !key) continue;
        toDestination[{*rows.origins[i], rows.texts[i]}].push_back(*key);
        // The first key serves as its own starting value, as there is no bound yet.
        lowest = std::min(lowest.value_or(*key), *key);
        highest = std::max(highest.value_or(*key), *key);
      }
    }
    if (!lowest) return;
    const std::int64_t before = done_;
    const std::int64_t rows = recordedRows(copy.table);
    // The destination's rows and surnames.
    std::map<Identity, std::vector<std::pair<Value, Value>>> there;
    std::unordered_map<std::int32_t, Value> surnames;
    waitFor(destination_, [&] {
      database::Query query(destination_);
      query.setKeepRows(false);
      // One range of individuals serves both queries, since a name attachment is told by its
      // individual.
      const std::string range = " between " + std::to_string(*lowest) +
                                " and " + std::to_string(*highest);
      query.setText("select " + keyColumn + ", " + textColumn +
                    ", NOM_INDI, KLE_DOSSIER from " + table + " where " +
                    keyColumn + range);
      for (query.open(); !query.eof(); query.next()) {
        const Value text = readField(query.field(1), Kind::Text);
        there[{query.field(0).asInteger(),
               text.null ? std::nullopt : std::optional(text.bytes)}]
            .emplace_back(readField(query.field(2), Kind::Text),
                          readField(query.field(3), Kind::Text));
      }
      query.setText("select CLE_FICHE, NOM from INDIVIDU where CLE_FICHE" +
                    range);
      for (query.open(); !query.eof(); query.next())
        surnames[query.field(0).asInteger()] =
            readField(query.field(1), Kind::Text);
      query.close();
    });
    passed(before + rows);
    // Held as text, as the rows' KLE_DOSSIER is read, so that the two hash alike.
    const Value folder{false, keys_.destinationText(), false};
    const auto check = [&](std::int32_t key, const std::string& column,
                           const Value& origin, const Value& destination) {
      if (hashOf(origin) == hashOf(destination)) return true;
      differ(table + " " + std::to_string(key) + " " + column + " : origine «" +
             shown(origin) + "» ; destination «" + shown(destination) + "»");
      return false;
    };
    waitFor(origin_, [&] {
      database::Query query(origin_);
      query.setKeepRows(false);
      std::string select;
      for (const std::string& line : copy.select) select += line + "\n";
      query.setText(select);
      for (query.open(); !query.eof(); query.next()) {
        if (query.field(0).isNull()) continue;
        const Value text = readField(query.field(1), Kind::Text);
        const Identity identity{
            query.field(0).asInteger(),
            text.null ? std::nullopt : std::optional(text.bytes)};
        auto to = toDestination.find(identity);
        // Either the run recorded no such attachment, or each recorded one is already paired.
        if (to == toDestination.end() || to->second.empty()) continue;
        // Each origin row uses up one recorded row. With "Jean" attached twice to individual 5,
        // copied as 70, the list is 70, 70: two origin rows empty it and a third is passed over.
        const std::int32_t key = to->second.back();
        to->second.pop_back();
        ++done_;
        // Sought by the destination's individual but the origin's name, so a name changed since is
        // told as missing from the destination.
        auto row = there.find({key, identity.second});
        if (row == there.end() || row->second.empty()) {
          differ(table + " " + std::to_string(key) +
                 " : absente de la destination");
          continue;
        }
        // Copied out before the entry is removed, so that a second identical attachment is paired
        // with another row.
        const auto [surname, rowFolder] = row->second.back();
        row->second.pop_back();
        // Both checks are made before their results are combined, so a wrong surname does not hide
        // a wrong folder. An individual not found gives a null surname.
        const bool sameSurname = check(key, "NOM_INDI", surnames[key], surname);
        const bool sameFolder = check(key, "KLE_DOSSIER", folder, rowFolder);
        if (sameSurname && sameFolder) countIdentical(table);
      }
      query.close();
    });
    passed(before + 2 * rows);
    // The keys still in the lists were met by no origin row.
    for (const auto& [identity, keys] : toDestination)
      for (const std::int32_t key : keys)
        differ(table + " " + std::to_string(key) + " : absente de l'origine");
  }

  // The destination's side of the differences told.
  void showDestinationValues() {
    if (found_.empty()) return;
    std::vector<std::string> lines;
    waitFor(destination_, [&] {
      database::Query query(destination_);
      for (const Found& f : found_) {
        // Read through the same expression as in the comparison, so that a blob is shown by its
        // size on both sides.
        query.setText("select " + selected(f.column, f.kind) + " from " +
                      f.table + " where " + f.keyColumn + "=" +
                      std::to_string(f.key));
        query.open();
        // A row gone since the comparison is shown as a null.
        const Value value =
            query.eof() ? Value{} : readField(query.field(0), f.kind);
        query.close();
        lines.push_back(f.table + " " + std::to_string(f.key) + " " + f.column +
                        " : origine «" + f.origin + "» ; destination «" +
                        shown(value) + "»");
      }
    });
    std::size_t next = 0;
    // Lines made by differ() already have their text; the blank ones take the values in the order
    // differIn() left them.
    for (std::string& line : result_.first)
      if (line.empty()) line = lines[next++];
  }

  ReportingMeans& report_;
  RunProgress& progress_;
  // The steps done, counted on the thread that does them.
  std::atomic<std::int64_t> done_{0};
  database::Connection& origin_;
  database::Connection& destination_;
  const RunRecord& record_;
  std::size_t shown_;
  // The origin and destination folders named in the record's header; the copies' selects and the
  // expected folder values are built from them.
  FolderKeys keys_;
  // Per table, the destination key the run gave each origin key.
  std::map<std::string, std::unordered_map<std::int32_t, std::int32_t>,
           std::less<>>
      translations_;
  // Per table, the rows present before the run that origin rows became.
  std::map<std::string, std::unordered_map<std::int32_t, std::int32_t>,
           std::less<>>
      mergedInto_;
  // Per table, the origin row whose values each destination row holds.
  std::map<std::string, std::unordered_map<std::int32_t, std::int32_t>,
           std::less<>>
      appliedLast_;
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>>
      destinationColumns_;
  // Holds no more than shown_ entries, one for each line still blank in the result.
  std::vector<Found> found_;
  Verification result_;
};

}  // namespace

// The Verifier lives only for this call, so the references it holds need last no longer than that.
Verification verifyRun(ReportingMeans& report, RunProgress& progress,
                       database::Connection& origin,
                       database::Connection& destination,
                       const RunRecord& record, std::size_t shown) {
  return Verifier(report, progress, origin, destination, record, shown).run();
}

}  // namespace importing
