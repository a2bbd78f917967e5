// The genealogy schema: tables, generators, procedures and the trigger that
// gives every new family event its family source row.

#include "Schema.h"

#include <string>
#include <vector>

#include "TestDatabase.h"

namespace testdb {
namespace {

// Turns one in-memory description of the tables into an ordered list of Firebird SQL statements;
// nothing here connects to a database or runs them. The table list drives the CREATE TABLE and
// CREATE INDEX text, and through keyedTables it also drives the branches of the key procedure, so
// the two cannot disagree on names or key columns. The folder list is kept separately by hand and
// feeds both emptying procedures. A layout choice filters tables and columns at each step.
// Statements must run in the order returned, since later ones refer to objects made by earlier
// ones.
constexpr const char* kText = "BLOB SUB_TYPE TEXT";
// Like the text type, this is pasted unchanged after the column name in CREATE TABLE, so anything
// legal there could be added to it.
constexpr const char* kBinary = "BLOB SUB_TYPE 0";

// The type string may carry more than a type: "INTEGER NOT NULL" or a DEFAULT clause goes into the
// statement as written. Both pointers refer to string literals, so a copied Column stays valid
// after the list it came from is gone.
struct Column {
  const char* name;
  const char* type;
  bool optional = false;  // absent from the older layout
};

// Filled by position in tables(), so a new field belongs at the end with a default, or the
// existing entries shift. A null keyColumn has two effects: no PRIMARY KEY clause is written, and
// keyedTables leaves the table out, so the key procedure has no branch for it.
struct Table {
  const char* name;
  const char* keyColumn;  // primary key; nullptr when none
  std::vector<Column> columns;
  // Each entry becomes one index and is placed between parentheses as is, so "A, B" in a single
  // entry would give one compound index rather than two.
  std::vector<const char*> indexes;  // column lists
  bool current = false;              // current layout only
};

// Columns after "-- extra" are never copied by the import: they prove that
// columns it does not name are left alone.
std::vector<Table> tables() {
  // Built afresh on every call. A table whose rows belong to a folder must also be added to
  // folderTables, which is not derived from this list; otherwise the emptying procedures leave its
  // rows behind. Key and indexed columns must not be marked optional, because the key and index
  // clauses are written without checking that flag. The "extra" markers are only comments: no code
  // reads them.
  return {
      {"DOSSIER",
       "CLE_DOSSIER",
       {{"CLE_DOSSIER", "INTEGER NOT NULL"},
        {"NOM_DOSSIER", "VARCHAR(30)"},
        {"DS_VERROU", "INTEGER"},
        {"DS_INFOS", "VARCHAR(255)"},
        {"DS_DATE_CREATION", "TIMESTAMP DEFAULT CURRENT_TIMESTAMP"}},
       {}},
      {"T_VERSION_BASE",
       nullptr,
       {{"VER_VERSION", "VARCHAR(20)"},
        {"OCTETS_FICHIER", "BIGINT"},
        {"VER_DATE", "TIMESTAMP DEFAULT CURRENT_TIMESTAMP"}},
       {}},
      {"TQ_CONSANG",
       nullptr,
       {{"ID", "INTEGER"}, {"INDI", "INTEGER"}, {"DECUJUS", "INTEGER"}},
       {}},  // its index depends on the options
      {"T_IMPORT_GEDCOM",
       "IG_ID",
       {{"IG_ID", "INTEGER NOT NULL"},
        {"IG_PATH", "VARCHAR(1024)"},
        {"IG_DATE", "TIMESTAMP DEFAULT CURRENT_TIMESTAMP"}},
       {}},
      {"INDIVIDU",
       "CLE_FICHE",
       {{"CLE_FICHE", "INTEGER NOT NULL"},
        {"KLE_DOSSIER", "INTEGER"},
        {"CLE_PERE", "INTEGER"},
        {"CLE_MERE", "INTEGER"},
        {"PREFIXE", "VARCHAR(30)"},
        {"NOM", "VARCHAR(60)"},
        {"PRENOM", "VARCHAR(90)"},
        {"SURNOM", "VARCHAR(120)"},
        {"SUFFIXE", "VARCHAR(30)"},
        {"SEXE", "INTEGER"},
        {"SOURCE", kText},
        {"COMMENT", kText},
        {"FILLIATION", "VARCHAR(30)"},
        {"MODIF_PAR_QUI", "VARCHAR(30)"},
        {"NCHI", "INTEGER", true},
        {"NMR", "INTEGER", true},
        {"CLE_FIXE", "INTEGER", true},
        {"ID_IMPORT_GEDCOM", "INTEGER"},
        // extra
        {"DATE_CREATION", "TIMESTAMP DEFAULT CURRENT_TIMESTAMP"},
        {"ANNEE_NAISSANCE", "INTEGER"},
        {"NUM_SOSA", "DOUBLE PRECISION"}},
       {"KLE_DOSSIER", "ID_IMPORT_GEDCOM", "CLE_PERE", "CLE_MERE", "NOM"}},
      {"MULTIMEDIA",
       "MULTI_CLEF",
       {{"MULTI_CLEF", "INTEGER NOT NULL"},
        {"MULTI_INDIVIDU", "INTEGER"},
        {"MULTI_INFOS", "VARCHAR(255)"},
        {"MULTI_MEDIA", kBinary},
        {"MULTI_DOSSIER", "INTEGER"},
        {"MULTI_DATE_MODIF", "TIMESTAMP"},
        {"MULTI_MEMO", kText},
        {"MULTI_REDUITE", kBinary},
        {"MULTI_IMAGE_RTF", "INTEGER"},
        {"MULTI_PATH", "VARCHAR(1024)"},
        {"ID_IMPORT_GEDCOM", "INTEGER"},
        // extra
        {"MULTI_TAILLE", "INTEGER"}},
       {"MULTI_DOSSIER"}},
      {"ADRESSES_IND",
       "ADR_CLEF",
       {{"ADR_CLEF", "INTEGER NOT NULL"},
        {"ADR_TYPE", "INTEGER"},
        {"ADR_KLE_DOSSIER", "INTEGER"},
        {"ADR_KLE_IND", "INTEGER"},
        {"ADR_ADRESSE", kText},
        {"ADR_CP", "VARCHAR(20)"},
        {"ADR_VILLE", "VARCHAR(90)"},
        {"ADR_DEPT", "VARCHAR(60)"},
        {"ADR_REGION", "VARCHAR(60)"},
        {"ADR_PAYS", "VARCHAR(60)"},
        {"ADR_TEL", kText},
        {"ADR_MAIL", "VARCHAR(120)"},
        {"ADR_DATE_WRITEN", "VARCHAR(100)"},
        {"ADR_INSEE", "VARCHAR(10)"},
        {"ADR_PHOTO", "VARCHAR(255)", true},
        {"ADR_WEB", "VARCHAR(255)", true},
        {"ADR_MEMO", kText, true},
        {"ADR_SUBD", "VARCHAR(60)", true},
        {"ADR_LATITUDE", "DOUBLE PRECISION", true},
        {"ADR_LONGITUDE", "DOUBLE PRECISION", true},
        // extra
        {"ADR_DATE_CREATION", "TIMESTAMP DEFAULT CURRENT_TIMESTAMP"}},
       {"ADR_KLE_IND", "ADR_KLE_DOSSIER"}},
      {"EVENEMENTS_IND",
       "EV_IND_CLEF",
       {{"EV_IND_CLEF", "INTEGER NOT NULL"},
        {"EV_IND_KLE_FICHE", "INTEGER"},
        {"EV_IND_KLE_DOSSIER", "INTEGER"},
        {"EV_IND_TYPE", "VARCHAR(15)"},
        {"EV_IND_DATE_WRITEN", "VARCHAR(100)"},
        {"EV_IND_ADRESSE", "VARCHAR(255)"},
        {"EV_IND_CP", "VARCHAR(20)"},
        {"EV_IND_VILLE", "VARCHAR(90)"},
        {"EV_IND_DEPT", "VARCHAR(60)"},
        {"EV_IND_PAYS", "VARCHAR(60)"},
        {"EV_IND_CAUSE", "VARCHAR(120)"},
        {"EV_IND_SOURCE", kText},
        {"EV_IND_COMMENT", kText},
        {"EV_IND_TYPEANNEE", "INTEGER"},
        {"EV_IND_DESCRIPTION", "VARCHAR(255)"},
        {"EV_IND_REGION", "VARCHAR(60)"},
        {"EV_IND_SUBD", "VARCHAR(60)"},
        {"EV_IND_ACTE", "INTEGER"},
        {"EV_IND_INSEE", "VARCHAR(10)"},
        {"EV_IND_ORDRE", "INTEGER", true},
        {"EV_IND_HEURE", "TIMESTAMP", true},
        {"EV_IND_TITRE_EVENT", "VARCHAR(60)", true},
        {"EV_IND_LATITUDE", "DOUBLE PRECISION", true},
        {"EV_IND_LONGITUDE", "DOUBLE PRECISION", true},
        // extra
        {"EV_IND_DATE_YEAR", "INTEGER"},
        {"EV_IND_DATE_MAJ", "TIMESTAMP DEFAULT CURRENT_TIMESTAMP"}},
       {"EV_IND_KLE_FICHE", "EV_IND_KLE_DOSSIER"}},
      {"T_UNION",
       "UNION_CLEF",
       {{"UNION_CLEF", "INTEGER NOT NULL"},
        {"UNION_MARI", "INTEGER"},
        {"UNION_FEMME", "INTEGER"},
        {"KLE_DOSSIER", "INTEGER"},
        {"UNION_TYPE", "INTEGER"},
        {"SOURCE", kText},
        {"COMMENT", kText},
        // extra
        {"UNION_DATE_MAJ", "TIMESTAMP DEFAULT CURRENT_TIMESTAMP"}},
       {"UNION_MARI", "UNION_FEMME", "KLE_DOSSIER"}},
      {"EVENEMENTS_FAM",
       "EV_FAM_CLEF",
       {{"EV_FAM_CLEF", "INTEGER NOT NULL"},
        {"EV_FAM_KLE_FAMILLE", "INTEGER"},
        {"EV_FAM_KLE_DOSSIER", "INTEGER"},
        {"EV_FAM_TYPE", "VARCHAR(15)"},
        {"EV_FAM_DATE_WRITEN", "VARCHAR(100)"},
        {"EV_FAM_ADRESSE", "VARCHAR(255)"},
        {"EV_FAM_CP", "VARCHAR(20)"},
        {"EV_FAM_VILLE", "VARCHAR(90)"},
        {"EV_FAM_DEPT", "VARCHAR(60)"},
        {"EV_FAM_PAYS", "VARCHAR(60)"},
        {"EV_FAM_SOURCE", kText},
        {"EV_FAM_COMMENT", kText},
        {"EV_FAM_REGION", "VARCHAR(60)"},
        {"EV_FAM_SUBD", "VARCHAR(60)"},
        {"EV_FAM_ACTE", "INTEGER"},
        {"EV_FAM_INSEE", "VARCHAR(10)"},
        {"EV_FAM_ORDRE", "INTEGER", true},
        {"EV_FAM_HEURE", "TIMESTAMP", true},
        {"EV_FAM_TITRE_EVENT", "VARCHAR(255)", true},
        {"EV_FAM_LATITUDE", "DOUBLE PRECISION", true},
        {"EV_FAM_LONGITUDE", "DOUBLE PRECISION", true},
        {"EV_FAM_DESCRIPTION", "VARCHAR(255)", true},
        {"EV_FAM_CAUSE", "VARCHAR(120)", true},
        // extra
        {"EV_FAM_DATE_YEAR", "INTEGER"}},
       {"EV_FAM_KLE_FAMILLE", "EV_FAM_KLE_DOSSIER"}},
      {"T_ASSOCIATIONS",
       "ASSOC_CLEF",
       {{"ASSOC_CLEF", "INTEGER NOT NULL"},
        {"ASSOC_KLE_IND", "INTEGER"},
        {"ASSOC_KLE_ASSOCIE", "INTEGER"},
        {"ASSOC_KLE_DOSSIER", "INTEGER"},
        {"ASSOC_NOTES", kText},
        {"ASSOC_SOURCES", kText},
        {"ASSOC_TYPE", "INTEGER"},
        {"ASSOC_EVENEMENT", "INTEGER"},
        {"ASSOC_TABLE", "VARCHAR(1)"},
        // extra
        {"ASSOC_DATE_MAJ", "TIMESTAMP DEFAULT CURRENT_TIMESTAMP"}},
       {"ASSOC_KLE_IND", "ASSOC_KLE_ASSOCIE", "ASSOC_EVENEMENT",
        "ASSOC_KLE_DOSSIER"}},
      {"SOURCES_RECORD",
       "ID",
       {{"ID", "INTEGER NOT NULL"},
        {"SOURCE_PAGE", "VARCHAR(255)"},
        {"EVEN", "VARCHAR(15)"},
        {"EVEN_ROLE", "VARCHAR(30)"},
        {"DATA_ID", "INTEGER"},
        {"DATA_EVEN", "VARCHAR(90)"},
        {"DATA_EVEN_PERIOD", "VARCHAR(60)"},
        {"DATA_EVEN_PLAC", "VARCHAR(120)"},
        {"DATA_AGNC", "VARCHAR(120)"},
        {"QUAY", "INTEGER"},
        {"AUTH", kText},
        {"TITL", kText},
        {"ABR", "VARCHAR(60)"},
        {"PUBL", kText},
        {"TEXTE", kText},
        {"USER_REF", kText},
        {"RIN", "VARCHAR(12)"},
        {"CHANGE_DATE", "TIMESTAMP"},
        {"CHANGE_NOTE", kText},
        {"KLE_DOSSIER", "INTEGER"},
        {"TYPE_TABLE", "VARCHAR(1)"},
        // extra
        {"SR_ORDRE", "INTEGER"}},
       {"DATA_ID", "KLE_DOSSIER"}},
      {"MEDIA_POINTEURS",
       "MP_CLEF",
       {{"MP_CLEF", "INTEGER NOT NULL"},
        {"MP_MEDIA", "INTEGER"},
        {"MP_CLE_INDIVIDU", "INTEGER"},
        {"MP_POINTE_SUR", "INTEGER"},
        {"MP_TABLE", "VARCHAR(1)"},
        {"MP_IDENTITE", "INTEGER"},
        {"MP_KLE_DOSSIER", "INTEGER"},
        {"MP_TYPE_IMAGE", "VARCHAR(1)"},
        // extra
        {"MP_POSITION", "INTEGER"}},
       {"MP_MEDIA", "MP_CLE_INDIVIDU", "MP_KLE_DOSSIER"},
       true},
      {"NOM_ATTACHEMENT",
       nullptr,
       {{"ID_INDI", "INTEGER"},
        {"NOM", "VARCHAR(60)"},
        {"NOM_INDI", "VARCHAR(60)"},
        {"KLE_DOSSIER", "INTEGER"},
        // extra
        {"NA_DATE_MAJ", "TIMESTAMP DEFAULT CURRENT_TIMESTAMP"}},
       {"ID_INDI", "KLE_DOSSIER"},
       true},
  };
}

// Index names are short and unique: table initials would collide, so the
// index number is enough.
std::string indexName(const std::string& table, int number) {
  // The number keeps names apart within a table, the table name between tables, as long as no two
  // share their first 24 characters. The second index of T_UNION becomes IX_T_UNION_2. With the
  // cut, prefix, name and underscore take at most 28 characters, leaving three for digits within
  // 31.
  return "IX_" + table.substr(0, 24) + "_" + std::to_string(number);
}

// Used for both table creation and the key list, so the key procedure never queries a table that
// the chosen layout does not create.
bool present(const Table& table, Layout layout) {
  return layout == Layout::Current || !table.current;
}

std::string keyProcedure(Layout layout) {
  // Every key comes from one generator, as in the genealogy application's
  // databases: a row's key tells whether it was written before or after
  // another, whatever their tables. A key already taken (a row written with
  // an explicit key) is skipped, so the key is new even when the generator
  // lags behind the table.
  std::string body =
      "CREATE PROCEDURE PROC_GET_CLEF_UNIQUE (NOMTABLE VARCHAR(31))\n"
      "RETURNS (CLE_UNIQUE INTEGER)\n"
      "AS\n"
      "DECLARE T VARCHAR(31);\n"
      "BEGIN\n"
      "  T = UPPER(TRIM(NOMTABLE));\n"
      "  CLE_UNIQUE = GEN_ID(" +
      std::string(kKeyGenerator) + ", 1);\n";
  // One branch per keyed table, since a static query cannot take its table name from a parameter.
  // If the generator gives 8 and SOURCES_RECORD already holds ID 8, the loop draws 9 and tests
  // again. A name that matches no branch, or a null one, gets the first value drawn without any
  // check. The names compared are upper case, hence the UPPER and TRIM on the argument.
  for (const KeyedTable& keyed : keyedTables(layout))
    body += "  IF (T = '" + keyed.table +
            "') THEN\n    WHILE (EXISTS(SELECT 1 FROM " + keyed.table +
            " WHERE " + keyed.keyColumn +
            " = :CLE_UNIQUE)) DO\n      CLE_UNIQUE = GEN_ID(" +
            std::string(kKeyGenerator) + ", 1);\n";
  // SUSPEND returns the row to a caller that selects from the procedure, which is how the family
  // event trigger reads its key. Without it that SELECT would find no row.
  body +=
      "  SUSPEND;\n"
      "END";
  return body;
}

}  // namespace

// Pairs each table holding folder data with the column that stores the folder's key. The order is
// the order of deletion: rows that refer to others come first and INDIVIDU last. The schema
// declares no foreign keys, so the database itself would not enforce that order.
std::vector<std::pair<std::string, std::string>> folderTables(Layout layout) {
  std::vector<std::pair<std::string, std::string>> list = {
      {"SOURCES_RECORD", "KLE_DOSSIER"},
      {"T_ASSOCIATIONS", "ASSOC_KLE_DOSSIER"},
      {"EVENEMENTS_FAM", "EV_FAM_KLE_DOSSIER"},
      {"T_UNION", "KLE_DOSSIER"},
      {"EVENEMENTS_IND", "EV_IND_KLE_DOSSIER"},
      {"ADRESSES_IND", "ADR_KLE_DOSSIER"},
      {"MULTIMEDIA", "MULTI_DOSSIER"},
      {"INDIVIDU", "KLE_DOSSIER"}};
  // Both tables exist only in the current layout, and naming them in the older one would make the
  // emptying procedures fail to compile. Each insert goes to the front, so MEDIA_POINTEURS ends up
  // first, then NOM_ATTACHEMENT, then SOURCES_RECORD.
  if (layout == Layout::Current) {
    list.insert(list.begin(), {"NOM_ATTACHEMENT", "KLE_DOSSIER"});
    list.insert(list.begin(), {"MEDIA_POINTEURS", "MP_KLE_DOSSIER"});
  }
  return list;
}

// Yields ten tables for the current layout and nine for the older one, which lacks
// MEDIA_POINTEURS. T_TAGS can't appear, as it is created outside tables() and keyed by surname.
std::vector<KeyedTable> keyedTables(Layout layout) {
  std::vector<KeyedTable> list;
  for (const Table& table : tables()) {
    if (!table.keyColumn || !present(table, layout)) continue;
    // Copied into a std::string so that the comparison below tests the characters; comparing the
    // two const char pointers would test addresses.
    std::string name = table.name;
    if (name == "DOSSIER") continue;  // keyed by GEN_DOSSIER directly
    list.push_back({name, table.keyColumn, kKeyGenerator});
  }
  return list;
}

// Each entry is one complete statement. Procedure and trigger bodies contain semicolons, so a
// caller must run entries whole and not split them at that character.
std::vector<std::string> schemaStatements(const Options& options) {
  const Layout layout = options.layout;
  std::vector<std::string> out;
  for (const Table& table : tables()) {
    if (!present(table, layout)) continue;
    std::string sql = std::string("CREATE TABLE ") + table.name + " (";
    bool first = true;
    for (const Column& column : table.columns) {
      // Skipping happens before the separator is chosen, so a left-out column leaves no stray
      // comma. In the older layout INDIVIDU loses NCHI, NMR and CLE_FIXE this way.
      if (column.optional && layout == Layout::Older) continue;
      sql += (first ? "\n  " : ",\n  ") + std::string(column.name) + " " +
             column.type;
      first = false;
    }
    if (table.keyColumn)
      sql += std::string(",\n  CONSTRAINT PK_") + table.name +
             " PRIMARY KEY (" + table.keyColumn + ")";
    sql += ")";
    out.push_back(sql);
    // Restarts for each table and is raised before use, so INDIVIDU gets IX_INDIVIDU_1 to
    // IX_INDIVIDU_5. Inserting an entry in the middle of a table's index list renames those after
    // it.
    int number = 0;
    for (const char* index : table.indexes)
      out.push_back("CREATE INDEX " + indexName(table.name, ++number) + " ON " +
                    table.name + " (" + index + ")");
  }
  // Kept out of the table list so that a database can be made with or without it. Its name is
  // spelled out rather than numbered, so it can't clash with one from indexName.
  if (options.mappingIndex)
    out.push_back(
        "CREATE INDEX IX_TQ_CONSANG_ID_INDI ON TQ_CONSANG (ID, INDI)");

  out.push_back("CREATE SEQUENCE GEN_DOSSIER");
  out.push_back("CREATE SEQUENCE " + std::string(kKeyGenerator));
  // Must follow the tables and the key generator, because Firebird resolves the names in a
  // procedure body when the procedure is created.
  out.push_back(keyProcedure(layout));

  std::string emptyFolder =
      "CREATE PROCEDURE PROC_VIDE_DOSSIER (DOSSIER INTEGER)\nAS\nBEGIN\n";
  // The colon marks the parameter, as opposed to a column. Only rows carrying this folder's key
  // go; the DOSSIER row itself stays, and a null argument matches nothing.
  for (const auto& [table, column] : folderTables(layout))
    emptyFolder +=
        "  DELETE FROM " + table + " WHERE " + column + " = :DOSSIER;\n";
  emptyFolder += "END";
  out.push_back(emptyFolder);

  std::string emptyBase =
      "CREATE PROCEDURE PROC_VIDE_BASE (N INTEGER)\nAS\nBEGIN\n";
  for (const auto& entry : folderTables(layout))
    emptyBase += "  DELETE FROM " + entry.first + ";\n";
  // These tables have no place in the folder list, so they are cleared by name here.
  // T_VERSION_BASE is not touched, and the generators keep their values, so later keys continue
  // from where they were.
  emptyBase +=
      "  DELETE FROM TQ_CONSANG;\n"
      "  DELETE FROM T_IMPORT_GEDCOM;\n"
      "  DELETE FROM DOSSIER;\n";
  // Both conditions are needed: asking for the tag procedure with the older layout creates neither
  // T_TAGS nor PROC_MAJ_TAGS, and the emptying procedure then must not mention T_TAGS.
  const bool tags = options.withTagProcedure && layout == Layout::Current;
  if (tags) emptyBase += "  DELETE FROM T_TAGS;\n";
  emptyBase += "END";

  if (tags) {
    // TAG_NOM is the primary key, so the refill below groups by surname to give one row each and
    // drops null surnames, which the NOT NULL would reject.
    out.push_back(
        "CREATE TABLE T_TAGS (\n"
        "  TAG_NOM VARCHAR(60) NOT NULL,\n"
        "  TAG_NOMBRE INTEGER,\n"
        "  TAG_DATE TIMESTAMP,\n"
        "  CONSTRAINT PK_T_TAGS PRIMARY KEY (TAG_NOM))");
    // The surnames of all folders with how many individuals bear them.
    out.push_back(
        "CREATE PROCEDURE PROC_MAJ_TAGS\nAS\nBEGIN\n"
        "  DELETE FROM T_TAGS;\n"
        "  INSERT INTO T_TAGS (TAG_NOM, TAG_NOMBRE, TAG_DATE)\n"
        "    SELECT NOM, COUNT(*), CURRENT_TIMESTAMP FROM INDIVIDU\n"
        "    WHERE NOM IS NOT NULL GROUP BY NOM;\n"
        "END");
  }
  // Added only now because its body may delete from T_TAGS, which has to exist by then.
  out.push_back(emptyBase);

  // Every family event has its family source row from the start; the import
  // fills it in instead of inserting one.
  out.push_back(
      "CREATE TRIGGER TR_EVENEMENTS_FAM_SOURCE FOR EVENEMENTS_FAM\n"
      "AFTER INSERT POSITION 0\nAS\nBEGIN\n"
      "  INSERT INTO SOURCES_RECORD (ID, DATA_ID, KLE_DOSSIER, TYPE_TABLE, "
      "CHANGE_DATE)\n"
      "  VALUES ((SELECT CLE_UNIQUE FROM PROC_GET_CLEF_UNIQUE("
      "'SOURCES_RECORD')),\n"
      "          NEW.EV_FAM_CLEF, NEW.EV_FAM_KLE_DOSSIER, 'F', "
      "CURRENT_TIMESTAMP);\n"
      "END");
  // The trigger comes last as it needs SOURCES_RECORD and the key procedure. It draws from the
  // same generator as the event: an event given key 41 by the procedure gets a source row with ID
  // 42 or higher, DATA_ID 41 and TYPE_TABLE 'F'. The folder key is copied too, which lets
  // PROC_VIDE_DOSSIER find the row; deleting an event alone does not remove it.
  return out;
}

}  // namespace testdb
