// The fate a survey gives one row of its table, decided in memory: read by
// one of the table's copies, left out for one of its reasons, or not looked
// at. The rows are given as the survey reads them (texts the rules compare
// as their codes, nulls as nulls), with the keys the earlier copies took;
// the engine tests (PreviewVerifyTest) hold the same fates to the import's
// own figures on whole folders, these the cases one at a time.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/preview/OriginSurveys.h"
#include "import/stages/Tables.h"

namespace {

using importing::MappingKind;
using importing::OriginSurvey;
using importing::RowFate;

constexpr int kFolder = 1;
constexpr int kElsewhere = 2;

// What the earlier copies took: individuals 10 and 12, event 40, media 70.
const std::set<std::pair<MappingKind, std::int32_t>> kTaken = {
    {MappingKind::Individual, 10},
    {MappingKind::Individual, 12},
    {MappingKind::IndividualEvent, 40},
    {MappingKind::Multimedia, 70}};

// A column's value: a number, or a text the survey reads as its code.
struct Cell {
  std::string_view column;
  std::optional<int> number = std::nullopt;
  std::optional<std::string_view> text = std::nullopt;
};
Cell n(std::string_view column, int value) {
  return {column, value, std::nullopt};
}
Cell t(std::string_view column, std::string_view text) {
  return {column, std::nullopt, text};
}

// What the survey should decide.
struct Fate {
  RowFate::Kind kind = RowFate::Kind::Ignored;
  std::size_t copy = 0;
  std::string_view reason = {};
};
Fate readBy(std::size_t copy) { return {RowFate::Kind::Read, copy, {}}; }
Fate leftOutFor(std::string_view reason) {
  return {RowFate::Kind::LeftOut, 0, reason};
}
Fate ignored() { return {}; }

struct FateCase {
  const char* name;
  std::string_view table;
  std::vector<Cell> cells;  // the other columns are null
  Fate fate;
};

void PrintTo(const FateCase& c, std::ostream* os) { *os << c.name; }

const std::vector<OriginSurvey>& surveys() {
  static const std::vector<OriginSurvey> all =
      importing::originSurveys({kFolder, 5});
  return all;
}

const OriginSurvey* surveyOf(std::string_view table) {
  for (const OriginSurvey& survey : surveys())
    if (survey.table == table) return &survey;
  return nullptr;
}

// The code the survey's expression gives a text of a column its rules
// compare.
std::optional<std::int32_t> codeOf(std::string_view table,
                                   std::string_view column,
                                   std::string_view text) {
  for (const importing::CodedColumn& coded :
       importing::codedColumns(importing::tableDescription(table)))
    if (coded.column == column) return importing::codeOf(coded, text);
  ADD_FAILURE() << column << " is not a coded column of " << table;
  return std::nullopt;
}

class SurveyFate : public ::testing::TestWithParam<FateCase> {};

TEST_P(SurveyFate, IsTheImportsForTheRow) {
  const FateCase& c = GetParam();
  const OriginSurvey* survey = surveyOf(c.table);
  ASSERT_TRUE(survey) << "no survey of " << c.table;
  importing::SurveyValues values(survey->columns.size());
  for (const Cell& cell : c.cells) {
    const std::optional<std::size_t> at = survey->columnIndex(cell.column);
    ASSERT_TRUE(at) << "the survey of " << c.table << " does not read "
                    << cell.column;
    values[*at] =
        cell.text ? codeOf(c.table, cell.column, *cell.text) : cell.number;
  }
  const importing::Taken taken = [](MappingKind kind,
                                    std::optional<std::int32_t> key) {
    return key && kTaken.count({kind, *key}) > 0;
  };

  const RowFate fate = survey->fate(values, taken);
  EXPECT_EQ(fate.kind, c.fate.kind);
  if (fate.kind == RowFate::Kind::Read) {
    EXPECT_EQ(fate.index, c.fate.copy);
  }
  if (fate.kind == RowFate::Kind::LeftOut) {
    ASSERT_LT(fate.index, survey->reasons.size());
    EXPECT_EQ(survey->reasons[fate.index], c.fate.reason);
  }
}

using importing::kAssociateOutside;
using importing::kEventOutside;
using importing::kIndividualOrEventOutside;
using importing::kIndividualOrMediaOutside;
using importing::kIndividualOutside;
using importing::kNameChanged;
using importing::kNoSpouse;
using importing::kSpouseOutside;
using importing::kUnknownAssociation;
using importing::kUnknownSource;

const FateCase kFates[] = {
    // Chosen by their individual, whatever their own folder column says.
    {"Address_OfATakenIndividualElsewhere",
     "ADRESSES_IND",
     {n("ADR_KLE_IND", 10), n("ADR_KLE_DOSSIER", kElsewhere)},
     readBy(0)},
    {"Address_InTheFolderOfAnotherIndividual",
     "ADRESSES_IND",
     {n("ADR_KLE_IND", 11), n("ADR_KLE_DOSSIER", kFolder)},
     leftOutFor(kIndividualOutside)},
    {"Address_InTheFolderWithoutIndividual",
     "ADRESSES_IND",
     {n("ADR_KLE_DOSSIER", kFolder)},
     leftOutFor(kIndividualOutside)},
    {"Address_ElsewhereOfAnotherIndividual",
     "ADRESSES_IND",
     {n("ADR_KLE_IND", 11), n("ADR_KLE_DOSSIER", kElsewhere)},
     ignored()},
    {"Address_WithoutFolder",
     "ADRESSES_IND",
     {n("ADR_KLE_IND", 11)},
     ignored()},
    {"Event_OfATakenIndividual",
     "EVENEMENTS_IND",
     {n("EV_IND_KLE_FICHE", 12), n("EV_IND_KLE_DOSSIER", kElsewhere)},
     readBy(0)},
    {"Event_InTheFolderOfAnotherIndividual",
     "EVENEMENTS_IND",
     {n("EV_IND_KLE_FICHE", 11), n("EV_IND_KLE_DOSSIER", kFolder)},
     leftOutFor(kIndividualOutside)},

    // A union with a spouse, every spouse it has taken.
    {"Union_BothSpousesTaken",
     "T_UNION",
     {n("UNION_MARI", 10), n("UNION_FEMME", 12), n("KLE_DOSSIER", kElsewhere)},
     readBy(0)},
    {"Union_OneSpouseTakenNoOther",
     "T_UNION",
     {n("UNION_FEMME", 12), n("KLE_DOSSIER", kFolder)},
     readBy(0)},
    {"Union_ASpouseTakenTheOtherNot",
     "T_UNION",
     {n("UNION_MARI", 10), n("UNION_FEMME", 13), n("KLE_DOSSIER", kElsewhere)},
     leftOutFor(kSpouseOutside)},
    {"Union_InTheFolderNoSpouseTaken",
     "T_UNION",
     {n("UNION_MARI", 11), n("KLE_DOSSIER", kFolder)},
     leftOutFor(kSpouseOutside)},
    {"Union_InTheFolderWithoutSpouse",
     "T_UNION",
     {n("KLE_DOSSIER", kFolder)},
     leftOutFor(kNoSpouse)},
    {"Union_ElsewhereWithoutSpouse",
     "T_UNION",
     {n("KLE_DOSSIER", kElsewhere)},
     ignored()},
    {"Union_ElsewhereNoSpouseTaken",
     "T_UNION",
     {n("UNION_MARI", 11), n("UNION_FEMME", 13), n("KLE_DOSSIER", kElsewhere)},
     ignored()},

    // On an individual event: both people and the event taken; on a family
    // event: the associate taken (the copy's filter looks at the event).
    {"Association_OnATakenEvent",
     "T_ASSOCIATIONS",
     {t("ASSOC_TABLE", "I"), n("ASSOC_KLE_IND", 10), n("ASSOC_KLE_ASSOCIE", 12),
      n("ASSOC_EVENEMENT", 40), n("ASSOC_KLE_DOSSIER", kElsewhere)},
     readBy(0)},
    {"Association_OnAnEventNotTaken",
     "T_ASSOCIATIONS",
     {t("ASSOC_TABLE", "I"), n("ASSOC_KLE_IND", 10), n("ASSOC_KLE_ASSOCIE", 12),
      n("ASSOC_EVENEMENT", 41), n("ASSOC_KLE_DOSSIER", kFolder)},
     leftOutFor(kIndividualOrEventOutside)},
    {"Association_OfAnIndividualNotTaken",
     "T_ASSOCIATIONS",
     {t("ASSOC_TABLE", "I"), n("ASSOC_KLE_IND", 11), n("ASSOC_KLE_ASSOCIE", 12),
      n("ASSOC_EVENEMENT", 40), n("ASSOC_KLE_DOSSIER", kFolder)},
     leftOutFor(kIndividualOrEventOutside)},
    {"Association_OnAFamilyEvent",
     "T_ASSOCIATIONS",
     {t("ASSOC_TABLE", "U"), n("ASSOC_KLE_IND", 32), n("ASSOC_KLE_ASSOCIE", 12),
      n("ASSOC_EVENEMENT", 32), n("ASSOC_KLE_DOSSIER", kElsewhere)},
     readBy(1)},
    {"Association_OnAFamilyEventOfAnAssociateNotTaken",
     "T_ASSOCIATIONS",
     {t("ASSOC_TABLE", "U"), n("ASSOC_KLE_IND", 32), n("ASSOC_KLE_ASSOCIE", 11),
      n("ASSOC_EVENEMENT", 32), n("ASSOC_KLE_DOSSIER", kFolder)},
     leftOutFor(kAssociateOutside)},
    {"Association_OfAnotherKind",
     "T_ASSOCIATIONS",
     {t("ASSOC_TABLE", "X"), n("ASSOC_KLE_IND", 10), n("ASSOC_KLE_ASSOCIE", 12),
      n("ASSOC_EVENEMENT", 40), n("ASSOC_KLE_DOSSIER", kFolder)},
     leftOutFor(kUnknownAssociation)},
    {"Association_OfNoKind",
     "T_ASSOCIATIONS",
     {n("ASSOC_KLE_IND", 10), n("ASSOC_KLE_ASSOCIE", 12),
      n("ASSOC_KLE_DOSSIER", kFolder)},
     leftOutFor(kUnknownAssociation)},
    {"Association_OfAnotherKindElsewhere",
     "T_ASSOCIATIONS",
     {t("ASSOC_TABLE", "X"), n("ASSOC_KLE_DOSSIER", kElsewhere)},
     ignored()},

    // Family sources by their folder (the copy's filter looks at the
    // event), sources of individual events by their event.
    {"Source_OfAFamilyEventInTheFolder",
     "SOURCES_RECORD",
     {t("TYPE_TABLE", "F"), n("DATA_ID", 41), n("KLE_DOSSIER", kFolder)},
     readBy(0)},
    {"Source_OfAFamilyEventElsewhere",
     "SOURCES_RECORD",
     {t("TYPE_TABLE", "F"), n("DATA_ID", 41), n("KLE_DOSSIER", kElsewhere)},
     ignored()},
    {"Source_OfATakenEvent",
     "SOURCES_RECORD",
     {t("TYPE_TABLE", "I"), n("DATA_ID", 40), n("KLE_DOSSIER", kElsewhere)},
     readBy(1)},
    {"Source_OfAnEventNotTaken",
     "SOURCES_RECORD",
     {t("TYPE_TABLE", "I"), n("DATA_ID", 41), n("KLE_DOSSIER", kFolder)},
     leftOutFor(kEventOutside)},
    {"Source_OfAnotherKind",
     "SOURCES_RECORD",
     {t("TYPE_TABLE", "S"), n("DATA_ID", 40), n("KLE_DOSSIER", kFolder)},
     leftOutFor(kUnknownSource)},
    {"Source_OfNoKind",
     "SOURCES_RECORD",
     {n("DATA_ID", 40), n("KLE_DOSSIER", kFolder)},
     leftOutFor(kUnknownSource)},

    // A link of a taken individual to a taken media, by what it points at.
    {"Link_OnTheIndividual",
     "MEDIA_POINTEURS",
     {t("MP_TYPE_IMAGE", "I"), n("MP_CLE_INDIVIDU", 10), n("MP_MEDIA", 70),
      n("MP_KLE_DOSSIER", kElsewhere)},
     readBy(0)},
    {"Link_OfNoKindIsOnTheIndividual",
     "MEDIA_POINTEURS",
     {n("MP_CLE_INDIVIDU", 10), n("MP_MEDIA", 70),
      n("MP_KLE_DOSSIER", kFolder)},
     readBy(0)},
    {"Link_OnATakenEvent",
     "MEDIA_POINTEURS",
     {t("MP_TYPE_IMAGE", "A"), t("MP_TABLE", "I"), n("MP_CLE_INDIVIDU", 10),
      n("MP_MEDIA", 70), n("MP_POINTE_SUR", 40), n("MP_KLE_DOSSIER", kFolder)},
     readBy(1)},
    {"Link_OnAnEventNotTaken",
     "MEDIA_POINTEURS",
     {t("MP_TYPE_IMAGE", "A"), t("MP_TABLE", "I"), n("MP_CLE_INDIVIDU", 10),
      n("MP_MEDIA", 70), n("MP_POINTE_SUR", 41), n("MP_KLE_DOSSIER", kFolder)},
     leftOutFor(kIndividualOrMediaOutside)},
    {"Link_OnAFamilyEvent",
     "MEDIA_POINTEURS",
     {t("MP_TYPE_IMAGE", "A"), t("MP_TABLE", "F"), n("MP_CLE_INDIVIDU", 12),
      n("MP_MEDIA", 70), n("MP_POINTE_SUR", 32), n("MP_KLE_DOSSIER", kFolder)},
     readBy(2)},
    {"Link_OnASource",
     "MEDIA_POINTEURS",
     {t("MP_TYPE_IMAGE", "F"), n("MP_CLE_INDIVIDU", 12), n("MP_MEDIA", 70),
      n("MP_POINTE_SUR", 605), n("MP_KLE_DOSSIER", kFolder)},
     readBy(3)},
    {"Link_ToAMediaNotTaken",
     "MEDIA_POINTEURS",
     {t("MP_TYPE_IMAGE", "I"), n("MP_CLE_INDIVIDU", 10), n("MP_MEDIA", 71),
      n("MP_KLE_DOSSIER", kFolder)},
     leftOutFor(kIndividualOrMediaOutside)},
    {"Link_OfAnotherKind",
     "MEDIA_POINTEURS",
     {t("MP_TYPE_IMAGE", "Q"), n("MP_CLE_INDIVIDU", 10), n("MP_MEDIA", 70),
      n("MP_KLE_DOSSIER", kFolder)},
     leftOutFor(kIndividualOrMediaOutside)},
    {"Link_OnAnEventOfAnotherTable",
     "MEDIA_POINTEURS",
     {t("MP_TYPE_IMAGE", "A"), t("MP_TABLE", "X"), n("MP_CLE_INDIVIDU", 10),
      n("MP_MEDIA", 70), n("MP_KLE_DOSSIER", kFolder)},
     leftOutFor(kIndividualOrMediaOutside)},
    {"Link_ElsewhereToAMediaNotTaken",
     "MEDIA_POINTEURS",
     {t("MP_TYPE_IMAGE", "I"), n("MP_CLE_INDIVIDU", 10), n("MP_MEDIA", 71),
      n("MP_KLE_DOSSIER", kElsewhere)},
     ignored()},

    // Those still bearing their individual's surname, which the engine
    // tells.
    {"NameAttachment_StillTheIndividualsName",
     "NOM_ATTACHEMENT",
     {n("NAMED", 1), n("KLE_DOSSIER", kElsewhere)},
     readBy(0)},
    {"NameAttachment_NoLongerTheIndividualsName",
     "NOM_ATTACHEMENT",
     {n("NAMED", 0), n("KLE_DOSSIER", kFolder)},
     leftOutFor(kNameChanged)},
    {"NameAttachment_ElsewhereNoLongerTheName",
     "NOM_ATTACHEMENT",
     {n("NAMED", 0), n("KLE_DOSSIER", kElsewhere)},
     ignored()},
};

INSTANTIATE_TEST_SUITE_P(OriginSurveys, SurveyFate, ::testing::ValuesIn(kFates),
                         [](const auto& info) { return info.param.name; });

// Every table the preview surveys has its cases above; the others are read
// by their copies' own selections, as the import reads them.
TEST(OriginSurveys, EachSurveyedTableHasItsFates) {
  std::set<std::string_view> surveyed, withCases;
  for (const OriginSurvey& survey : surveys()) surveyed.insert(survey.table);
  for (const FateCase& c : kFates) withCases.insert(c.table);
  EXPECT_EQ(surveyed, withCases);
}

}  // namespace
