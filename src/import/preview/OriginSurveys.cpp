#include "import/preview/OriginSurveys.h"

#include <initializer_list>

#include "import/stages/OriginCounts.h"

namespace importing {
namespace {

// A text column's value sorted out by the engine, so that its comparisons
// stay the engine's (blank padding, collation, null): 0 for none of them.
std::string codeOf(std::string_view column,
                   std::initializer_list<std::string_view> values) {
  std::string code = "case";
  int n = 0;
  for (std::string_view value : values)
    code += " when " + std::string(column) + "='" + std::string(value) +
            "' then " + std::to_string(++n);
  return code + " else 0 end";
}

}  // namespace

std::optional<std::size_t> OriginSurvey::columnIndex(
    std::string_view name) const {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i].name == name) return i;
  return std::nullopt;
}

std::vector<OriginSurvey> originSurveys(const FolderKeys& keys) {
  const std::int32_t folder = keys.originFolder;
  const auto inFolder = [folder](const std::optional<std::int32_t>& value) {
    return value && *value == folder;
  };
  std::vector<OriginSurvey> surveys;

  // Chosen by their individual: "ADR_KLE_IND IN (the folder's individuals)".
  surveys.push_back(
      {.table = "ADRESSES_IND",
       .columns = {{"ADR_KLE_IND"}, {"ADR_KLE_DOSSIER"}},
       .consults = {MappingKind::Individual},
       .reasons = {kIndividualOutside},
       .fate = [inFolder](const SurveyValues& row, const Taken& taken) {
         if (taken(MappingKind::Individual, row[0])) return RowFate::readBy(0);
         if (inFolder(row[1])) return RowFate::leftOutFor(0);
         return RowFate{};
       }});

  surveys.push_back(
      {.table = "EVENEMENTS_IND",
       .columns = {{"EV_IND_CLEF"},
                   {"EV_IND_KLE_FICHE"},
                   {"EV_IND_KLE_DOSSIER"}},
       .consults = {MappingKind::Individual},
       .reasons = {kIndividualOutside},
       .fate = [inFolder](const SurveyValues& row, const Taken& taken) {
         if (taken(MappingKind::Individual, row[1])) return RowFate::readBy(0);
         if (inFolder(row[2])) return RowFate::leftOutFor(0);
         return RowFate{};
       }});

  // Both spouses of the folder, or one of them and no other.
  surveys.push_back(
      {.table = "T_UNION",
       .columns =
           {{"UNION_CLEF"}, {"UNION_MARI"}, {"UNION_FEMME"}, {"KLE_DOSSIER"}},
       .consults = {MappingKind::Individual},
       .reasons = {kSpouseOutside, kNoSpouse},
       .fate = [inFolder](const SurveyValues& row, const Taken& taken) {
         const auto& husband = row[1];
         const auto& wife = row[2];
         const bool husbandIn = taken(MappingKind::Individual, husband);
         const bool wifeIn = taken(MappingKind::Individual, wife);
         if ((husbandIn && (wifeIn || !wife)) || (!husband && wifeIn))
           return RowFate::readBy(0);
         if ((inFolder(row[3]) || husbandIn || wifeIn) &&
             ((husband && !husbandIn) || (wife && !wifeIn)))
           return RowFate::leftOutFor(0);
         if (inFolder(row[3]) && !husband && !wife)
           return RowFate::leftOutFor(1);
         return RowFate{};
       }});

  // The associations of individual events, then of family events.
  surveys.push_back(
      {.table = "T_ASSOCIATIONS",
       .columns = {{"ASSOC_KLE_IND"},
                   {"ASSOC_KLE_ASSOCIE"},
                   {"ASSOC_EVENEMENT"},
                   {"ASSOC_KLE_DOSSIER"},
                   {"kind", codeOf("ASSOC_TABLE", {"I", "U"})}},
       .consults = {MappingKind::Individual, MappingKind::IndividualEvent},
       .reasons = {kIndividualOrEventOutside, kAssociateOutside,
                   kUnknownAssociation},
       .fate = [inFolder](const SurveyValues& row, const Taken& taken) {
         const int kind = row[4].value_or(0);
         if (kind == 1 && taken(MappingKind::Individual, row[0]) &&
             taken(MappingKind::Individual, row[1]) &&
             taken(MappingKind::IndividualEvent, row[2]))
           return RowFate::readBy(0);
         if (kind == 2 && taken(MappingKind::Individual, row[1]))
           return RowFate::readBy(1);
         if (!inFolder(row[3])) return RowFate{};
         return RowFate::leftOutFor(kind == 1 ? 0 : kind == 2 ? 1 : 2);
       }});

  // The family sources of the folder, then the sources of the individual
  // events of its individuals.
  surveys.push_back(
      {.table = "SOURCES_RECORD",
       .columns = {{"ID"},
                   {"DATA_ID"},
                   {"KLE_DOSSIER"},
                   {"kind", codeOf("TYPE_TABLE", {"I", "F"})}},
       .consults = {MappingKind::IndividualEvent},
       .reasons = {kEventOutside, kUnknownSource},
       .fate = [inFolder](const SurveyValues& row, const Taken& taken) {
         const int kind = row[3].value_or(0);
         if (kind == 2 && inFolder(row[2])) return RowFate::readBy(0);
         if (kind == 1 && taken(MappingKind::IndividualEvent, row[1]))
           return RowFate::readBy(1);
         if (!inFolder(row[2]) || kind == 2) return RowFate{};
         return RowFate::leftOutFor(kind == 1 ? 0 : 1);
       }});

  // The links of the folder's individuals to its media, in the four kinds
  // of the stages: on the individual, on an individual event of the
  // folder, on a family event, on a source.
  surveys.push_back(
      {.table = "MEDIA_POINTEURS",
       .columns = {{"MP_CLE_INDIVIDU"},
                   {"MP_MEDIA"},
                   {"MP_POINTE_SUR"},
                   {"MP_KLE_DOSSIER"},
                   {"kind",
                    "case when MP_TYPE_IMAGE='I' or MP_TYPE_IMAGE is null "
                    "then 1 when MP_TYPE_IMAGE='A' and MP_TABLE='I' then 2 "
                    "when MP_TYPE_IMAGE='A' and MP_TABLE='F' then 3 when "
                    "MP_TYPE_IMAGE='F' then 4 else 0 end"}},
       .consults = {MappingKind::Individual, MappingKind::Multimedia,
                    MappingKind::IndividualEvent},
       .reasons = {kIndividualOrMediaOutside},
       .fate = [inFolder](const SurveyValues& row, const Taken& taken) {
         const int kind = row[4].value_or(0);
         if (kind > 0 && taken(MappingKind::Individual, row[0]) &&
             taken(MappingKind::Multimedia, row[1]) &&
             (kind != 2 || taken(MappingKind::IndividualEvent, row[2])))
           return RowFate::readBy(static_cast<std::size_t>(kind - 1));
         if (inFolder(row[3])) return RowFate::leftOutFor(0);
         return RowFate{};
       }});

  // Those still bearing their individual's surname; the names compared by
  // the engine.
  surveys.push_back(
      {.table = "NOM_ATTACHEMENT",
       .columns = {{"named",
                    "iif(exists(select 1 from INDIVIDU I where "
                    "I.CLE_FICHE=NOM_ATTACHEMENT.ID_INDI and "
                    "I.NOM=NOM_ATTACHEMENT.NOM_INDI and I.KLE_DOSSIER=" +
                        keys.originText() + "), 1, 0)"},
                   {"KLE_DOSSIER"}},
       .reasons = {kNameChanged},
       .fate = [inFolder](const SurveyValues& row, const Taken&) {
         if (row[0] == 1) return RowFate::readBy(0);
         if (inFolder(row[1])) return RowFate::leftOutFor(0);
         return RowFate{};
       }});
  return surveys;
}

SurveyResult runSurvey(database::Query& query, const OriginSurvey& survey,
                       const Taken& taken,
                       const std::vector<std::vector<std::size_t>>& keep) {
  std::string select;
  for (const SurveyColumn& column : survey.columns)
    select += (select.empty() ? "select " : ", ") +
              (column.expression.empty() ? std::string(column.name)
                                         : column.expression);
  select += " from " + std::string(survey.table);

  SurveyResult result;
  result.read.assign(keep.size(), 0);
  result.kept.resize(keep.size());
  result.leftOut.assign(survey.reasons.size(), 0);
  SurveyValues row(survey.columns.size());
  query.setKeepRows(false);
  query.setText(select);
  for (query.open(); !query.eof(); query.next()) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      const database::Field field = query.field(static_cast<int>(i));
      row[i] = field.isNull() ? std::nullopt
                              : std::optional<std::int32_t>(field.asInteger());
    }
    const RowFate fate = survey.fate(row, taken);
    if (fate.kind == RowFate::Kind::Read) {
      ++result.read.at(fate.index);
      for (const std::size_t column : keep.at(fate.index))
        result.kept[fate.index].push_back(row[column]);
    } else if (fate.kind == RowFate::Kind::LeftOut) {
      ++result.leftOut.at(fate.index);
    }
  }
  query.close();
  return result;
}

}  // namespace importing
