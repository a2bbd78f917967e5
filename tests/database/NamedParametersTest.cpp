/*
 * Runs a table of statements through parseNamedParameters and compares the three parts of each
 * result: the text with its question marks, the distinct names, and the link from each mark to its
 * name. Statements without parameters must come back unchanged, with both lists empty.
 */
#include <gtest/gtest.h>

#include "database/NamedParameters.h"

namespace {

using database::parseNamedParameters;

TEST(NamedParameters, TranslatesNamesToMarkers) {
  struct Case {
    std::string text;
    std::string sql;
    std::vector<std::string> names;
    // One entry for each ? of sql, in order, holding an index into names: :Key, :KEY, :x and :key
    // give 0, 0, 1, 0, as Key is name 0 and x is name 1.
    std::vector<int> markers;
  };
  const Case cases[] = {
      {"select 1 from rdb$database", "select 1 from rdb$database", {}, {}},
      {"where KLE_DOSSIER = :dossier",
       "where KLE_DOSSIER = ?",
       {"dossier"},
       {0}},
      {"values(:ID,:INDI,:DECUJUS)",
       "values(?,?,?)",
       {"ID", "INDI", "DECUJUS"},
       {0, 1, 2}},
      // One name, several places; case does not matter; first spelling kept.
      {"a = :Key or b = :KEY or c = :x or d = :key",
       "a = ? or b = ? or c = ? or d = ?",
       {"Key", "x"},
       {0, 0, 1, 0}},
      {"f(:n_1$b)", "f(?)", {"n_1$b"}, {0}},
      // Colons that are not parameters.
      {"select ':a' from t where x = :b",
       "select ':a' from t where x = ?",
       {"b"},
       {0}},
      {"select 'it''s :a' , :b", "select 'it''s :a' , ?", {"b"}, {0}},
      {"select \"A:B\" from t", "select \"A:B\" from t", {}, {}},
      {"x -- :a\n= :b", "x -- :a\n= ?", {"b"}, {0}},
      {"x /* :a \n :c */ = :b", "x /* :a \n :c */ = ?", {"b"}, {0}},
      {"select q'{:a}' , :b", "select q'{:a}' , ?", {"b"}, {0}},
      {"select Q'!it's :a!' , :b", "select Q'!it's :a!' , ?", {"b"}, {0}},
      {"a::b", "a::b", {}, {}},
      {"a : b", "a : b", {}, {}},
      {"x = :a--:b", "x = ?--:b", {"a"}, {0}},
      // Unterminated literals and comments swallow the rest.
      {"'abc :a", "'abc :a", {}, {}},
      {"/* :a", "/* :a", {}, {}},
  };
  // The checks do not stop the loop, so one run shows all the failing statements, each printed
  // with its text.
  for (const Case& c : cases) {
    const auto parsed = parseNamedParameters(c.text);
    EXPECT_EQ(parsed.sql, c.sql) << c.text;
    EXPECT_EQ(parsed.names, c.names) << c.text;
    EXPECT_EQ(parsed.markers, c.markers) << c.text;
  }
}

}  // namespace
