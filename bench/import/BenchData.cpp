/*
 * Creates the databases an import benchmark works on and copies folder 1 from one database to
 * another with plain prepared statements, as a baseline to compare an import with. A static table
 * list drives the copy: each entry names the columns, their kinds and the filter, and bareCopy
 * builds its select and its insert or update from it. The destination must already exist with
 * folder 1 in it, as makeDestination and makeNewDestination leave it. In floor mode the copy also
 * issues the key and mapping statements that an import cannot avoid. Each function opens and
 * closes its own connections, so nothing but the database files carries over between calls.
 */
#include "BenchData.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "database/Connection.h"
#include "database/Query.h"

namespace benchdata {
namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// ---------------------------------------------------------------------------
// The bare loop: the same rows into the same tables and columns through one
// prepared insert per table, keys kept as they are (a fresh database), no
// mapping, no status line.

struct BareTable {
  // The folder column stands apart from the columns because it is not read from the origin: an
  // insert writes the constant 1 there. The filter applies to the origin only.
  std::string table, folderColumn, where;
  // The letter picks the transfer in bareCopy: i integer, t text, d double, s timestamp, b blob. A
  // new letter needs a case in that switch, or its parameter would never be given a value.
  std::vector<std::pair<std::string, char>> columns;  // i t d s b
  bool update = false;  // family sources are updated in place
};

const std::vector<BareTable>& bareTables() {
  static const std::vector<BareTable> tables = {
      {"INDIVIDU",
       "KLE_DOSSIER",
       "KLE_DOSSIER=1",
       {{"CLE_FICHE", 'i'},
        {"CLE_PERE", 'i'},
        {"CLE_MERE", 'i'},
        {"PREFIXE", 't'},
        {"NOM", 't'},
        {"PRENOM", 't'},
        {"SURNOM", 't'},
        {"SUFFIXE", 't'},
        {"SEXE", 'i'},
        {"SOURCE", 'b'},
        {"COMMENT", 'b'},
        {"FILLIATION", 't'},
        {"MODIF_PAR_QUI", 't'},
        {"NCHI", 'i'},
        {"NMR", 'i'},
        {"CLE_FIXE", 'i'},
        {"ID_IMPORT_GEDCOM", 'i'}}},
      {"MULTIMEDIA",
       "MULTI_DOSSIER",
       "MULTI_DOSSIER=1",
       {{"MULTI_CLEF", 'i'},
        {"MULTI_INDIVIDU", 'i'},
        {"MULTI_INFOS", 't'},
        {"MULTI_MEDIA", 'b'},
        {"MULTI_DATE_MODIF", 's'},
        {"MULTI_MEMO", 'b'},
        {"MULTI_REDUITE", 'b'},
        {"MULTI_IMAGE_RTF", 'i'},
        {"MULTI_PATH", 't'},
        {"ID_IMPORT_GEDCOM", 'i'}}},
      {"ADRESSES_IND",
       "ADR_KLE_DOSSIER",
       "ADR_KLE_DOSSIER=1",
       {{"ADR_CLEF", 'i'},
        {"ADR_TYPE", 'i'},
        {"ADR_KLE_IND", 'i'},
        {"ADR_ADRESSE", 'b'},
        {"ADR_CP", 't'},
        {"ADR_VILLE", 't'},
        {"ADR_DEPT", 't'},
        {"ADR_REGION", 't'},
        {"ADR_PAYS", 't'},
        {"ADR_TEL", 'b'},
        {"ADR_MAIL", 't'},
        {"ADR_DATE_WRITEN", 't'},
        {"ADR_INSEE", 't'},
        {"ADR_PHOTO", 't'},
        {"ADR_WEB", 't'},
        {"ADR_MEMO", 'b'},
        {"ADR_SUBD", 't'},
        {"ADR_LATITUDE", 'd'},
        {"ADR_LONGITUDE", 'd'}}},
      {"EVENEMENTS_IND",
       "EV_IND_KLE_DOSSIER",
       "EV_IND_KLE_DOSSIER=1",
       {{"EV_IND_CLEF", 'i'},        {"EV_IND_KLE_FICHE", 'i'},
        {"EV_IND_TYPE", 't'},        {"EV_IND_DATE_WRITEN", 't'},
        {"EV_IND_ADRESSE", 't'},     {"EV_IND_CP", 't'},
        {"EV_IND_VILLE", 't'},       {"EV_IND_DEPT", 't'},
        {"EV_IND_PAYS", 't'},        {"EV_IND_CAUSE", 't'},
        {"EV_IND_SOURCE", 'b'},      {"EV_IND_COMMENT", 'b'},
        {"EV_IND_TYPEANNEE", 'i'},   {"EV_IND_DESCRIPTION", 't'},
        {"EV_IND_REGION", 't'},      {"EV_IND_SUBD", 't'},
        {"EV_IND_ACTE", 'i'},        {"EV_IND_INSEE", 't'},
        {"EV_IND_ORDRE", 'i'},       {"EV_IND_HEURE", 's'},
        {"EV_IND_TITRE_EVENT", 't'}, {"EV_IND_LATITUDE", 'd'},
        {"EV_IND_LONGITUDE", 'd'}}},
      {"T_UNION",
       "KLE_DOSSIER",
       "KLE_DOSSIER=1",
       {{"UNION_CLEF", 'i'},
        {"UNION_MARI", 'i'},
        {"UNION_FEMME", 'i'},
        {"UNION_TYPE", 'i'},
        {"SOURCE", 'b'},
        {"COMMENT", 'b'}}},
      {"EVENEMENTS_FAM",
       "EV_FAM_KLE_DOSSIER",
       "EV_FAM_KLE_DOSSIER=1",
       {{"EV_FAM_CLEF", 'i'},        {"EV_FAM_KLE_FAMILLE", 'i'},
        {"EV_FAM_TYPE", 't'},        {"EV_FAM_DATE_WRITEN", 't'},
        {"EV_FAM_ADRESSE", 't'},     {"EV_FAM_CP", 't'},
        {"EV_FAM_VILLE", 't'},       {"EV_FAM_DEPT", 't'},
        {"EV_FAM_PAYS", 't'},        {"EV_FAM_SOURCE", 'b'},
        {"EV_FAM_COMMENT", 'b'},     {"EV_FAM_REGION", 't'},
        {"EV_FAM_SUBD", 't'},        {"EV_FAM_ACTE", 'i'},
        {"EV_FAM_INSEE", 't'},       {"EV_FAM_ORDRE", 'i'},
        {"EV_FAM_HEURE", 's'},       {"EV_FAM_TITRE_EVENT", 't'},
        {"EV_FAM_LATITUDE", 'd'},    {"EV_FAM_LONGITUDE", 'd'},
        {"EV_FAM_DESCRIPTION", 't'}, {"EV_FAM_CAUSE", 't'}}},
      {"T_ASSOCIATIONS",
       "ASSOC_KLE_DOSSIER",
       "ASSOC_KLE_DOSSIER=1",
       {{"ASSOC_CLEF", 'i'},
        {"ASSOC_KLE_IND", 'i'},
        {"ASSOC_KLE_ASSOCIE", 'i'},
        {"ASSOC_NOTES", 'b'},
        {"ASSOC_SOURCES", 'b'},
        {"ASSOC_TYPE", 'i'},
        {"ASSOC_EVENEMENT", 'i'},
        {"ASSOC_TABLE", 't'}}},
      {"SOURCES_RECORD",
       "KLE_DOSSIER",
       "KLE_DOSSIER=1 and TYPE_TABLE='F'",
       {{"SOURCE_PAGE", 't'},
        {"EVEN", 't'},
        {"EVEN_ROLE", 't'},
        {"DATA_EVEN", 't'},
        {"DATA_EVEN_PERIOD", 't'},
        {"DATA_EVEN_PLAC", 't'},
        {"DATA_AGNC", 't'},
        {"QUAY", 'i'},
        {"AUTH", 'b'},
        {"TITL", 'b'},
        {"ABR", 't'},
        {"PUBL", 'b'},
        {"TEXTE", 'b'},
        {"USER_REF", 'b'},
        {"RIN", 't'},
        {"CHANGE_NOTE", 'b'},
        {"DATA_ID", 'i'}},
       true},
      {
          "SOURCES_RECORD",
          "KLE_DOSSIER",
          "KLE_DOSSIER=1 and TYPE_TABLE='I'",
          {{"ID", 'i'},
           {"SOURCE_PAGE", 't'},
           {"EVEN", 't'},
           {"EVEN_ROLE", 't'},
           {"DATA_ID", 'i'},
           {"DATA_EVEN", 't'},
           {"DATA_EVEN_PERIOD", 't'},
           {"DATA_EVEN_PLAC", 't'},
           {"DATA_AGNC", 't'},
           {"QUAY", 'i'},
           {"AUTH", 'b'},
           {"TITL", 'b'},
           {"ABR", 't'},
           {"PUBL", 'b'},
           {"TEXTE", 'b'},
           {"USER_REF", 'b'},
           {"RIN", 't'},
           {"CHANGE_NOTE", 'b'},
           {"TYPE_TABLE", 't'}},
      },
      {"MEDIA_POINTEURS",
       "MP_KLE_DOSSIER",
       "MP_KLE_DOSSIER=1",
       {{"MP_CLEF", 'i'},
        {"MP_MEDIA", 'i'},
        {"MP_CLE_INDIVIDU", 'i'},
        {"MP_POINTE_SUR", 'i'},
        {"MP_TABLE", 't'},
        {"MP_IDENTITE", 'i'},
        {"MP_TYPE_IMAGE", 't'}}},
      {"NOM_ATTACHEMENT",
       "KLE_DOSSIER",
       "KLE_DOSSIER=1",
       {{"ID_INDI", 'i'}, {"NOM", 't'}, {"NOM_INDI", 't'}}},
  };
  return tables;
}

// Keys move clear of the rows the destination holds: every table's own key,
// and the family event a family source names.
constexpr int kKeyOffset = 100000000;

// Tells whether an integer column gets kKeyOffset added. In INDIVIDU only CLE_FICHE does, so 5
// becomes 100000005 while CLE_PERE is copied unchanged. For the family sources it is DATA_ID,
// which keeps it in step with the moved EV_FAM_CLEF. The first column of NOM_ATTACHEMENT is not a
// key of its own and stays as it is.
bool moved(const BareTable& table, std::size_t column) {
  if (table.update) return table.columns[column].first == "DATA_ID";
  return column == 0 && table.table != "NOM_ATTACHEMENT";
}

// The work the import adds to a bare row of a table whatever its speed: a
// call of the key procedure, and for most tables a mapping row of a kind
// (0: none). The family sources' update keeps its mapping row only.
struct FloorWork {
  // Whether each row calls the key procedure.
  bool key = false;
  // Written to the ID column of the mapping row, where it tells the kinds of keys apart.
  int mappingKind = 0;
};

// INDIVIDU gives a key call and kind 1, ADRESSES_IND a key call without mapping, and the family
// sources kind 6 without a key call.
FloorWork floorWork(const BareTable& table) {
  static const std::map<std::string, int> kinds = {
      {"INDIVIDU", 1},     {"MULTIMEDIA", 2},     {"EVENEMENTS_IND", 3},
      {"T_UNION", 4},      {"EVENEMENTS_FAM", 5}, {"SOURCES_RECORD", 6},
      {"ADRESSES_IND", 0}, {"T_ASSOCIATIONS", 0}, {"MEDIA_POINTEURS", 0}};
  const auto kind = kinds.find(table.table);
  // NOM_ATTACHEMENT is not in the map, so it costs nothing beyond its insert.
  if (kind == kinds.end()) return {};
  // The two SOURCES_RECORD entries share one name and so one kind; the update flag is what
  // separates them here.
  return {!table.update, kind->second};
}

}  // namespace

// Counts what a copy has to move, or has moved, by adding up the tables that testdb lists, each
// with its own folder column.
std::int64_t folderRows(const std::string& path) {
  database::Connection connection;
  connection.setDatabaseName(path);
  connection.connect();
  std::int64_t rows = 0;
  // The rows of folder 1 in every table a folder's copy writes to.
  for (const auto& [table, column] : testdb::folderTables())
    rows += testdb::countRows(connection, table, column + "=1");
  connection.disconnect();
  return rows;
}

// Folder 1 always exists afterwards; with individuals at 0 or below it stays empty. The options
// shape the database itself, while the count and the seed go to the generator.
void makeDatabase(const std::string& path, const testdb::Options& options,
                  int individuals, std::uint32_t seed) {
  database::Connection connection;
  connection.setDatabaseName(path);
  testdb::createDatabase(connection, options);
  testdb::addFolder(connection, "Dossier", 1);
  if (individuals > 0) {
    testdb::GenerateOptions generate;
    generate.individuals = individuals;
    generate.seed = seed;
    generate.frenchNames = false;
    testdb::generateFolder(connection, 1, generate);
  }
  connection.disconnect();
}

// A destination that already holds a tree in folder 2, with its index
// statistics computed as a restore (the optimisation command) leaves them.
// Statistics taken on empty tables make the optimiser walk the whole
// KLE_DOSSIER index of SOURCES_RECORD for every family source: quadratic.
void makeDestination(const std::string& path, int existingIndividuals) {
  database::Connection connection;
  connection.setDatabaseName(path);
  testdb::createDatabase(connection);
  testdb::addFolder(connection, "Dossier", 1);
  // Folder 1 stays empty for the copy, and folder 2 holds the existing tree. Its keys are the
  // reason bareCopy moves its own out of the way.
  testdb::addFolder(connection, "Existant", 2);
  testdb::GenerateOptions generate;
  generate.individuals = existingIndividuals;
  generate.seed = 2;
  generate.frenchNames = false;
  // The tree has to be there before the statistics are computed, or they would again describe
  // empty tables.
  if (existingIndividuals > 0) testdb::generateFolder(connection, 2, generate);
  std::vector<std::string> indexes;
  {
    // The names are collected first and the query is closed before any index is touched, so no
    // cursor is open on the system table while the statements run.
    database::Query query(connection);
    // RDB$INDEX_NAME is padded with blanks, hence the trim. A null system flag counts as 0, so
    // those indexes are included as well.
    query.add(
        "select trim(RDB$INDEX_NAME) from RDB$INDICES where "
        "coalesce(RDB$SYSTEM_FLAG,0)=0");
    for (query.open(); !query.eof(); query.next())
      indexes.push_back(query.field(0).asText());
    query.close();
  }
  for (const std::string& index : indexes)
    connection.executeImmediate("SET STATISTICS INDEX " + index);
  // The new statistics take effect for other connections with this commit.
  connection.commit();
  connection.disconnect();
  // A genealogy database in use writes synchronously (the engine's default);
  // the test builder turns that off only to fill its databases faster.
  testdb::setForcedWrites(path, true);
}

// A destination with nothing but an empty folder 1: no second tree and no recomputed statistics.
// Forced writes are switched on last, as in makeDestination, so writing to either costs the same
// kind of disk access.
void makeNewDestination(const std::string& path) {
  database::Connection connection;
  connection.setDatabaseName(path);
  testdb::createDatabase(connection);
  testdb::addFolder(connection, "Dossier", 1);
  connection.disconnect();
  testdb::setForcedWrites(path, true);
}

// Returns the rows written. With `floor`, each row also pays what the import
// must add to it (floorWork, one statement each, the key itself unused) and
// the mapping table is emptied at the end: the least an import can cost.
std::int64_t bareCopy(const std::string& originPath,
                      const std::string& destinationPath, bool floor,
                      bool tellTables) {
  database::Connection origin, destination;
  origin.setDatabaseName(originPath);
  origin.connect();
  destination.setDatabaseName(destinationPath);
  destination.connect();
  // One buffer serves all the blobs of the copy, so its memory is reused from one to the next.
  std::string blob;
  std::int64_t rows = 0;
  for (const BareTable& table : bareTables()) {
    const auto start = Clock::now();
    const std::int64_t rowsBefore = rows;
    // Three lists built from the same columns. For CLE_FICHE and CLE_PERE, names is
    // "CLE_FICHE,CLE_PERE" and values is ":CLE_FICHE,:CLE_PERE". Parameters bear the column names,
    // which is how the two sides are paired later.
    std::string names, values, sets;
    for (const auto& [name, kind] : table.columns) {
      names += (names.empty() ? "" : ",") + name;
      values += (values.empty() ? ":" : ",:") + name;
      // DATA_ID selects the row in the update's where clause, so it must not appear among the
      // values being set.
      if (name != "DATA_ID")
        sets += (sets.empty() ? "" : ",") + name + "=:" + name;
    }
    database::Query reader(origin), writer(destination);
    // The origin is read in one forward pass, so its rows need not be kept, blobs and large tables
    // included.
    reader.setKeepRows(false);
    reader.add("select " + names + " from " + table.table + " where " +
               table.where);
    // The update meets its rows by the moved DATA_ID, which is why EVENEMENTS_FAM stands earlier
    // in the list. The insert puts the folder first, as the literal 1.
    writer.add(table.update
                   ? "update " + table.table + " set " + sets +
                         " where DATA_ID=:DATA_ID and KLE_DOSSIER=1 and "
                         "TYPE_TABLE='F'"
                   : "insert into " + table.table + " (" + table.folderColumn +
                         "," + names + ") values (1," + values + ")");
    // Without floor both members stay off, and the key and mapping queries below are prepared in
    // text but never run.
    const FloorWork extra = floor ? floorWork(table) : FloorWork{};
    database::Query key(destination), mapping(destination);
    key.add("select CLE_UNIQUE from PROC_GET_CLEF_UNIQUE(:nomtable)");
    // The table name is bound once, since it is the same for every row of the table.
    key.param("nomtable").setText(table.table);
    mapping.add(
        "insert into TQ_CONSANG (ID,INDI,DECUJUS) values(:ID,:INDI,:DECUJUS)");
    mapping.param("ID").setInteger(extra.mappingKind);
    // These handles are taken once per table, which spares the row loop a search by name.
    database::Parameter mappedOrigin = mapping.param("INDI");
    database::Parameter mappedKey = mapping.param("DECUJUS");
    // A field can be taken only from an open reader, so this one is filled at the first row and
    // then follows the reader from row to row.
    std::optional<database::Field> originKey;
    // Filled together at the first row and parallel to table.columns: index i means the same
    // column in all three. A table without rows leaves them empty.
    std::vector<database::Field> fields;
    std::vector<database::Parameter> parameters;
    for (reader.open(); !reader.eof(); reader.next()) {
      int newKey = 0;
      if (extra.key) {
        // One call of the procedure per row. The key it returns goes into the mapping row only;
        // the copied row gets its key from kKeyOffset.
        key.open();
        newKey = static_cast<int>(key.field(0).asInteger());
        key.close();
      }
      // Records the origin's key beside the new one. The family sources make no key call, so
      // newKey is 0 for them and their origin key is DATA_ID rather than the first column.
      if (extra.mappingKind) {
        if (!originKey)
          originKey =
              reader.field(table.update ? "DATA_ID" : table.columns[0].first);
        mappedOrigin.setInteger(originKey->asInteger());
        mappedKey.setInteger(newKey);
        mapping.execute();
      }
      if (fields.empty()) {
        for (const auto& column : table.columns) {
          fields.push_back(reader.field(column.first));
          parameters.push_back(writer.param(column.first));
        }
      }
      for (std::size_t i = 0; i < fields.size(); ++i) {
        const database::Field& field = fields[i];
        database::Parameter& parameter = parameters[i];
        // Nulls are settled before the switch, so a null key stays null instead of becoming the
        // bare offset. Parameters keep their value between rows, so the null has to be set
        // explicitly.
        if (field.isNull()) {
          parameter.setNull();
          continue;
        }
        switch (table.columns[i].second) {
          case 'i':
            // A key of 42 is written as 100000042; an integer that is not moved gets 0 added.
            parameter.setInteger(field.asInteger() +
                                 (moved(table, i) ? kKeyOffset : 0));
            break;
          case 't':
            parameter.setText(field.asText());
            break;
          case 'd':
            parameter.setDouble(field.asDouble());
            break;
          case 's':
            parameter.setTimestamp(field.asTimestamp());
            break;
          case 'b':
            // The shared buffer is handed to the parameter before the next blob is read into it.
            field.readBlob(blob);
            parameter.setBlob(blob);
            break;
        }
      }
      writer.execute();
      // Counts the rows read from the origin and written once each. The extra statements of floor
      // mode are not counted, so both modes return the same number for the same folder.
      ++rows;
    }
    writer.close();
    reader.close();
    key.close();
    mapping.close();
    if (tellTables)
      std::printf("  %6.2f s  %s %s %s (%lld rows)\n",
                  seconds(Clock::now() - start), floor ? "floor" : "bare",
                  table.table.c_str(), table.update ? "update" : "insert",
                  static_cast<long long>(rows - rowsBefore));
  }
  // Emptying the mapping table is part of the floor cost, and it leaves no mapping rows behind for
  // a later run.
  if (floor) {
    database::Query empty(destination);
    empty.add("delete from TQ_CONSANG");
    empty.execute();
    empty.close();
  }
  // The loop itself never commits: the rows of all the tables, and the emptied mapping table, are
  // committed together here. If a statement throws earlier, this commit is not reached.
  destination.commit();
  destination.disconnect();
  origin.disconnect();
  return rows;
}

}  // namespace benchdata
