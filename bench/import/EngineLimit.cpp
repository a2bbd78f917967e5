/*
 * Measures a folder copy done by the database engine alone. One entry point loads the origin's
 * rows into a staging folder of the destination through client-side inserts; the other turns a
 * list of stage descriptions into PSQL blocks, runs them in order and times them by table. The
 * staging call must come first, with the same folder number. The stages share TQ_CONSANG, which
 * maps a staged key (INDI) to its new key (DECUJUS) under a kind number (ID). Later stages
 * translate their references through rows that earlier ones put there, so the order of the list
 * matters.
 */
#include "EngineLimit.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TestDatabase.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "import/stages/Stages.h"
#include "import/stages/Tables.h"

namespace enginelimit {
namespace {

// Keys of the staged rows: clear of every key a generated destination uses.
constexpr int kStagedOffset = 200000000;

// The integer columns of each table that hold a key: its own and those it
// refers to. Staged, they all move by the same offset, so the staged rows
// refer to one another as the origin's did.
const std::map<std::string, std::vector<std::string>>& keyColumns() {
  // Built once, then handed out by reference. stageFolder looks tables up with at(), so a table it
  // stages without an entry here throws. A key column left out of its list would be copied
  // unmoved, and would no longer match the staged row it refers to.
  static const std::map<std::string, std::vector<std::string>> columns = {
      {"INDIVIDU", {"CLE_FICHE", "CLE_PERE", "CLE_MERE"}},
      {"MULTIMEDIA", {"MULTI_CLEF"}},
      {"ADRESSES_IND", {"ADR_CLEF", "ADR_KLE_IND"}},
      {"EVENEMENTS_IND", {"EV_IND_CLEF", "EV_IND_KLE_FICHE"}},
      {"T_UNION", {"UNION_CLEF", "UNION_MARI", "UNION_FEMME"}},
      {"EVENEMENTS_FAM", {"EV_FAM_CLEF", "EV_FAM_KLE_FAMILLE"}},
      {"T_ASSOCIATIONS",
       {"ASSOC_CLEF", "ASSOC_KLE_IND", "ASSOC_KLE_ASSOCIE", "ASSOC_EVENEMENT"}},
      {"SOURCES_RECORD", {"ID", "DATA_ID"}},
      {"MEDIA_POINTEURS",
       {"MP_CLEF", "MP_MEDIA", "MP_CLE_INDIVIDU", "MP_POINTE_SUR"}},
      {"NOM_ATTACHEMENT", {"ID_INDI"}},
  };
  return columns;
}

// Inactive while rows are staged and active again before the server copy, whose family-source
// stage looks for rows made as family events are inserted.
constexpr const char* kFamilySourceTrigger = "TR_EVENEMENTS_FAM_SOURCE";

// The trigger's name and state are joined into the text because DDL takes no parameters.
void setTrigger(database::Connection& connection, bool active) {
  connection.executeImmediate(std::string("ALTER TRIGGER ") +
                              kFamilySourceTrigger +
                              (active ? " ACTIVE" : " INACTIVE"));
  // Firebird puts DDL into effect at commit, so the inserts that follow must come after this. It
  // also ends whatever transaction the connection had open, which is why stageFolder commits its
  // rows before calling this again.
  connection.commit();
}

// One stage written on the server: a FOR SELECT over the staged rows, and
// for each of them the statements of `body`. Staged values are read into
// variables named ":s_COLUMN"; `:k` holds the key of the procedure when
// `allocate` says so.
struct ServerStage {
  // Also the argument given to the key procedure, the source of the variables' types in block(),
  // and the name the stage is timed under.
  std::string table;  // the staged rows' table
  // Column names stand bare here because block() selects from the table without an alias.
  std::string where;  // which staged rows (no alias)
  // When false, `:k` starts out null, and a body that needs it must fill it itself, as the
  // family-source stage does.
  bool allocate = false;
  // Each statement ends with its own semicolon. Naming a `:s_COLUMN` here is enough to have that
  // column fetched, since block() derives its variables from this text.
  std::string body;  // PSQL statements run for each staged row
};

// "(select DECUJUS from TQ_CONSANG where ID=kind and INDI=:s_COLUMN)"
std::string translated(int kind, const std::string& column) {
  // Gives null when the staged key is null or has no mapping, as a scalar subquery without a row
  // does. Two mappings for the same kind and key would make the statement fail, so a key must be
  // mapped once per kind.
  return "(select DECUJUS from TQ_CONSANG where ID=" + std::to_string(kind) +
         " and INDI=:s_" + column + ")";
}

// The counterpart of translated(): mappingRow(1, "CLE_FICHE") stores (1, staged key, `:k`), which
// translated(1, ...) later finds for any column holding that staged key. With the default key,
// `:k` must be set before this statement runs.
std::string mappingRow(int kind, const std::string& column,
                       const std::string& key = ":k") {
  return "insert into TQ_CONSANG (ID,INDI,DECUJUS) values(" +
         std::to_string(kind) + ",:s_" + column + "," + key + ");\n";
}

// "insert into TABLE (c1,c2...) values(v1,v2...);" where a value left empty
// is the staged column of the same name.
std::string insert(
    const std::string& table,
    const std::vector<std::pair<std::string, std::string>>& values) {
  // Names and values grow in the same loop, so they stay aligned. For INDIVIDU with {"CLE_FICHE",
  // ":k"} and {"NOM", ""} the result is "insert into INDIVIDU (CLE_FICHE,NOM) values(:k,:s_NOM);".
  // A value that isn't empty goes in as raw SQL, so a string literal must bring its own quotes.
  std::string names, list;
  for (const auto& [column, value] : values) {
    names += (names.empty() ? "" : ",") + column;
    list +=
        (list.empty() ? "" : ",") + (value.empty() ? ":s_" + column : value);
  }
  return "insert into " + table + " (" + names + ") values(" + list + ");\n";
}

// The staged columns a body reads, in order of first use.
std::vector<std::string> stagedColumns(const std::string& body) {
  std::vector<std::string> columns;
  std::set<std::string> seen;
  for (std::size_t at = body.find(":s_"); at != std::string::npos;
       at = body.find(":s_", at + 3)) {
    // The name runs to the first character that is neither a letter, a digit nor an underscore:
    // ":s_NOM,:s_PRENOM" gives NOM, then PRENOM.
    std::size_t end = at + 3;
    while (end < body.size() &&
           (std::isalnum(static_cast<unsigned char>(body[end])) ||
            body[end] == '_'))
      ++end;
    std::string column = body.substr(at + 3, end - at - 3);
    // A body may read a column several times, as the event type's case expression does, but a PSQL
    // variable can be declared once only.
    if (seen.insert(column).second) columns.push_back(column);
  }
  return columns;
}

// Wraps a stage into one EXECUTE BLOCK that loops over its staged rows. The body must read at
// least one staged column, or the select list would be empty and the statement invalid.
std::string block(const ServerStage& stage) {
  const std::vector<std::string> columns = stagedColumns(stage.body);
  std::string sql = "execute block as\ndeclare k integer;\n";
  // TYPE OF COLUMN takes each variable's type from the staged table itself, so no type is repeated
  // here. Reading ID_INDI from NOM_ATTACHEMENT gives "declare s_ID_INDI type of column
  // NOM_ATTACHEMENT.ID_INDI;".
  for (const std::string& column : columns)
    sql += "declare s_" + column + " type of column " + stage.table + "." +
           column + ";\n";
  // Both lists follow the order of `columns`, because FOR SELECT assigns by position: the nth
  // column selected lands in the nth variable.
  std::string select, into;
  for (const std::string& column : columns) {
    select += (select.empty() ? "" : ",") + column;
    into += (into.empty() ? ":s_" : ",:s_") + column;
  }
  sql += "begin\nfor select " + select + " from " + stage.table + " where " +
         stage.where + " into " + into + " do\nbegin\n";
  // Runs ahead of the body, so that the insert and the mapping row of one staged row see the same
  // key.
  if (stage.allocate)
    sql += "select CLE_UNIQUE from PROC_GET_CLEF_UNIQUE('" + stage.table +
           "') into :k;\n";
  // The first "end" closes the loop over the rows, the second the block.
  sql += stage.body + "end\nend";
  return sql;
}

// Which staged rows the `nth` copy of `table` reads, as the table's
// description says, with the filters the copy adds: "exists" a mapping.
std::string selectedRows(std::string_view table, std::size_t nth, int s,
                         int t) {
  // `nth` counts from 0 among the copies of this one table, and it indexes both the table's
  // description and the run's list of copies, so the two must keep the same order. An index past
  // the description's copies throws from at().
  const importing::TableDescription& described =
      importing::tableDescription(table);
  std::string where = importing::originSql(described.copies.at(nth), described,
                                           std::to_string(s));
  std::size_t seen = 0;
  for (const importing::StageDefinition& copy :
       importing::rowCopies(importing::FolderKeys{s, t})) {
    // `seen` advances on a matching table only, because the first test cuts the second short. For
    // nth = 1, the table's first copy compares 0 with 1 and is skipped, and its second compares 1
    // with 1 and gives its filters.
    if (copy.table != table || seen++ != nth) continue;
    // A row passes a filter only if the mapping table already holds the key in that field under
    // the filter's kind, so the stage that writes those mappings must have run before.
    for (const importing::Filter& filter : copy.filters)
      where += " and exists(select 1 from TQ_CONSANG where ID=" +
               std::to_string(static_cast<int>(filter.kind)) +
               " and INDI=" + std::string(filter.field) + ")";
  }
  return where;
}

// The run's stages, in its order, from staging folder `s` to folder `t`.
std::vector<ServerStage> stages(int s, int t, int marker) {
  // The target folder and the marker are written into the SQL as literals, since the blocks are
  // sent without parameters.
  const std::string S = std::to_string(s), T = std::to_string(t),
                    M = std::to_string(marker);
  // Pairs each name with an empty value, which insert() reads as "the staged column of the same
  // name".
  const auto copied = [](std::initializer_list<const char*> names) {
    std::vector<std::pair<std::string, std::string>> values;
    for (const char* name : names) values.push_back({name, ""});
    return values;
  };
  // Joins two column lists, `front` first. It is taken by value, so the caller's list is left as
  // it was.
  const auto with =
      [](std::vector<std::pair<std::string, std::string>> front,
         const std::vector<std::pair<std::string, std::string>>& back) {
        front.insert(front.end(), back.begin(), back.end());
        return front;
      };

  std::vector<ServerStage> list;
  // CLE_PERE and CLE_MERE go in as staged keys: a parent may come later in the loop and have no
  // new key yet. copyOnServer translates them once the whole stage is done, finding the rows by
  // the marker in ID_IMPORT_GEDCOM.
  list.push_back(
      {"INDIVIDU", selectedRows("INDIVIDU", 0, s, t), true,
       insert("INDIVIDU",
              with({{"CLE_FICHE", ":k"}, {"KLE_DOSSIER", T}},
                   with(copied({"CLE_PERE", "CLE_MERE", "PREFIXE", "NOM",
                                "PRENOM", "SURNOM", "SUFFIXE", "SEXE", "SOURCE",
                                "COMMENT", "FILLIATION", "MODIF_PAR_QUI",
                                "NCHI", "NMR", "CLE_FIXE"}),
                        {{"ID_IMPORT_GEDCOM", M}}))) +
           mappingRow(1, "CLE_FICHE")});
  // Writes the kind 2 mappings that the media links below use for MP_MEDIA.
  list.push_back(
      {"MULTIMEDIA", selectedRows("MULTIMEDIA", 0, s, t), true,
       insert("MULTIMEDIA", with({{"MULTI_CLEF", ":k"},
                                  {"MULTI_INDIVIDU", "0"},
                                  {"MULTI_DOSSIER", T}},
                                 with(copied({"MULTI_INFOS", "MULTI_MEDIA",
                                              "MULTI_DATE_MODIF", "MULTI_MEMO",
                                              "MULTI_REDUITE",
                                              "MULTI_IMAGE_RTF", "MULTI_PATH"}),
                                      {{"ID_IMPORT_GEDCOM", M}}))) +
           mappingRow(2, "MULTI_CLEF")});
  // No later stage translates an address key, so the key is drawn inside the insert and no mapping
  // row is written.
  list.push_back(
      {"ADRESSES_IND", selectedRows("ADRESSES_IND", 0, s, t), false,
       insert("ADRESSES_IND",
              with({{"ADR_CLEF",
                     "(select CLE_UNIQUE from "
                     "PROC_GET_CLEF_UNIQUE('ADRESSES_IND'))"},
                    {"ADR_KLE_DOSSIER", T},
                    {"ADR_KLE_IND", translated(1, "ADR_KLE_IND")}},
                   copied({"ADR_TYPE", "ADR_ADRESSE", "ADR_CP", "ADR_VILLE",
                           "ADR_DEPT", "ADR_REGION", "ADR_PAYS", "ADR_TEL",
                           "ADR_MAIL", "ADR_DATE_WRITEN", "ADR_INSEE",
                           "ADR_PHOTO", "ADR_WEB", "ADR_MEMO", "ADR_SUBD",
                           "ADR_LATITUDE", "ADR_LONGITUDE"})))});
  // Four event types are renamed (TITR becomes TITL, for instance) and the others pass unchanged.
  // The title is cut to its first 25 characters, so one of 30 loses its last 5. The kind 3
  // mappings serve the associations, sources and media links of individual events.
  list.push_back(
      {"EVENEMENTS_IND", selectedRows("EVENEMENTS_IND", 0, s, t), true,
       insert("EVENEMENTS_IND",
              with({{"EV_IND_CLEF", ":k"},
                    {"EV_IND_KLE_FICHE", translated(1, "EV_IND_KLE_FICHE")},
                    {"EV_IND_KLE_DOSSIER", T},
                    {"EV_IND_TYPE",
                     "case :s_EV_IND_TYPE when 'TITR' then 'TITL' when 'INHU' "
                     "then 'BURI' when 'BENE' then 'BLES' when 'DIPL' then "
                     "'GRAD' else :s_EV_IND_TYPE end"},
                    {"EV_IND_TITRE_EVENT",
                     "substring(:s_EV_IND_TITRE_EVENT from 1 for 25)"}},
                   copied({"EV_IND_DATE_WRITEN", "EV_IND_ADRESSE", "EV_IND_CP",
                           "EV_IND_VILLE", "EV_IND_DEPT", "EV_IND_PAYS",
                           "EV_IND_CAUSE", "EV_IND_SOURCE", "EV_IND_COMMENT",
                           "EV_IND_TYPEANNEE", "EV_IND_DESCRIPTION",
                           "EV_IND_REGION", "EV_IND_SUBD", "EV_IND_ACTE",
                           "EV_IND_INSEE", "EV_IND_ORDRE", "EV_IND_HEURE",
                           "EV_IND_LATITUDE", "EV_IND_LONGITUDE"}))) +
           mappingRow(3, "EV_IND_CLEF")});
  // Needs the people's mappings; a spouse without one becomes null. Its own kind 4 mappings are
  // what the family events refer to.
  list.push_back(
      {"T_UNION", selectedRows("T_UNION", 0, s, t), true,
       insert("T_UNION", with({{"UNION_CLEF", ":k"},
                               {"UNION_MARI", translated(1, "UNION_MARI")},
                               {"UNION_FEMME", translated(1, "UNION_FEMME")},
                               {"KLE_DOSSIER", T}},
                              copied({"UNION_TYPE", "SOURCE", "COMMENT"}))) +
           mappingRow(4, "UNION_CLEF")});
  // The kind 5 mappings written here are read by the second association stage, the family sources
  // and one variant of media links, so this stage must precede them.
  list.push_back(
      {"EVENEMENTS_FAM", selectedRows("EVENEMENTS_FAM", 0, s, t), true,
       insert("EVENEMENTS_FAM",
              with({{"EV_FAM_CLEF", ":k"},
                    {"EV_FAM_KLE_FAMILLE", translated(4, "EV_FAM_KLE_FAMILLE")},
                    {"EV_FAM_KLE_DOSSIER", T}},
                   copied({"EV_FAM_TYPE",        "EV_FAM_DATE_WRITEN",
                           "EV_FAM_ADRESSE",     "EV_FAM_CP",
                           "EV_FAM_VILLE",       "EV_FAM_DEPT",
                           "EV_FAM_PAYS",        "EV_FAM_SOURCE",
                           "EV_FAM_COMMENT",     "EV_FAM_REGION",
                           "EV_FAM_SUBD",        "EV_FAM_ACTE",
                           "EV_FAM_INSEE",       "EV_FAM_ORDRE",
                           "EV_FAM_HEURE",       "EV_FAM_TITRE_EVENT",
                           "EV_FAM_LATITUDE",    "EV_FAM_LONGITUDE",
                           "EV_FAM_DESCRIPTION", "EV_FAM_CAUSE"}))) +
           mappingRow(5, "EV_FAM_CLEF")});
  // A subquery inside the values list runs for each insert, so every association gets a key of its
  // own.
  const std::string associationKey =
      "(select CLE_UNIQUE from PROC_GET_CLEF_UNIQUE('T_ASSOCIATIONS'))";
  const auto associationCopy =
      copied({"ASSOC_NOTES", "ASSOC_SOURCES", "ASSOC_TYPE"});
  list.push_back(
      {"T_ASSOCIATIONS", selectedRows("T_ASSOCIATIONS", 0, s, t), false,
       insert("T_ASSOCIATIONS",
              with({{"ASSOC_CLEF", associationKey},
                    {"ASSOC_KLE_IND", translated(1, "ASSOC_KLE_IND")},
                    {"ASSOC_KLE_ASSOCIE", translated(1, "ASSOC_KLE_ASSOCIE")},
                    {"ASSOC_KLE_DOSSIER", T},
                    {"ASSOC_EVENEMENT", translated(3, "ASSOC_EVENEMENT")},
                    {"ASSOC_TABLE", "'I'"}},
                   associationCopy))});
  // Associations on family events: the new event key goes into both ASSOC_KLE_IND and
  // ASSOC_EVENEMENT. If staged event 200000007 was mapped to 512, both columns receive 512.
  list.push_back(
      {"T_ASSOCIATIONS", selectedRows("T_ASSOCIATIONS", 1, s, t), false,
       insert("T_ASSOCIATIONS",
              with({{"ASSOC_CLEF", associationKey},
                    {"ASSOC_KLE_IND", translated(5, "ASSOC_EVENEMENT")},
                    {"ASSOC_KLE_ASSOCIE", translated(1, "ASSOC_KLE_ASSOCIE")},
                    {"ASSOC_KLE_DOSSIER", T},
                    {"ASSOC_EVENEMENT", translated(5, "ASSOC_EVENEMENT")},
                    {"ASSOC_TABLE", "'U'"}},
                   associationCopy))});
  // Family sources: the destination made one for each family event written
  // above; it is found, mapped and filled in.
  const char* sourceColumns[] = {"SOURCE_PAGE",
                                 "EVEN",
                                 "EVEN_ROLE",
                                 "DATA_EVEN",
                                 "DATA_EVEN_PERIOD",
                                 "DATA_EVEN_PLAC",
                                 "DATA_AGNC",
                                 "QUAY",
                                 "AUTH",
                                 "TITL",
                                 "ABR",
                                 "PUBL",
                                 "TEXTE",
                                 "USER_REF",
                                 "RIN",
                                 "CHANGE_NOTE"};
  // Becomes "SOURCE_PAGE=:s_SOURCE_PAGE,EVEN=:s_EVEN,..." and so also makes block() fetch these
  // columns.
  std::string sets;
  for (const char* column : sourceColumns)
    sets += std::string(sets.empty() ? "" : ",") + column + "=:s_" + column;
  // Updates rather than inserts, hence no allocated key: `:k` comes from the row found through the
  // new family event's key, and the mapping row and the update after it both depend on that.
  list.push_back({"SOURCES_RECORD", selectedRows("SOURCES_RECORD", 0, s, t),
                  false,
                  "select first 1 ID from SOURCES_RECORD where DATA_ID=" +
                      translated(5, "DATA_ID") + " and KLE_DOSSIER=" + T +
                      " and TYPE_TABLE='F' into :k;\n" + mappingRow(6, "ID") +
                      "update SOURCES_RECORD set " + sets + " where ID=:k;\n"});
  // Individual sources have no row waiting in the destination, so they are inserted under a new
  // key, tied to their event by the kind 3 mapping.
  std::vector<std::pair<std::string, std::string>> individualSource = {
      {"ID", ":k"},
      {"DATA_ID", translated(3, "DATA_ID")},
      {"CHANGE_DATE", "'now'"},
      {"KLE_DOSSIER", T},
      {"TYPE_TABLE", "'I'"}};
  for (const char* column : sourceColumns)
    individualSource.push_back({column, ""});
  // Kind 6 is shared with the family sources, as both map keys of SOURCES_RECORD.
  list.push_back(
      {"SOURCES_RECORD", selectedRows("SOURCES_RECORD", 1, s, t), true,
       mappingRow(6, "ID") + insert("SOURCES_RECORD", individualSource)});
  // Media links, four variants: what MP_POINTE_SUR names, and its mapping.
  struct Variant {
    // The mapping that translates the pointed key: 1 for people, 3 for individual events, 5 for
    // family events, 6 for sources.
    int kind;
    const char* table;
    const char* image;
  };
  std::size_t nth = 0;
  // A variant's place in this list is also the number of the copy whose rows it reads, so
  // reordering the variants would pair them with the wrong rows.
  for (const Variant& v : {Variant{1, "I", "I"}, Variant{3, "I", "A"},
                           Variant{5, "F", "A"}, Variant{6, "F", "F"}}) {
    // For a link to a person, the pointed key is read from MP_CLE_INDIVIDU, so MP_CLE_INDIVIDU and
    // MP_POINTE_SUR both receive that person's new key.
    const std::string pointed =
        v.kind == 1 ? "MP_CLE_INDIVIDU" : "MP_POINTE_SUR";
    list.push_back(
        {"MEDIA_POINTEURS", selectedRows("MEDIA_POINTEURS", nth++, s, t), false,
         insert("MEDIA_POINTEURS",
                {{"MP_CLEF",
                  "(select CLE_UNIQUE from "
                  "PROC_GET_CLEF_UNIQUE('MEDIA_POINTEURS'))"},
                 {"MP_MEDIA", translated(2, "MP_MEDIA")},
                 {"MP_CLE_INDIVIDU", translated(1, "MP_CLE_INDIVIDU")},
                 {"MP_POINTE_SUR", translated(v.kind, pointed)},
                 {"MP_TABLE", std::string("'") + v.table + "'"},
                 {"MP_IDENTITE", ""},
                 {"MP_KLE_DOSSIER", T},
                 {"MP_TYPE_IMAGE", std::string("'") + v.image + "'"}})});
  }
  // NOM_INDI is not taken from the staged row but read from the person just written, reached
  // through the kind 1 mapping.
  list.push_back(
      {"NOM_ATTACHEMENT", selectedRows("NOM_ATTACHEMENT", 0, s, t), false,
       insert("NOM_ATTACHEMENT",
              {{"ID_INDI", translated(1, "ID_INDI")},
               {"NOM", ""},
               {"NOM_INDI",
                "(select i.NOM from TQ_CONSANG t join INDIVIDU i on "
                "i.CLE_FICHE=t.DECUJUS where t.ID=1 and t.INDI=:s_ID_INDI)"},
               {"KLE_DOSSIER", T}})});
  return list;
}

// The blocks name their own variables ":name": sent as they are.
void execute(database::Connection& connection, const std::string& sql) {
  database::Query query(connection);
  query.setPositionalText(sql);
  query.execute();
  query.close();
}

}  // namespace

void stageFolder(const std::string& originPath,
                 const std::string& destinationPath, int stagingFolder) {
  database::Connection origin, destination;
  origin.setDatabaseName(originPath);
  origin.connect();
  destination.setDatabaseName(destinationPath);
  destination.connect();
  // Must precede the first insert: staged family events would otherwise bring in sources beside
  // those copied from the origin.
  setTrigger(destination, false);
  std::string blob;
  for (const auto& [table, folderColumn] : testdb::folderTables()) {
    const std::vector<std::string>& keys = keyColumns().at(table);
    database::Query reader(origin), writer(destination);
    reader.setKeepRows(false);
    reader.add("select * from " + table + " where " + folderColumn + "=1");
    reader.open();
    // The insert is built from the columns the origin returns, so the destination's table must
    // have them all under the same names. Columns ID and NOM would give "(ID,NOM)
    // values(:ID,:NOM)".
    const int count = reader.fieldCount();
    std::vector<std::string> names;
    std::string columns, values;
    for (int i = 0; i < count; ++i) {
      names.push_back(reader.fieldName(i));
      columns += (i ? "," : "") + names.back();
      values += (i ? ",:" : ":") + names.back();
    }
    writer.add("insert into " + table + " (" + columns + ") values(" + values +
               ")");
    for (; !reader.eof(); reader.next()) {
      for (int i = 0; i < count; ++i) {
        const database::Field field = reader.field(i);
        database::Parameter parameter = writer.param(names[i]);
        const bool isKey =
            std::find(keys.begin(), keys.end(), names[i]) != keys.end();
        // The order of these cases matters. The folder column is replaced whatever it held, and
        // null is tested before the key case, so an absent reference stays null instead of being
        // moved. A key of 15 becomes 200000015, both in its own row and where others refer to it.
        if (names[i] == folderColumn)
          parameter.setInteger(stagingFolder);
        else if (field.isNull())
          parameter.setNull();
        else if (isKey)
          parameter.setInteger(field.asInteger() + kStagedOffset);
        else if (reader.isBlobField(i)) {
          field.readBlob(blob);
          parameter.setBlob(blob);
        } else {
          // Whatever is neither a key nor a blob travels as text, whatever its column's type.
          parameter.setText(field.asText());
        }
      }
      writer.execute();
    }
    writer.close();
    reader.close();
  }
  destination.commit();
  // Left off, the copy on the server would find no family sources to fill in.
  setTrigger(destination, true);
  destination.disconnect();
  origin.disconnect();
}

// Expects the rows stageFolder left in `stagingFolder`. The connection, the marker and the first
// emptying of the mapping table fall outside the times returned, so their sum is less than the
// whole call takes.
std::vector<std::pair<std::string, double>> copyOnServer(
    const std::string& destinationPath, int stagingFolder, int targetFolder) {
  std::vector<std::pair<std::string, double>> times;
  auto timed = [&](const std::string& name, const auto& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    // Only the last entry is compared, so stages of one table must be neighbours to be added up:
    // two association stages of 0.2 s and 0.3 s give a single entry of 0.5 s.
    if (!times.empty() && times.back().first == name)
      times.back().second += took;
    else
      times.emplace_back(name, took);
  };
  database::Connection destination;
  destination.setDatabaseName(destinationPath);
  destination.connect();
  // One new key identifies this run: it becomes the IG_ID of the marker row and the
  // ID_IMPORT_GEDCOM of the people and media written.
  int marker = 0;
  {
    database::Query key(destination);
    key.add("select CLE_UNIQUE from PROC_GET_CLEF_UNIQUE('T_IMPORT_GEDCOM')");
    key.execute();
    marker = key.field(0).asInteger();
    key.close();
  }
  execute(destination, "insert into T_IMPORT_GEDCOM (IG_ID,IG_PATH) values(" +
                           std::to_string(marker) + ",'engine')");
  // Leftover mappings could match a staged key, giving a wrong reference or two rows where
  // translated() allows one.
  execute(destination, "delete from TQ_CONSANG");
  for (const ServerStage& stage : stages(stagingFolder, targetFolder, marker)) {
    timed(stage.table, [&] {
      execute(destination, block(stage));
      // Runs after the whole block, when all the people copied have their mapping: a CLE_PERE of
      // 200000015 mapped to 812 becomes 812, and a parent that was not copied becomes null. The
      // marker keeps the update off people already in the destination, and the time counts towards
      // INDIVIDU.
      if (stage.table == "INDIVIDU")
        for (const char* parent : {"CLE_PERE", "CLE_MERE"})
          execute(destination,
                  std::string("update INDIVIDU i set i.") + parent +
                      "=(select DECUJUS from TQ_CONSANG where ID=1 and "
                      "INDI=i." +
                      parent +
                      ") where i.ID_IMPORT_GEDCOM=" + std::to_string(marker) +
                      " and i." + parent + " is not null");
    });
  }
  timed("TQ_CONSANG", [&] { execute(destination, "delete from TQ_CONSANG"); });
  // The commit is inside the clock, so the cost of making the run's work permanent is counted in
  // this entry.
  timed("PROC_MAJ_TAGS", [&] {
    execute(destination, "execute procedure PROC_MAJ_TAGS");
    destination.commit();
  });
  destination.disconnect();
  return times;
}

}  // namespace enginelimit
