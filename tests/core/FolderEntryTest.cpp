// A folder-list entry: the key padded to two characters, ", ", the name; the
// key read back from the text before the first ", "; and only digits taken
// as a key, since a key is written into statements as it is.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/FolderEntry.h"

namespace {

TEST(FolderEntry, ShowsTheKeyPaddedThenTheNameAndGivesTheKeyBack) {
  struct Case {
    int key;
    const char* name;
    const char* entry;
  };
  const Case cases[] = {
      {1, "Famille", "1 , Famille"},
      {12, "Famille", "12, Famille"},
      {12345, "Famille", "12345, Famille"},
      {0, "", "0 , "},
      {-3, "Négatif", "-3, Négatif"},
      // A name holding the separator: the key is before the first one.
      {7, "Dupont, Martin", "7 , Dupont, Martin"},
      {7, " espaces ", "7 ,  espaces "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(makeFolderEntry(c.key, c.name), c.entry);
    EXPECT_EQ(folderKeyValue(folderKeyOf(c.entry)), c.key);
  }
}

TEST(FolderEntry, KeyOfAnyTextIsTheTrimmedTextBeforeTheFirstSeparator) {
  struct Case {
    const char* entry;
    const char* key;
  };
  const Case cases[] = {
      {"  4 , Nom", "4"},   {"4,Nom", "4,Nom"},  // no ", ": the whole text
      {"  4  ", "4"},       {"", ""},
      {", Nom", ""},        {"1 2, Nom", "1 2"},  // inner blanks stay
      {"\t4 , Nom", "\t4"},                       // only blanks are trimmed
  };
  for (const Case& c : cases)
    EXPECT_EQ(folderKeyOf(c.entry), c.key) << '"' << c.entry << '"';
}

TEST(FolderEntry, OnlyDigitsMakeAKey) {
  EXPECT_EQ(folderKeyValue("0"), 0);
  EXPECT_EQ(folderKeyValue("2147483647"), 2147483647);
  EXPECT_EQ(folderKeyValue("-12"), -12);
  for (const char* key : {"", " 1", "1 ", "+1", "1a", "0x1", "1.0",
                          "2147483648", "1; delete from DOSSIER", "--1"}) {
    try {
      folderKeyValue(key);
      ADD_FAILURE() << '"' << key << "\" taken as a key";
    } catch (const std::invalid_argument& refusal) {
      EXPECT_EQ(refusal.what(),
                "Clé de dossier invalide : \"" + std::string(key) + "\"");
    }
  }
}

}  // namespace
