/*
 * Builds real databases in temporary directories and then asks them what they hold, through the
 * system tables, row counts and text dumps. Tests on the TestDb fixture call open() first, since
 * its connection is not attached before that; the others create what they need themselves. Small
 * query helpers reduce a result to a set of names, a number or a text. For generated and GEDCOM
 * folders the counts in the database are held against the statistics the builder returned, so a
 * wrong row and a wrong statistic both show up.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "TestDatabase.h"
#include "database/Connection.h"
#include "database/Error.h"
#include "database/Query.h"
#include "support/TestSupport.h"
#include "support/Trees.h"

namespace {

using testsupport::TempDir;

// The rdb$ names are padded with blanks, and a lookup such as tables.count("DOSSIER") would miss
// them.
std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Takes the first field of each row. Being a set, the result drops duplicates and is sorted, and
// dump() depends on that order.
std::set<std::string> column(database::Connection& c, const std::string& sql) {
  std::set<std::string> out;
  database::Query q(c);
  q.setText(sql);
  for (q.open(); !q.eof(); q.next()) out.insert(trimmed(q.field(0).asText()));
  q.close();
  return out;
}

// The name must be in upper case, as the system tables store it. An unknown table gives an empty
// set, not an error.
std::set<std::string> columnsOf(database::Connection& c,
                                const std::string& table) {
  return column(c,
                "select rdb$field_name from rdb$relation_fields where "
                "rdb$relation_name='" +
                    table + "'");
}

// Reads the first row without testing for the end, so the query has to return one, as aggregates
// and selects from rdb$database do.
int singleInt(database::Connection& c, const std::string& sql) {
  database::Query q(c);
  q.setText(sql);
  q.open();
  int v = q.field(0).asInteger();
  q.close();
  return v;
}

// Like singleInt, needs a query that returns a row. "<null>" keeps a null apart from an empty text
// in a comparison.
std::string singleText(database::Connection& c, const std::string& sql) {
  database::Query q(c);
  q.setText(sql);
  q.open();
  std::string v = q.field(0).isNull() ? "<null>" : q.field(0).asText();
  q.close();
  return v;
}

// Each call uses up a key, so asking is not free of effect: two calls give two keys.
int newKey(database::Connection& c, const std::string& table) {
  return singleInt(
      c, "select CLE_UNIQUE from PROC_GET_CLEF_UNIQUE('" + table + "')");
}

// The whole content of a database as text, rows in key order, leaving out
// the columns that hold the time of writing.
std::string dump(database::Connection& c) {
  // Left in, these would make the dumps of two equal databases differ.
  const std::set<std::string> clock = {
      "DS_DATE_CREATION", "VER_DATE",          "IG_DATE",
      "DATE_CREATION",    "ADR_DATE_CREATION", "EV_IND_DATE_MAJ",
      "UNION_DATE_MAJ",   "ASSOC_DATE_MAJ",    "NA_DATE_MAJ",
      "CHANGE_DATE",      "TAG_DATE"};
  std::string out;
  // Tables come in name order, whatever order the engine lists them in, so two dumps line up.
  for (const std::string& table :
       column(c,
              "select rdb$relation_name from rdb$relations where "
              "coalesce(rdb$system_flag,0)=0")) {
    database::Query q(c);
    // Sorts by the first two columns, so a table needs at least two of them. Without an order the
    // engine could return equal content in different sequences.
    q.setText("select * from " + table + " order by 1, 2");
    out += "## " + table + "\n";
    for (q.open(); !q.eof(); q.next()) {
      for (int i = 0; i < q.fieldCount(); ++i) {
        if (clock.count(q.fieldName(i))) continue;
        database::Field f = q.field(i);
        // Null and empty text stay distinct: a row holding 5, null and '' becomes "5|~||".
        out += f.isNull() ? "~" : f.asText();
        out += '|';
      }
      out += '\n';
    }
    q.close();
  }
  return out;
}

// Gives each test a database file of its own. Members are destroyed in reverse order, so the
// connection goes before the directory object.
class TestDb : public ::testing::Test {
 protected:
  // Can be called once per test: the path is fixed, and createDatabase throws when the file
  // exists. The connection is attached afterwards.
  void open(const testdb::Options& options = {}) {
    path_ = dir_.file("t.fdb");
    connection_.setDatabaseName(path_);
    testdb::createDatabase(connection_, options);
  }
  TempDir dir_;
  std::string path_;
  database::Connection connection_;
};

TEST_F(TestDb, CurrentLayoutOffersEveryObject) {
  open();
  auto& c = connection_;
  std::set<std::string> tables =
      column(c,
             "select rdb$relation_name from rdb$relations where "
             "coalesce(rdb$system_flag,0)=0");
  for (const char* t :
       {"DOSSIER", "T_VERSION_BASE", "TQ_CONSANG", "T_IMPORT_GEDCOM",
        "INDIVIDU", "MULTIMEDIA", "ADRESSES_IND", "EVENEMENTS_IND", "T_UNION",
        "EVENEMENTS_FAM", "T_ASSOCIATIONS", "SOURCES_RECORD", "MEDIA_POINTEURS",
        "NOM_ATTACHEMENT"})
    EXPECT_TRUE(tables.count(t)) << t;
  for (const char* col : {"NCHI", "NMR", "CLE_FIXE", "ID_IMPORT_GEDCOM"})
    EXPECT_TRUE(columnsOf(c, "INDIVIDU").count(col)) << col;
  EXPECT_TRUE(columnsOf(c, "EVENEMENTS_FAM").count("EV_FAM_CAUSE"));
  EXPECT_TRUE(columnsOf(c, "ADRESSES_IND").count("ADR_LONGITUDE"));
  std::set<std::string> procedures =
      column(c, "select rdb$procedure_name from rdb$procedures");
  for (const char* p : {"PROC_GET_CLEF_UNIQUE", "PROC_VIDE_DOSSIER",
                        "PROC_VIDE_BASE", "PROC_MAJ_TAGS"})
    EXPECT_TRUE(procedures.count(p)) << p;
  // Exactly one, so the mapping index is there and no key constraint has added another;
  // WithoutMappingIndexOrTagProcedure expects none.
  EXPECT_EQ(column(c,
                   "select rdb$index_name from rdb$indices where "
                   "rdb$relation_name='TQ_CONSANG'")
                .size(),
            1u);
  // The default of Options::version.
  EXPECT_EQ(singleText(c, "select VER_VERSION from T_VERSION_BASE"), "5.060");
  EXPECT_GT(singleInt(c, "select OCTETS_FICHIER from T_VERSION_BASE"), 0);
  EXPECT_EQ(testdb::countRows(c, "DOSSIER"), 0);
  // The generator GEN_DOSSIER exists and moves.
  int a = singleInt(c, "select gen_id(GEN_DOSSIER,1) from rdb$database");
  EXPECT_EQ(singleInt(c, "select gen_id(GEN_DOSSIER,1) from rdb$database"),
            a + 1);
  // A long title fits an origin row; accented text round-trips.
  testdb::runScript(
      c,
      "insert into EVENEMENTS_IND (EV_IND_CLEF, EV_IND_TITRE_EVENT)"
      " values (1, 'Une c\xe9r\xe9monie de plus de vingt-cinq')");
  // Compared byte for byte in ISO8859_1. The \xe9 escapes end where they should because r and m
  // are not hexadecimal digits.
  EXPECT_EQ(singleText(c, "select EV_IND_TITRE_EVENT from EVENEMENTS_IND"),
            "Une c\xe9r\xe9monie de plus de vingt-cinq");
}

TEST_F(TestDb, OlderLayoutLacksTheOptionalObjects) {
  open(testdb::olderOptions("4.052"));
  auto& c = connection_;
  std::set<std::string> tables =
      column(c,
             "select rdb$relation_name from rdb$relations where "
             "coalesce(rdb$system_flag,0)=0");
  EXPECT_FALSE(tables.count("MEDIA_POINTEURS"));
  EXPECT_FALSE(tables.count("NOM_ATTACHEMENT"));
  EXPECT_TRUE(tables.count("SOURCES_RECORD"));
  // Columns that the current layout has and this one must lack, by table.
  const std::pair<const char*, std::set<std::string>> absent[] = {
      {"INDIVIDU", {"NCHI", "NMR", "CLE_FIXE"}},
      {"ADRESSES_IND",
       {"ADR_PHOTO", "ADR_WEB", "ADR_MEMO", "ADR_SUBD", "ADR_LATITUDE",
        "ADR_LONGITUDE"}},
      {"EVENEMENTS_IND",
       {"EV_IND_ORDRE", "EV_IND_HEURE", "EV_IND_TITRE_EVENT", "EV_IND_LATITUDE",
        "EV_IND_LONGITUDE"}},
      {"EVENEMENTS_FAM",
       {"EV_FAM_ORDRE", "EV_FAM_HEURE", "EV_FAM_TITRE_EVENT", "EV_FAM_LATITUDE",
        "EV_FAM_LONGITUDE", "EV_FAM_DESCRIPTION", "EV_FAM_CAUSE"}}};
  for (const auto& [table, columns] : absent) {
    std::set<std::string> present = columnsOf(c, table);
    // columnsOf returns nothing for a table that does not exist, and the checks below would then
    // pass without testing anything.
    EXPECT_FALSE(present.empty()) << table;
    for (const std::string& col : columns)
      EXPECT_FALSE(present.count(col)) << col;
  }
  std::set<std::string> procedures =
      column(c, "select rdb$procedure_name from rdb$procedures");
  EXPECT_FALSE(procedures.count("PROC_MAJ_TAGS"));
  EXPECT_TRUE(procedures.count("PROC_VIDE_BASE"));
  EXPECT_EQ(singleText(c, "select VER_VERSION from T_VERSION_BASE"), "4.052");
  // The older layout still has the family source trigger, and generates.
  int folder = testdb::addFolder(c, "Ancien");
  testdb::GenerateOptions g;
  // Enough people for couples, so that the family event checks below have rows to look at.
  g.individuals = 60;
  testdb::GenerateStats stats = testdb::generateFolder(c, folder, g);
  // This layout has no MEDIA_POINTEURS table, so no link can be written or counted.
  EXPECT_EQ(stats.mediaLinks, 0);
  EXPECT_GT(stats.familyEvents, 0);
  // The trigger adds one 'F' row for each family event, so the two numbers must agree.
  EXPECT_EQ(testdb::countRows(c, "SOURCES_RECORD", "TYPE_TABLE='F'"),
            stats.familyEvents);
}

TEST_F(TestDb, WithoutMappingIndexOrTagProcedure) {
  testdb::Options o;
  o.mappingIndex = false;
  o.withTagProcedure = false;
  // A value that neither layout uses by default, which shows that the text is passed through.
  o.version = "2.9";
  open(o);
  EXPECT_TRUE(column(connection_,
                     "select rdb$index_name from rdb$indices where "
                     "rdb$relation_name='TQ_CONSANG'")
                  .empty());
  EXPECT_FALSE(
      column(connection_, "select rdb$procedure_name from rdb$procedures")
          .count("PROC_MAJ_TAGS"));
  EXPECT_EQ(singleText(connection_, "select VER_VERSION from T_VERSION_BASE"),
            "2.9");
}

TEST_F(TestDb, FamilyEventTriggerAddsItsSourceRow) {
  open();
  // Source row 50 is in place before the trigger fires, while runScript moves the generators only
  // at its end. The trigger must still come up with a key that differs from 50.
  testdb::runScript(connection_,
                    "insert into DOSSIER (CLE_DOSSIER, NOM_DOSSIER) values (4, "
                    "'A');"
                    "insert into SOURCES_RECORD (ID, TYPE_TABLE) values (50, "
                    "'I');"
                    "insert into EVENEMENTS_FAM (EV_FAM_CLEF, "
                    "EV_FAM_KLE_FAMILLE, EV_FAM_KLE_DOSSIER, EV_FAM_TYPE) "
                    "values (7, 3, 4, 'MARR')");
  database::Query q(connection_);
  // 7 is the key of the family event, which its source row carries in DATA_ID.
  q.setText(
      "select ID, KLE_DOSSIER, TYPE_TABLE from SOURCES_RECORD where "
      "DATA_ID=7");
  q.open();
  // Stops the test here, since the checks below read fields of this row.
  ASSERT_FALSE(q.eof());
  EXPECT_NE(q.field(0).asInteger(), 50);
  // Taken over from the event's EV_FAM_KLE_DOSSIER.
  EXPECT_EQ(q.field(1).asInteger(), 4);
  EXPECT_EQ(q.field(2).asText(), "F");
  // A second row would mean the trigger had written twice.
  q.next();
  EXPECT_TRUE(q.eof());
  q.close();
}

TEST_F(TestDb, KeyProcedureGivesNewKeysAfterExplicitKeys) {
  open();
  auto& c = connection_;
  // The keys leave gaps, 1 and then 250, so a generator set from the number of rows instead of the
  // greatest key would fail. 'B;C' also carries a separator through the script splitter.
  testdb::runScript(
      c,
      "insert into DOSSIER (CLE_DOSSIER, NOM_DOSSIER) values (9, 'Neuf');"
      "insert into INDIVIDU (CLE_FICHE, KLE_DOSSIER, NOM) values (1, 9, 'A');"
      "insert into INDIVIDU (CLE_FICHE, KLE_DOSSIER, NOM) values (250, 9, "
      "'B;C');"
      "insert into MULTIMEDIA (MULTI_CLEF) values (40);"
      "insert into SOURCES_RECORD (ID) values (12);"
      "insert into MEDIA_POINTEURS (MP_CLEF) values (3);"
      "insert into T_IMPORT_GEDCOM (IG_ID) values (8)");
  // The highest key in use per table. T_UNION is empty, so its first key only has to be above 0.
  const std::pair<const char*, int> used[] = {
      {"INDIVIDU", 250},      {"MULTIMEDIA", 40},     {"SOURCES_RECORD", 12},
      {"MEDIA_POINTEURS", 3}, {"T_IMPORT_GEDCOM", 8}, {"T_UNION", 0}};
  for (const auto& [table, highest] : used) {
    // a is drawn before b, as each declarator is complete before the next; two draws must never
    // give the same key.
    int a = newKey(c, table), b = newKey(c, table);
    EXPECT_GT(a, highest) << table;
    EXPECT_NE(a, b) << table;
  }
  // Folder keys come from this generator, so it is asked directly.
  EXPECT_GT(singleInt(c, "select gen_id(GEN_DOSSIER,1) from rdb$database"), 9);
  // A row written outside runScript, past the generator, is skipped as well.
  int next = newKey(c, "INDIVIDU") + 1;
  testdb::runScript(c, "insert into INDIVIDU (CLE_FICHE) values (" +
                           std::to_string(next) + ")");
  EXPECT_GT(newKey(c, "INDIVIDU"), next);
  // An explicit key is returned as given and moves GEN_DOSSIER, so the next folder without a key
  // lands above 30.
  EXPECT_EQ(testdb::addFolder(c, "Explicite", 30), 30);
  EXPECT_GT(testdb::addFolder(c, "Suivant"), 30);
}

TEST_F(TestDb, ScriptErrorLeavesNothingAndNamesTheStatement) {
  open();
  try {
    // The first insert succeeds and is still uncommitted when the second one fails, so the
    // rollback has something to undo.
    testdb::runScript(connection_,
                      "insert into DOSSIER (CLE_DOSSIER) values (1);"
                      "insert into NO_SUCH_TABLE values (1)");
    // Reached only if nothing was thrown.
    FAIL() << "no error";
  } catch (const database::StatementError& e) {
    EXPECT_NE(std::string(e.what()).find("NO_SUCH_TABLE"), std::string::npos);
  }
  // Also shows that the connection can still be used after the rollback. The table itself exists
  // because createDatabase had committed the schema.
  EXPECT_EQ(testdb::countRows(connection_, "DOSSIER"), 0);
}

TEST(SplitScript, KeepsSeparatorsInsideQuotesAndComments) {
  // Covers a doubled quote inside a literal, both comment styles, a quoted identifier, a blank
  // statement between two separators, and SET TERM in both letter cases. The second SET TERM ends
  // with ^, the separator in force until then.
  auto s = testdb::splitScript(
      "insert into T values ('a;b', 'it''s;');\n"
      "-- a comment; with a separator\n"
      "select \"X;Y\" from T /* ; */ ;  ;\n"
      "SET TERM ^ ;\n"
      "create procedure P as begin x = 1; end^\n"
      "set term ; ^\n"
      "commit");
  // The blank statement and the two SET TERM lines are not returned. The assertion also guards the
  // indexing below.
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0], "insert into T values ('a;b', 'it''s;')");
  // The comments before and after the statement are gone, while the ';' in the quoted name stays.
  EXPECT_EQ(s[1], "select \"X;Y\" from T");
  // Keeps its inner ';' because ^ separated statements at that point.
  EXPECT_EQ(s[2], "create procedure P as begin x = 1; end");
  // The last statement needs no separator after it.
  EXPECT_EQ(s[3], "commit");
}

TEST_F(TestDb, EmptyingProceduresAndTagRefresh) {
  open();
  auto& c = connection_;
  testdb::GenerateOptions g;
  g.individuals = 120;
  int keep = testdb::addFolder(c, "Garder");
  int empty = testdb::addFolder(c, "Vider");
  testdb::generateFolder(c, keep, g);
  // Another seed, so the two folders do not hold the same people.
  g.seed = 2;
  testdb::generateFolder(c, empty, g);
  // A row that belongs to no folder; it has to survive the emptying of one.
  testdb::runScript(c, "insert into TQ_CONSANG values (1, 2, 3)");
  std::string before = dump(c);

  testdb::runScript(
      c, "execute procedure PROC_VIDE_DOSSIER(" + std::to_string(empty) + ")");
  // The folder column has a different name from table to table, hence the pairs.
  const std::pair<const char*, const char*> tables[] = {
      {"INDIVIDU", "KLE_DOSSIER"},
      {"MULTIMEDIA", "MULTI_DOSSIER"},
      {"ADRESSES_IND", "ADR_KLE_DOSSIER"},
      {"EVENEMENTS_IND", "EV_IND_KLE_DOSSIER"},
      {"T_UNION", "KLE_DOSSIER"},
      {"EVENEMENTS_FAM", "EV_FAM_KLE_DOSSIER"},
      {"T_ASSOCIATIONS", "ASSOC_KLE_DOSSIER"},
      {"SOURCES_RECORD", "KLE_DOSSIER"},
      {"MEDIA_POINTEURS", "MP_KLE_DOSSIER"},
      {"NOM_ATTACHEMENT", "KLE_DOSSIER"}};
  // Each table is checked twice: empty for one folder, and still filled for the other. The second
  // check catches a procedure that ignores its argument, and proves that the generator had put
  // rows there at all.
  for (const auto& [table, folderColumn] : tables) {
    std::string in = std::string(folderColumn) + "=";
    EXPECT_EQ(testdb::countRows(c, table, in + std::to_string(empty)), 0)
        << table;
    EXPECT_GT(testdb::countRows(c, table, in + std::to_string(keep)), 0)
        << table;
  }
  // The procedure empties the folder but leaves its DOSSIER row.
  EXPECT_EQ(testdb::countRows(c, "DOSSIER"), 2);
  EXPECT_EQ(testdb::countRows(c, "TQ_CONSANG"), 1);

  testdb::runScript(c, "execute procedure PROC_MAJ_TAGS");
  // Only the 120 people of the kept folder are counted; with the emptied one still present it
  // would be 240.
  EXPECT_EQ(singleInt(c, "select sum(TAG_NOMBRE) from T_TAGS"), 120);

  // Now everything goes, folder rows included, except the version row checked at the end.
  testdb::runScript(c, "execute procedure PROC_VIDE_BASE(0)");
  for (const auto& [table, folderColumn] : tables)
    EXPECT_EQ(testdb::countRows(c, table), 0) << table;
  EXPECT_EQ(testdb::countRows(c, "DOSSIER"), 0);
  EXPECT_EQ(testdb::countRows(c, "T_VERSION_BASE"), 1);
  EXPECT_FALSE(before.empty());
}

TEST(Generator, IsDeterministicAndCountsWhatItWrites) {
  TempDir dir;
  std::string dumps[2];
  testdb::GenerateStats stats[2];
  // Two separate databases rather than two folders in one, because keys come from the generators
  // and are equal only if both start fresh.
  for (int k = 0; k < 2; ++k) {
    database::Connection c;
    c.setDatabaseName(dir.file("g" + std::to_string(k) + ".fdb"));
    testdb::createDatabase(c);
    testdb::GenerateOptions g;
    g.individuals = 400;
    g.individualsPerMedia = 5;
    g.mediaBytes = 70000;  // more than one blob segment
    // The folder is added first, since its key is an argument of the call.
    stats[k] = testdb::generateFolder(c, testdb::addFolder(c, "G"), g);
    dumps[k] = dump(c);
    const testdb::GenerateStats& s = stats[k];
    EXPECT_EQ(testdb::countRows(c, "INDIVIDU"), s.individuals);
    EXPECT_EQ(s.individuals, 400);
    EXPECT_EQ(testdb::countRows(c, "EVENEMENTS_IND"), s.individualEvents);
    // More than two events per person on average, over 800 here.
    EXPECT_GT(s.individualEvents, 2 * s.individuals);
    EXPECT_EQ(testdb::countRows(c, "T_UNION"), s.unions);
    // Family events get their source rows from the trigger, so those are compared with the number
    // of events.
    EXPECT_EQ(testdb::countRows(c, "EVENEMENTS_FAM"), s.familyEvents);
    EXPECT_EQ(testdb::countRows(c, "SOURCES_RECORD", "TYPE_TABLE='F'"),
              s.familyEvents);
    EXPECT_EQ(testdb::countRows(c, "SOURCES_RECORD", "TYPE_TABLE='I'"),
              s.individualSources);
    EXPECT_EQ(testdb::countRows(c, "T_ASSOCIATIONS"), s.associations);
    EXPECT_GT(testdb::countRows(c, "T_ASSOCIATIONS", "ASSOC_TABLE='U'"), 0);
    EXPECT_GT(testdb::countRows(c, "T_ASSOCIATIONS", "ASSOC_TABLE='I'"), 0);
    // 400 individuals at one per 5 make 80 rows.
    EXPECT_EQ(testdb::countRows(c, "MULTIMEDIA"), 80);
    // Every 11th blob is null and every 7th empty, so 80 rows contain both kinds as well as
    // full-size ones.
    EXPECT_GT(testdb::countRows(c, "MULTIMEDIA", "MULTI_MEDIA is null"), 0);
    EXPECT_GT(testdb::countRows(c, "MULTIMEDIA", "octet_length(MULTI_MEDIA)=0"),
              0);
    EXPECT_GT(
        testdb::countRows(c, "MULTIMEDIA", "octet_length(MULTI_MEDIA)=70000"),
        0);
    // Each form of link must occur at least once; the total is compared below.
    for (const char* variant :
         {"MP_TYPE_IMAGE='I'", "MP_TYPE_IMAGE is null",
          "MP_TYPE_IMAGE='A' and MP_TABLE='I'",
          "MP_TYPE_IMAGE='A' and MP_TABLE='F'", "MP_TYPE_IMAGE='F'"})
      EXPECT_GT(testdb::countRows(c, "MEDIA_POINTEURS", variant), 0) << variant;
    EXPECT_EQ(testdb::countRows(c, "MEDIA_POINTEURS"), s.mediaLinks);
    EXPECT_EQ(testdb::countRows(c, "ADRESSES_IND"), s.addresses);
    EXPECT_EQ(testdb::countRows(c, "NOM_ATTACHEMENT"), s.nameAttachments);
    // Every reference points inside the folder.
    EXPECT_EQ(
        testdb::countRows(c, "INDIVIDU i",
                          "CLE_PERE is not null and not exists (select 1 "
                          "from INDIVIDU p where p.CLE_FICHE=i.CLE_PERE)"),
        0);
    EXPECT_EQ(
        testdb::countRows(c, "EVENEMENTS_IND",
                          "EV_IND_TYPE in ('TITR','INHU','BENE','DIPL')") > 0,
        true);
    // Keys handed out afterwards are new.
    EXPECT_GT(newKey(c, "INDIVIDU"),
              singleInt(c, "select max(CLE_FICHE) from INDIVIDU"));
    // The trigger writes into this table too, so its keys have to be behind the generator as well.
    EXPECT_GT(newKey(c, "SOURCES_RECORD"),
              singleInt(c, "select max(ID) from SOURCES_RECORD"));
  }
  // Compares the whole content, keys included, and not only the counts.
  EXPECT_EQ(dumps[0], dumps[1]);
  EXPECT_EQ(stats[0].rows(), stats[1].rows());
}

TEST_F(TestDb, TinyFoldersGenerate) {
  open();
  // Sizes at which there is nobody, or hardly anyone, to pair or to use as parents.
  for (int size : {0, 1, 2, 3}) {
    testdb::GenerateOptions g;
    g.individuals = size;
    g.seed = static_cast<std::uint32_t>(size);
    int folder = testdb::addFolder(connection_, "T" + std::to_string(size));
    testdb::GenerateStats s = testdb::generateFolder(connection_, folder, g);
    EXPECT_EQ(s.individuals, size);
    // The four folders share one database, so the count is limited to this folder.
    EXPECT_EQ(testdb::countRows(connection_, "INDIVIDU",
                                "KLE_DOSSIER=" + std::to_string(folder)),
              size);
  }
}

// What a tree holds, to check its load against.
struct TreeCase {
  testsupport::Tree tree;
  int individuals, unions;
  std::string someone;  // NOM of a known individual
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TreeCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const TreeCase& k, std::ostream* os) { *os << k.tree.name; }

// Our trees, and the shared ones where present.
std::vector<TreeCase> treeCases() {
  struct Holds {
    int individuals, unions;
    const char* someone;
  };
  // What each tree is known to hold, by tree name. The numbers are fixed, so changing a tree file
  // means changing its entry.
  const std::map<std::string, Holds> holds = {
      {"martin", {33, 13, "Martin"}},
      {"riviere", {22, 7, "Chanut"}},
      {"shared_sample", {42, 15, "Smith"}},
      {"shared_royal", {93, 47, "Windsor"}}};
  std::vector<TreeCase> cases;
  for (const testsupport::Tree& tree : testsupport::allTrees()) {
    // at() throws for a tree without an entry, so a tree added to allTrees() needs one here. An
    // entry whose tree is absent is simply not used.
    const Holds& h = holds.at(tree.name);
    cases.push_back({tree, h.individuals, h.unions, h.someone});
  }
  return cases;
}

class GedcomTree : public ::testing::TestWithParam<TreeCase> {};

TEST_P(GedcomTree, LoadsEveryPersonWithTheirEventsAndParents) {
  const TreeCase& k = GetParam();
  TempDir dir;
  database::Connection c;
  c.setDatabaseName(dir.file("g.fdb"));
  testdb::createDatabase(c);
  // Gives the loaded folder a key that is not the first one, so a loader that ignored its folder
  // argument would be noticed.
  testdb::addFolder(c, "Autre");
  int folder = testdb::addFolder(c, k.tree.name);
  testdb::GedcomStats s = testdb::loadGedcom(c, folder, k.tree.file);
  EXPECT_EQ(s.individuals, k.individuals);
  EXPECT_EQ(s.unions, k.unions);
  // Restricts the counts to the loaded folder.
  const std::string in = "KLE_DOSSIER=" + std::to_string(folder);
  EXPECT_EQ(testdb::countRows(c, "INDIVIDU", in), k.individuals);
  EXPECT_GT(testdb::countRows(c, "INDIVIDU", "NOM='" + k.someone + "'"), 0);
  EXPECT_GT(testdb::countRows(c, "INDIVIDU", in + " and CLE_PERE is not null"),
            0);
  // Counts mothers who are missing from the table or are not recorded with SEXE 2; there may be
  // none.
  EXPECT_EQ(testdb::countRows(c, "INDIVIDU i",
                              "CLE_MERE is not null and not exists (select 1 "
                              "from INDIVIDU p where p.CLE_FICHE=i.CLE_MERE "
                              "and p.SEXE=2)"),
            0);
  EXPECT_EQ(testdb::countRows(c, "EVENEMENTS_IND",
                              "EV_IND_KLE_DOSSIER=" + std::to_string(folder)),
            s.individualEvents);
  // More than one event per person on average.
  EXPECT_GT(s.individualEvents, k.individuals);
  EXPECT_GT(s.familyEvents, 0);
  // Compared with the events and not with the citations: the trigger adds a row whether or not the
  // event cites a source.
  EXPECT_EQ(testdb::countRows(c, "SOURCES_RECORD", "TYPE_TABLE='F'"),
            s.familyEvents);
  EXPECT_EQ(testdb::countRows(c, "SOURCES_RECORD", "TYPE_TABLE='I'"),
            s.individualSources);
  EXPECT_GT(testdb::countRows(c, "EVENEMENTS_IND",
                              "EV_IND_TYPE='BIRT' and "
                              "EV_IND_DATE_WRITEN is not null"),
            0);
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique,
// so tree names have to follow that.
INSTANTIATE_TEST_SUITE_P(Gedcom, GedcomTree, ::testing::ValuesIn(treeCases()),
                         [](const auto& info) { return info.param.tree.name; });

TEST(Gedcom, ReadsEveryKindOfRecord) {
  TempDir dir;
  std::string ged = dir.file("t.ged");
  {
    // The enclosing block closes the stream, so the text is on disk before loadGedcom opens the
    // file.
    std::ofstream out(ged, std::ios::binary);
    // Accented letters are written as UTF-8 bytes, as the CHAR line declares: \xc3\xa9 is one
    // letter, and \xe2\x82\xac is the euro sign, which ISO8859_1 lacks.
    out << "0 HEAD\n1 CHAR UTF-8\n"
           "0 @S1@ SOUR\n1 TITL Registre de Bar\n1 AUTH Le cur\xc3\xa9\n"
           "0 @O1@ OBJE\n1 FILE photo.jpg\n2 TITL Portrait\n"
           "0 @I1@ INDI\n1 NAME Jean /Dupr\xc3\xa9/\n2 NICK Jeannot\n"
           "1 NAME Jehan /Duprez/\n1 SEX M\n"
           "1 BIRT\n2 DATE 1 JAN 1800\n2 PLAC Bar, Meuse, France\n"
           "2 SOUR @S1@\n3 PAGE f. 12\n3 QUAY 2\n3 OBJE @O1@\n"
           "2 OBJE @O1@\n2 ASSO @I2@\n3 RELA Parrain\n"
           "1 TITL Seigneur \xe2\x82\xac\n1 OBJE @O1@\n"
           "1 RESI\n2 ADDR 3 rue Haute\n3 CITY Bar\n"
           "0 @I2@ INDI\n1 NAME Marie /Noel/\n1 SEX F\n1 DEAT Y\n"
           "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n"
           "1 MARR\n2 DATE 1820\n2 SOUR @S1@\n3 PAGE f. 40\n2 OBJE @O1@\n"
           "0 TRLR\n";
  }
  database::Connection c;
  c.setDatabaseName(dir.file("g.fdb"));
  testdb::createDatabase(c);
  testdb::GedcomStats s = testdb::loadGedcom(c, testdb::addFolder(c, "G"), ged);
  EXPECT_EQ(s.individuals, 2);
  // The death counts although it has only a Y and no date.
  EXPECT_EQ(s.individualEvents, 4);  // BIRT, TITL, RESI, DEAT
  // One media record, however often it is referred to.
  EXPECT_EQ(s.multimedia, 1);
  // The record is used by the birth, by the citation under the birth, by the person and by the
  // marriage.
  EXPECT_EQ(s.mediaLinks, 4);
  // The one citation under the birth; the next line counts the one under the marriage.
  EXPECT_EQ(s.individualSources, 1);
  EXPECT_EQ(s.familySources, 1);
  EXPECT_EQ(s.associations, 1);
  EXPECT_EQ(s.addresses, 1);
  EXPECT_EQ(s.nameAttachments, 2);  // the nickname and the second name
  // The two UTF-8 bytes have become the single byte E9.
  EXPECT_EQ(singleText(c, "select NOM from INDIVIDU where PRENOM='Jean'"),
            "Dupr\xe9");
  // The TITL tag is stored as type TITR, and the euro sign has turned into '?'.
  EXPECT_EQ(singleText(c,
                       "select EV_IND_DESCRIPTION from EVENEMENTS_IND "
                       "where EV_IND_TYPE='TITR'"),
            "Seigneur ?");
  // The marriage has a single 'F' row, so the page of its citation must have gone into the row
  // made by the trigger.
  EXPECT_EQ(singleText(c,
                       "select SOURCE_PAGE from SOURCES_RECORD where "
                       "TYPE_TABLE='F'"),
            "f. 40");
  EXPECT_EQ(singleText(c,
                       "select QUAY from SOURCES_RECORD where "
                       "TYPE_TABLE='I'"),
            "2");
  // One link of each form, which together make the four counted above.
  for (const char* variant :
       {"MP_TYPE_IMAGE='I'", "MP_TYPE_IMAGE='A' and MP_TABLE='I'",
        "MP_TYPE_IMAGE='A' and MP_TABLE='F'", "MP_TYPE_IMAGE='F'"})
    EXPECT_EQ(testdb::countRows(c, "MEDIA_POINTEURS", variant), 1) << variant;
}

TEST(Server, CreatesThroughTheServer) {
  // Leaves the test here when no server is available.
  SKIP_WITHOUT_SERVER();
  TempDir dir;
  std::string path = testsupport::throughServer(dir.file("s.fdb"));
  // This overload takes only a path and hands back no connection, so the test has to connect on
  // its own before adding a folder.
  testdb::createDatabase(path);
  database::Connection c;
  c.setDatabaseName(path);
  c.connect();
  int folder = testdb::addFolder(c, "Serveur");
  testdb::GenerateOptions g;
  g.individuals = 30;
  testdb::generateFolder(c, folder, g);
  EXPECT_EQ(testdb::countRows(c, "INDIVIDU"), 30);
  c.disconnect();
}

}  // namespace
