#include "import/takeback/RunRows.h"

#include <algorithm>
#include <optional>

#include "database/Lookups.h"
#include "database/Query.h"
#include "import/copy/KeyMapping.h"
#include "import/stages/RunReferences.h"

namespace importing {
namespace {

using Set = RowKind;

// The run a condition is about: its marker key and its folder, as the
// literals its statements carry.
struct Scope {
  std::string marker;
  std::string folder;
};

// The condition that the row named `row` is one the run wrote.
using OwnRow = std::string (*)(const Scope& run, const std::string& row);

// A table the import writes, in the order of its stages.
struct RunTable {
  std::string_view table;
  std::string_view keyColumn;  // names a row in a refusal
  std::optional<Set> set;      // what the rows are to those referring to them
  OwnRow own;
  std::optional<MappingKind> mapping;  // the kind that gives the run's keys
  bool keyedByGenerator = true;  // false: rows named by the row they hang on
  bool marked = false;           // its rows carry the run's marker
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

// Every row the run writes is in its folder, and hangs on the run's
// individuals and multimedia rows (which carry its marker) through the keys
// the run translated, exactly as each stage translates them.
const std::vector<RunTable>& runTables() {
  static const std::vector<RunTable> tables = {
      {"INDIVIDU", "CLE_FICHE", Set::Individual,
       [](const Scope& run, const std::string& r) {
         return r + ".ID_IMPORT_GEDCOM=" + run.marker + " and " + r +
                ".KLE_DOSSIER=" + run.folder;
       },
       MappingKind::Individual, true, true},
      {"MULTIMEDIA", "MULTI_CLEF", Set::Multimedia,
       [](const Scope& run, const std::string& r) {
         return r + ".ID_IMPORT_GEDCOM=" + run.marker + " and " + r +
                ".MULTI_DOSSIER=" + run.folder;
       },
       MappingKind::Multimedia, true, true},
      {"ADRESSES_IND", "ADR_CLEF", std::nullopt,
       [](const Scope& run, const std::string& r) {
         return r + ".ADR_KLE_DOSSIER=" + run.folder + " and " +
                member(run, Set::Individual, r + ".ADR_KLE_IND");
       },
       std::nullopt},
      {"EVENEMENTS_IND", "EV_IND_CLEF", Set::IndividualEvent,
       [](const Scope& run, const std::string& r) {
         return r + ".EV_IND_KLE_DOSSIER=" + run.folder + " and " +
                member(run, Set::Individual, r + ".EV_IND_KLE_FICHE");
       },
       MappingKind::IndividualEvent},
      // A copied union has a spouse, and every spouse it has is the run's.
      {"T_UNION", "UNION_CLEF", Set::Union,
       [](const Scope& run, const std::string& r) {
         const std::string husband = r + ".UNION_MARI";
         const std::string wife = r + ".UNION_FEMME";
         return r + ".KLE_DOSSIER=" + run.folder + " and (" + husband +
                " is not null or " + wife + " is not null) and (" + husband +
                " is null or " + member(run, Set::Individual, husband) +
                ") and (" + wife + " is null or " +
                member(run, Set::Individual, wife) + ")";
       },
       MappingKind::Union},
      {"EVENEMENTS_FAM", "EV_FAM_CLEF", Set::FamilyEvent,
       [](const Scope& run, const std::string& r) {
         return r + ".EV_FAM_KLE_DOSSIER=" + run.folder + " and " +
                member(run, Set::Union, r + ".EV_FAM_KLE_FAMILLE");
       },
       MappingKind::FamilyEvent},
      // A family association names its family event twice.
      {"T_ASSOCIATIONS", "ASSOC_CLEF", std::nullopt,
       [](const Scope& run, const std::string& r) {
         return r + ".ASSOC_KLE_DOSSIER=" + run.folder + " and " +
                member(run, Set::Individual, r + ".ASSOC_KLE_ASSOCIE") +
                " and ((" + r + ".ASSOC_TABLE='I' and " +
                member(run, Set::Individual, r + ".ASSOC_KLE_IND") + " and " +
                member(run, Set::IndividualEvent, r + ".ASSOC_EVENEMENT") +
                ") or (" + r + ".ASSOC_TABLE='U' and " + r +
                ".ASSOC_KLE_IND=" + r + ".ASSOC_EVENEMENT and " +
                member(run, Set::FamilyEvent, r + ".ASSOC_EVENEMENT") + "))";
       },
       std::nullopt},
      // The family sources are the destination's own rows for the run's
      // family events, which the run filled in.
      {"SOURCES_RECORD", "ID", Set::Source,
       [](const Scope& run, const std::string& r) {
         return r + ".KLE_DOSSIER=" + run.folder + " and ((" + r +
                ".TYPE_TABLE='I' and " +
                member(run, Set::IndividualEvent, r + ".DATA_ID") + ") or (" +
                r + ".TYPE_TABLE='F' and " +
                member(run, Set::FamilyEvent, r + ".DATA_ID") + "))";
       },
       MappingKind::Source},
      {"MEDIA_POINTEURS", "MP_CLEF", std::nullopt,
       [](const Scope& run, const std::string& r) {
         const std::string type = r + ".MP_TYPE_IMAGE=";
         const std::string table = r + ".MP_TABLE=";
         const std::string on = r + ".MP_POINTE_SUR";
         return r + ".MP_KLE_DOSSIER=" + run.folder + " and " +
                member(run, Set::Multimedia, r + ".MP_MEDIA") + " and " +
                member(run, Set::Individual, r + ".MP_CLE_INDIVIDU") +
                " and ((" + type + "'I' and " + table + "'I' and " + on + "=" +
                r + ".MP_CLE_INDIVIDU) or (" + type + "'A' and " + table +
                "'I' and " + member(run, Set::IndividualEvent, on) + ") or (" +
                type + "'A' and " + table + "'F' and " +
                member(run, Set::FamilyEvent, on) + ") or (" + type +
                "'F' and " + table + "'F' and " + member(run, Set::Source, on) +
                "))";
       },
       std::nullopt},
      {"NOM_ATTACHEMENT", "ID_INDI", std::nullopt,
       [](const Scope& run, const std::string& r) {
         return r + ".KLE_DOSSIER=" + run.folder + " and " +
                member(run, Set::Individual, r + ".ID_INDI");
       },
       std::nullopt, false},
  };
  return tables;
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
