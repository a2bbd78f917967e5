#include "import/takeback/RunRows.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "database/Lookups.h"
#include "database/Query.h"
#include "import/copy/KeyMapping.h"
#include "import/stages/Stages.h"
#include "import/stages/Tables.h"

namespace importing {
namespace {

using Set = RowKind;

// The run a condition is about: its marker key and its folder, as the
// literals its statements carry.
struct Scope {
  std::string marker;
  std::string folder;
};

// What one of a table's copies writes that ties its rows to the run.
struct CopyScope {
  struct Value {
    enum { Folder, Marker, Text } kind;
    std::string_view column;
    std::string text = {};  // Text: an SQL literal
    bool operator==(const Value&) const = default;
  };
  struct Translated {
    std::string_view column;
    Set target;
    bool nullable;           // the copy keeps a null origin value null
    std::string_view field;  // the origin field it translates
    bool operator==(const Translated&) const = default;
  };
  std::vector<Value> values;
  std::vector<Translated> references;
  bool operator==(const CopyScope&) const = default;
};

// A table the import writes, in the order of its stages.
struct RunTable {
  std::string_view table;
  std::string_view keyColumn;  // names a row in a refusal
  std::optional<Set> set;      // what the rows are to those referring to them
  std::vector<CopyScope> copies;
  std::optional<MappingKind> mapping;  // the kind that gives the run's keys
  bool keyedByGenerator = true;  // false: rows named by the row they hang on
  bool marked = false;           // its rows carry the run's marker

  // The condition that the row named `row` is one the run wrote.
  std::string own(const Scope& run, const std::string& row) const;
};

const std::vector<RunTable>& runTables();

const RunTable& tableOf(Set set) {
  const auto& tables = runTables();
  return *std::find_if(tables.begin(), tables.end(),
                       [set](const RunTable& t) { return t.set == set; });
}

// The condition that `key` is the key of one of the run's rows of `set`.
// Each set has its own alias, so that the nested conditions never hide one
// another.
std::string member(const Scope& run, Set set, const std::string& key) {
  static const char* const kAliases[] = {"xi", "xm", "xe", "xu", "xf", "xs"};
  const RunTable& table = tableOf(set);
  const std::string alias = kAliases[static_cast<int>(set)];
  return "exists(select 1 from " + std::string(table.table) + " " + alias +
         " where " + alias + "." + std::string(table.keyColumn) + "=" + key +
         " and " + table.own(run, alias) + ")";
}

// Every row the run writes is in its folder with the values its copy sets,
// and hangs on the run's individuals and multimedia rows (which carry its
// marker, and are told by it alone) through the keys the copy translated,
// exactly as it translates them: a key kept null where the copy keeps a
// null, the same key where two columns translate one field, and a row that
// hangs on nothing where every key may be null is no row of the run.
std::string RunTable::own(const Scope& run, const std::string& row) const {
  std::string any;
  for (const CopyScope& copy : copies) {
    std::string all;
    const auto add = [&all](const std::string& condition) {
      all += (all.empty() ? "" : " and ") + condition;
    };
    for (const CopyScope::Value& value : copy.values)
      add(row + "." + std::string(value.column) + "=" +
          (value.kind == CopyScope::Value::Folder   ? run.folder
           : value.kind == CopyScope::Value::Marker ? run.marker
                                                    : value.text));
    if (!marked) {
      bool allNullable = !copy.references.empty();
      std::string oneSet;
      for (std::size_t i = 0; i < copy.references.size(); ++i) {
        const CopyScope::Translated& ref = copy.references[i];
        const std::string column = row + "." + std::string(ref.column);
        const std::string isMember = member(run, ref.target, column);
        add(ref.nullable ? "(" + column + " is null or " + isMember + ")"
                         : isMember);
        allNullable = allNullable && ref.nullable;
        oneSet += (oneSet.empty() ? "" : " or ") + column + " is not null";
        for (std::size_t j = 0; j < i; ++j)
          if (copy.references[j].field == ref.field)
            add(column + "=" + row + "." +
                std::string(copy.references[j].column));
      }
      if (allNullable) add("(" + oneSet + ")");
    }
    any += (any.empty() ? "(" : " or (") + all + ")";
  }
  return any.empty() ? "1=0" : "(" + any + ")";
}

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// What ties the rows of a copy to the run, as its definition says.
CopyScope scopeOf(const StageDefinition& copy, const TableDescription& table) {
  CopyScope scope;
  for (const Column& column : copy.columns) {
    switch (column.source) {
      case Source::Translated:
      case Source::TranslatedWhenKnown:
        scope.references.push_back(
            {column.column, kindTable(column.mapping).kind,
             column.nullTested || column.source == Source::TranslatedWhenKnown,
             column.originField()});
        break;
      case Source::Literal:
        // A picture's individual the application may set, the date the
        // destination sets: nothing of the run's.
        if (column.refersTo || column.literal == "'now'") break;
        if (sameName(column.column, table.folderColumn))
          scope.values.push_back({CopyScope::Value::Folder, column.column});
        else
          scope.values.push_back(
              {CopyScope::Value::Text, column.column, column.literal});
        break;
      case Source::Marker:
        scope.values.push_back({CopyScope::Value::Marker, column.column});
        break;
      default:
        break;
    }
  }
  if (const auto& family = copy.familySource) {
    scope.references.push_back(
        {family->eventColumn, Set::FamilyEvent, false, family->eventColumn});
    scope.values.push_back({CopyScope::Value::Folder, family->folderColumn});
    scope.values.push_back({CopyScope::Value::Text, family->typeColumn, "'F'"});
  }
  return scope;
}

// The row the destination's trigger makes beside each row of a copy.
CopyScope triggeredScopeOf(const StageDefinition& copy) {
  const TriggeredRow& made = *copy.triggered;
  return {
      {{CopyScope::Value::Folder, made.folderColumn},
       {CopyScope::Value::Text, made.typeColumn, std::string(made.typeValue)}},
      {{made.linkColumn, kindTable(copy.newKey->kind).kind, false,
        made.linkColumn}}};
}

const std::vector<RunTable>& runTables() {
  static const std::vector<RunTable> list = [] {
    const std::vector<StageDefinition> copies = rowCopies(FolderKeys{});
    std::vector<RunTable> out;
    for (const TableDescription& table : tables()) {
      RunTable run;
      run.table = table.table;
      run.keyedByGenerator = !table.keyColumn.empty();
      // A row without a key of its own is named by the row it hangs on.
      run.keyColumn = run.keyedByGenerator ? table.keyColumn
                                           : table.references.front().column;
      for (const KindTable& kind : kindTables())
        if (kind.table == table.table) {
          run.set = kind.kind;
          run.mapping = kind.mapping;
        }
      const auto addScope = [&run](CopyScope scope) {
        for (const CopyScope::Value& value : scope.values)
          if (value.kind == CopyScope::Value::Marker) run.marked = true;
        if (std::find(run.copies.begin(), run.copies.end(), scope) ==
            run.copies.end())
          run.copies.push_back(std::move(scope));
      };
      for (const StageDefinition& copy : copies) {
        if (copy.table == table.table) addScope(scopeOf(copy, table));
        if (copy.triggered && copy.triggered->table == table.table)
          addScope(triggeredScopeOf(copy));
      }
      out.push_back(std::move(run));
    }
    return out;
  }();
  return list;
}

std::int64_t countOf(database::Connection& destination,
                     const std::string& sql) {
  database::Query query(destination);
  return database::countOf(query, sql);
}

void execute(database::Connection& destination, const std::string& sql) {
  database::Query query(destination);
  query.setText(sql);
  query.execute();
  query.close();
}

}  // namespace

RunRows::RunRows(database::Connection& destination, int folder, int markerKey)
    : destination_(destination),
      folder_(std::to_string(folder)),
      marker_(std::to_string(markerKey)) {
  // Only the tables the destination has; an older layout lacks some.
  database::Query query(destination);
  present_ = database::tableNames(query);
}

bool RunRows::has(std::string_view table) const {
  return present_.count(table) != 0;
}

std::vector<TableRows> RunRows::count() {
  const Scope run{marker_, folder_};
  std::vector<TableRows> counts;
  for (const RunTable& table : runTables()) {
    if (!has(table.table)) continue;
    counts.push_back(
        {table.table,
         countOf(destination_, "select count(*) from " +
                                   std::string(table.table) + " r where " +
                                   table.own(run, "r"))});
  }
  return counts;
}

ReferringRows RunRows::referringRows(std::size_t shown) {
  const Scope run{marker_, folder_};
  // Keys come from one generator: a row of the run's shape older than its
  // marker was moved onto the run's rows since, not written by the run. Its
  // marked rows tell whether the destination's keys come from one.
  const bool keysTellAge =
      countOf(destination_,
              "select count(*) from INDIVIDU where ID_IMPORT_GEDCOM=" +
                  marker_ + " and CLE_FICHE<" + marker_) == 0 &&
      (!has("MULTIMEDIA") ||
       countOf(destination_,
               "select count(*) from MULTIMEDIA where ID_IMPORT_GEDCOM=" +
                   marker_ + " and MULTI_CLEF<" + marker_) == 0);
  ReferringRows found;
  for (const RunTable& table : runTables()) {
    if (!has(table.table)) continue;
    // Each reference from the run's rows of its target: rows of this table
    // that point there without being the run's own. A row that refers
    // twice counts once.
    std::string rows;
    for (const Reference& reference : references()) {
      if (reference.table != table.table) continue;
      const RunTable& target = tableOf(reference.target);
      rows += std::string(rows.empty() ? "" : " union ") +
              "select r.RDB$DB_KEY as ROW_ID, r." +
              std::string(table.keyColumn) + " as SHOWN from " +
              std::string(target.table) + " d join " +
              std::string(table.table) + " r on r." +
              std::string(reference.column) + "=d." +
              std::string(target.keyColumn) + " where " + target.own(run, "d") +
              (reference.when.empty() ? ""
                                      : " and " + std::string(reference.when)) +
              " and (" + table.own(run, "r") + ") is not true";
    }
    if (keysTellAge && table.keyedByGenerator && !table.marked)
      rows += std::string(rows.empty() ? "" : " union ") +
              "select r.RDB$DB_KEY as ROW_ID, r." +
              std::string(table.keyColumn) + " as SHOWN from " +
              std::string(table.table) + " r where " + table.own(run, "r") +
              " and r." + std::string(table.keyColumn) + "<" + marker_;
    if (rows.empty()) continue;
    const std::int64_t count =
        countOf(destination_, "select count(*) from (" + rows + ")");
    if (count == 0) continue;
    found.count += count;
    if (found.first.size() >= shown) continue;
    database::Query query(destination_);
    query.setText("select first " + std::to_string(shown - found.first.size()) +
                  " SHOWN from (" + rows + ") order by 1");
    for (query.open(); !query.eof(); query.next())
      found.first.push_back(std::string(table.table) + " " +
                            std::string(table.keyColumn) + "=" +
                            query.field(0).asText());
    query.close();
  }
  return found;
}

void RunRows::remove() {
  const Scope run{marker_, folder_};
  execute(destination_,
          "delete from T_IMPORT_GEDCOM where IG_ID=" + run.marker);
  // The mapping rows a run cut off left: only those that give the run's own
  // keys, never another run's.
  std::string mappings;
  for (const RunTable& table : runTables())
    if (table.mapping && table.set)
      mappings += std::string(mappings.empty() ? "" : " or ") +
                  "(t.ID=" + std::to_string(static_cast<int>(*table.mapping)) +
                  " and " + member(run, *table.set, "t.DECUJUS") + ")";
  execute(destination_, "delete from TQ_CONSANG t where " + mappings);
  // Children first: each condition still finds the rows it hangs on.
  const auto& tables = runTables();
  for (auto table = tables.rbegin(); table != tables.rend(); ++table)
    if (has(table->table))
      execute(destination_, "delete from " + std::string(table->table) +
                                " r where " + table->own(run, "r"));
}

bool hasTagRefresh(database::Connection& destination) {
  return countOf(destination,
                 "select count(*) from RDB$PROCEDURES where "
                 "RDB$PROCEDURE_NAME='PROC_MAJ_TAGS'") > 0;
}

void runTagRefresh(database::Connection& destination) {
  execute(destination, "execute procedure PROC_MAJ_TAGS");
}

}  // namespace importing
