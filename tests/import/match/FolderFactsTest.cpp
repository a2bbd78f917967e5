// The facts of two real folders read from their databases, and paired: a
// cousin's origin that shares grandparents, parents and children with the
// destination, written the way another tree writes them. Each database also
// holds a second folder, with a namesake of the grandfather and his own
// family, that neither read may see.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "TestDatabase.h"
#include "database/Connection.h"
#include "database/Text.h"
#include "import/match/FolderFacts.h"
#include "import/match/PeopleMatch.h"
#include "support/TestSupport.h"

namespace {

using importing::match::Confidence;
using importing::match::FolderFacts;
using importing::match::matchPeople;
using importing::match::PersonPair;
using importing::match::readFolderFacts;

// Folder 1: the Durand family. Anne's birth has no date but her christening
// has; Jean Baptiste Louis has two births, the first written is kept; Paul's
// father and wife are in folder 2, so unknown here. Folder 2: another Pierre
// Durand, born the same year.
const char* const kOrigin = R"sql(
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE) VALUES (1,1,NULL,NULL,'DURAND','Pierre',1);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE) VALUES (2,1,NULL,NULL,'MARTIN','Anne',2);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE) VALUES (3,1,1,2,'DURAND','Jean Baptiste Louis',1);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE) VALUES (4,1,NULL,NULL,'Bowes Lyon','Élisabeth',2);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE) VALUES (5,1,3,4,'von Reibnitz','Marie',2);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE) VALUES (7,1,3,4,'DURAND','Marie',2);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE) VALUES (8,1,900,NULL,'DURAND','Paul',1);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE) VALUES (9,1,NULL,NULL,'LEROY','Louis',1);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE) VALUES (900,2,NULL,NULL,'DURAND','Pierre',1);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE) VALUES (901,2,NULL,NULL,'ROUX','Jeanne',2);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE) VALUES (902,2,900,901,'DURAND','Jean',1);
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (1,1,1,'BIRT','1820','Lyon');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (2,1,1,'DEAT','3 MAR 1880',NULL);
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (3,2,1,'BIRT',NULL,'Lyon');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (4,2,1,'CHR','5 JAN 1822','Lyon');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (6,3,1,'BIRT','1855',NULL);
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (5,3,1,'BIRT','12 MAR 1850','Lyon');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (7,3,1,'OCCU','1880','Lyon');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (8,4,1,'BIRT','1852',NULL);
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (9,5,1,'BIRT','1880',NULL);
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (10,7,1,'BIRT','1882',NULL);
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (11,9,1,'BIRT','1790',NULL);
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (12,900,2,'BIRT','1820','Lyon');
INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER) VALUES (1,1,2,1);
INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER) VALUES (2,3,4,1);
INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER) VALUES (3,8,901,1);
INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER) VALUES (4,900,901,2);
)sql";

// Folder 3 holds part of the same family in the destination's own words:
// "Durand" for "DURAND", the middle name left out and the birth a year off,
// "Bowes-Lyon", "von_Reibnitz", "Marie Louise", no accent on "Elisabeth".
// Folder 4 holds the other Pierre Durand.
const char* const kDestination = R"sql(
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE) VALUES (101,3,NULL,NULL,'Durand','Pierre',1);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE) VALUES (102,3,NULL,NULL,'MARTIN','Anne',2);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE) VALUES (103,3,101,102,'DURAND','Jean Louis',1);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE) VALUES (104,3,NULL,NULL,'Bowes-Lyon','Elisabeth',2);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE) VALUES (105,3,103,104,'von_Reibnitz','Marie',2);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE) VALUES (107,3,103,104,'DURAND','Marie Louise',2);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE) VALUES (108,3,NULL,NULL,'DURAND','Paul',1);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE) VALUES (200,4,NULL,NULL,'DURAND','Pierre',1);
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (101,101,3,'BIRT','1820','Lyon');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (102,102,3,'BIRT','1822',NULL);
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (103,103,3,'BIRT','1851',NULL);
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (104,104,3,'BIRT','1852',NULL);
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (105,105,3,'BIRT','1880',NULL);
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (107,107,3,'BIRT','1882',NULL);
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (200,200,4,'BIRT','1820','Lyon');
INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER) VALUES (101,101,102,3);
INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER) VALUES (102,103,104,3);
)sql";

// Both databases are built and read once for the whole suite, and the tests then share the
// resulting facts through static pointers. A test that changed them would change what the next one
// sees, so tests take them by const reference or just pass them on.
class ReadFolders : public ::testing::Test {
 protected:
  // The directory comes first because both database files are named inside it. The two sides use
  // different folder numbers and person keys (1 to 9 against 101 to 108), so a key taken from the
  // wrong side shows up in the expected values.
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir(testsupport::Reach::Private);
    // Both folders named in the script are created, but the last argument, 1, is the one read.
    // Folder 2 is there to be left out.
    origin_ = new FolderFacts(read(dir_->file("origine.fdb"),
                                   {{1, "Durand"}, {2, "Autre"}}, kOrigin, 1));
    // Here folder 3 is the one read, and folder 4, with person 200, must stay unseen.
    destination_ =
        new FolderFacts(read(dir_->file("destination.fdb"),
                             {{3, "Existant"}, {4, "Autre"}}, kDestination, 3));
  }
  // The pointers are null until the setup fills them and deleting null does nothing, so this also
  // holds after a setup that stopped halfway. The directory goes last, after the facts read from
  // its files.
  static void TearDownTestSuite() {
    delete origin_;
    delete destination_;
    delete dir_;
  }

  // Creates a database at the path, fills it and returns the facts of one folder. The connection
  // is local and gone on return, while the facts are used by every test afterwards, so they have
  // to stand without it.
  static FolderFacts read(
      const std::string& path,
      const std::vector<std::pair<int, std::string>>& folders,
      const char* script, int folder) {
    database::Connection connection;
    // The name must be set before the creation, which is handed nothing but the connection.
    connection.setDatabaseName(path);
    testdb::createDatabase(connection);
    // Folders are added under explicit keys because the script's rows refer to them by literal
    // number in KLE_DOSSIER; keys chosen by the database might not match.
    for (const auto& [key, name] : folders)
      testdb::addFolder(connection, name, key);
    // The script holds accented names such as Élisabeth, so it is converted to Latin-1 before it
    // is run; the names are later expected back in that same encoding.
    testdb::runScript(connection, database::toLatin1(script));
    return readFolderFacts(connection, folder);
  }

  static testsupport::TempDir* dir_;
  static FolderFacts* origin_;
  static FolderFacts* destination_;
};

// Static members declared in the class still need one definition outside it; without these three
// lines the test would not link.
testsupport::TempDir* ReadFolders::dir_ = nullptr;
FolderFacts* ReadFolders::origin_ = nullptr;
FolderFacts* ReadFolders::destination_ = nullptr;

// Keeps the order in which people() gives the persons, so a comparison with a list of keys checks
// the order as well as the content.
std::vector<int> keysOf(const FolderFacts& facts) {
  std::vector<int> keys;
  for (const auto& person : facts.people()) keys.push_back(person.key);
  return keys;
}

// Expected values come from the rows of kOrigin: persons from INDIVIDU, births and deaths from
// EVENEMENTS_IND, spouses from T_UNION, and children from the CLE_PERE and CLE_MERE of the other
// persons.
TEST_F(ReadFolders, HoldTheFolderPeopleWithTheirEventsAndRelatives) {
  const FolderFacts& facts = *origin_;
  // No row has key 6, and 900 to 902 belong to folder 2, which leaves these eight.
  EXPECT_EQ(keysOf(facts), (std::vector<int>{1, 2, 3, 4, 5, 7, 8, 9}));

  const auto& pierre = *facts.find(1);
  // The surname comes back as it was stored, in capitals; reading does not fold it.
  EXPECT_EQ(pierre.surname, "DURAND");
  EXPECT_EQ(pierre.sex, 1);
  // An assertion that stops the test, since the lines below dereference both events.
  ASSERT_TRUE(pierre.birth && pierre.death);
  EXPECT_EQ(pierre.birth->place, "Lyon");
  // The text as written is kept beside the date parsed from it: "3 MAR 1880" stays whole while its
  // year reads 1880.
  EXPECT_EQ(pierre.death->written, "3 MAR 1880");
  EXPECT_EQ(pierre.death->date.year, 1880);
  EXPECT_EQ(pierre.spouses, std::vector<int>{2});
  // The other Pierre Durand, 900, has a son 902; had the two been confused by name and birth year,
  // that key could appear here.
  EXPECT_EQ(pierre.children, std::vector<int>{3});

  // A dated christening stands for a birth without a date.
  const auto& anne = *facts.find(2);
  ASSERT_TRUE(anne.birth);
  // The type records which event was used. Event 3, the BIRT row, has a place but no date, so
  // event 4, the CHR row, replaces it.
  EXPECT_EQ(anne.birth->type, "CHR");
  EXPECT_EQ(anne.birth->written, "5 JAN 1822");
  EXPECT_FALSE(anne.death);

  const auto& jean = *facts.find(3);
  EXPECT_EQ(jean.father, 1);
  EXPECT_EQ(jean.mother, 2);
  // The script inserts event 6 (1855) before event 5 (12 MAR 1850), so insertion order is not what
  // decides: the expected birth is the one with the lower EV_IND_CLEF.
  EXPECT_EQ(jean.birth->written, "12 MAR 1850");  // the first written
  EXPECT_EQ(jean.spouses, std::vector<int>{4});
  // Person 5 bears the surname von Reibnitz and is still a child of 3, because the link goes by
  // parent keys and not by name.
  EXPECT_EQ(jean.children, (std::vector<int>{5, 7}));
  EXPECT_EQ(facts.find(4)->givenNames, database::toLatin1("Élisabeth"));

  // A father and a wife in another folder are no relatives here.
  const auto& paul = *facts.find(8);
  // CLE_PERE holds 900 for Paul, yet the father is left empty instead of keeping a key that cannot
  // be found among the people read.
  EXPECT_FALSE(paul.father);
  // Union 3 itself belongs to folder 1 and only its wife, 901, is in folder 2. Filtering unions by
  // their own folder would therefore not be enough; the spouse must be in the folder too.
  EXPECT_TRUE(paul.spouses.empty());
  EXPECT_FALSE(paul.birth);
}

// Variants that would be merely offered to check on their own become sure through relatives: 3 and
// 103 differ by a middle name and a year (1850 against 1851), but their parents, wife and children
// pair as well.
TEST_F(ReadFolders, PairTheSharedTreeAndOfferTheRestToCheck) {
  // The empty last argument means no pair is fixed beforehand, so all the evidence comes from the
  // records.
  const std::vector<PersonPair> pairs =
      matchPeople(*origin_, *destination_, {});
  std::vector<std::tuple<int, int, Confidence>> found;
  for (const PersonPair& pair : pairs)
    found.emplace_back(pair.origin, pair.destination, pair.confidence);
  // matchPeople puts the doubtful pairs first; sorting the tuples by origin key makes the expected
  // list independent of scores.
  std::sort(found.begin(), found.end());
  // Paul (8) has neither a date nor a known relative on either side, so his names leave him to
  // check. Louis Leroy (9) has no counterpart in folder 3 and is absent.
  EXPECT_EQ(found, (std::vector<std::tuple<int, int, Confidence>>{
                       {1, 101, Confidence::Sure},
                       {2, 102, Confidence::Sure},
                       {3, 103, Confidence::Sure},
                       {4, 104, Confidence::Sure},
                       {5, 105, Confidence::Sure},
                       {7, 107, Confidence::Sure},
                       {8, 108, Confidence::ToCheck},
                   }));
  // Looks at the unsorted result: the one pair to check must lead it.
  EXPECT_EQ(pairs.front().origin, 8);
  // The expected text is a plain literal, not passed through toLatin1 as the given name above was,
  // so personText is expected to answer in the encoding of this source. Relatives are named from
  // their keys; the children are not mentioned.
  EXPECT_EQ(importing::match::personText(*origin_, 3),
            "DURAND Jean Baptiste Louis, homme, né le 12 MAR 1850 à Lyon, fils "
            "de DURAND Pierre et MARTIN Anne, époux de Bowes Lyon Élisabeth");
}

}  // namespace
