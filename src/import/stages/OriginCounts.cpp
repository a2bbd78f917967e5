#include "import/stages/OriginCounts.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "database/Error.h"
#include "database/Lookups.h"

namespace importing {
namespace {

// One count of rows the selections leave out.
struct LeftOutQuery {
  std::string_view table;
  std::string_view reason;
  std::string where;  // on the table's rows of the origin folder
};

std::vector<LeftOutQuery> leftOutQueries(const std::string& folder) {
  const std::string individuals =
      "(SELECT CLE_FICHE FROM INDIVIDU WHERE KLE_DOSSIER=" + folder + ")";
  const std::string events =
      "(SELECT EV_IND_CLEF FROM EVENEMENTS_IND WHERE EV_IND_KLE_FICHE IN " +
      individuals + ")";
  const std::string media =
      "(SELECT MULTI_CLEF FROM MULTIMEDIA WHERE MULTI_DOSSIER=" + folder + ")";
  // "not exists" of a condition counts the rows where it is false or null.
  const auto unless = [](const std::string& condition) {
    return " and not exists (select 1 from RDB$DATABASE where " + condition +
           ")";
  };
  // The same for "column IN individuals", a third quicker on a large
  // table: one look-up of the individual's key, none of the folder's list.
  const auto noIndividual = [&folder](const std::string& column) {
    return " and not exists (select 1 from INDIVIDU I where I.CLE_FICHE=" +
           column + " and I.KLE_DOSSIER=" + folder + ")";
  };
  return {
      {"ADRESSES_IND", kIndividualOutside,
       "ADR_KLE_DOSSIER=" + folder + noIndividual("ADRESSES_IND.ADR_KLE_IND")},
      {"EVENEMENTS_IND", kIndividualOutside,
       "EV_IND_KLE_DOSSIER=" + folder +
           noIndividual("EVENEMENTS_IND.EV_IND_KLE_FICHE")},
      {"T_UNION", kSpouseOutside,
       "(KLE_DOSSIER=" + folder + " OR UNION_MARI IN " + individuals +
           " OR UNION_FEMME IN " + individuals +
           ") AND ((UNION_MARI IS NOT NULL" +
           unless("UNION_MARI IN " + individuals) +
           ") OR (UNION_FEMME IS NOT NULL" +
           unless("UNION_FEMME IN " + individuals) + "))"},
      {"T_UNION", kNoSpouse,
       "KLE_DOSSIER=" + folder +
           " AND UNION_MARI IS NULL AND UNION_FEMME "
           "IS NULL"},
      {"T_ASSOCIATIONS", kIndividualOrEventOutside,
       "ASSOC_KLE_DOSSIER=" + folder + " AND ASSOC_TABLE='I'" +
           unless("ASSOC_KLE_IND IN " + individuals +
                  " AND ASSOC_KLE_ASSOCIE IN " + individuals +
                  " AND ASSOC_EVENEMENT IN " + events)},
      {"T_ASSOCIATIONS", kAssociateOutside,
       "ASSOC_KLE_DOSSIER=" + folder + " AND ASSOC_TABLE='U'" +
           unless("ASSOC_KLE_ASSOCIE IN " + individuals)},
      {"T_ASSOCIATIONS", kUnknownAssociation,
       "ASSOC_KLE_DOSSIER=" + folder + unless("ASSOC_TABLE IN ('I','U')")},
      {"SOURCES_RECORD", kEventOutside,
       "KLE_DOSSIER=" + folder + " AND TYPE_TABLE='I'" +
           unless("DATA_ID IN " + events)},
      {"SOURCES_RECORD", kUnknownSource,
       "KLE_DOSSIER=" + folder + unless("TYPE_TABLE IN ('I','F')")},
      {"MEDIA_POINTEURS", kIndividualOrMediaOutside,
       "MP_KLE_DOSSIER=" + folder +
           unless("MP_CLE_INDIVIDU IN " + individuals + " AND MP_MEDIA IN " +
                  media +
                  " AND (MP_TYPE_IMAGE='I' OR MP_TYPE_IMAGE IS NULL OR "
                  "MP_TYPE_IMAGE='F' OR (MP_TYPE_IMAGE='A' AND MP_TABLE='F') "
                  "OR (MP_TYPE_IMAGE='A' AND MP_TABLE='I' AND MP_POINTE_SUR "
                  "IN " +
                  events + "))")},
      {"NOM_ATTACHEMENT", kNameChanged,
       "KLE_DOSSIER=" + folder +
           " AND NOT EXISTS (SELECT 1 FROM INDIVIDU I WHERE "
           "I.CLE_FICHE=NOM_ATTACHEMENT.ID_INDI AND "
           "I.NOM=NOM_ATTACHEMENT.NOM_INDI AND I.KLE_DOSSIER=" +
           folder + ")"},
  };
}

}  // namespace

std::int64_t rowsToRead(database::Query& query,
                        const std::vector<StageDefinition>& stages) {
  const auto tables = database::tableNames(query);
  std::int64_t rows = 0;
  for (const StageDefinition& stage : stages) {
    if (!tables.count(stage.table)) continue;
    std::string select;
    for (const std::string& line : stage.select) select += line + "\n";
    rows += database::countOf(query, "select count(*) from (" + select + ")");
  }
  return rows;
}

std::vector<LeftOutCount> rowsLeftOut(
    database::Query& query, const FolderKeys& keys,
    const std::vector<std::string_view>& tables) {
  const auto present = database::tableNames(query);
  std::vector<LeftOutCount> leftOut;
  for (const LeftOutQuery& left : leftOutQueries(keys.originText())) {
    if (!present.count(left.table) ||
        std::find(tables.begin(), tables.end(), left.table) == tables.end())
      continue;
    // Each count on its own: one the origin cannot run says so, and the
    // others still count.
    try {
      const std::int64_t rows = database::countOf(
          query, "select count(*) from " + std::string(left.table) + " where " +
                     left.where);
      if (rows > 0)
        leftOut.push_back(
            {std::string(left.table), std::string(left.reason), rows});
    } catch (const database::StatementError& error) {
      leftOut.push_back(
          {std::string(left.table), std::string(left.reason), 0, error.what()});
    }
  }
  return leftOut;
}

std::vector<LeftOutCount> rowsLeftOut(database::Query& query,
                                      const FolderKeys& keys) {
  std::vector<std::string_view> tables;
  for (const LeftOutQuery& left : leftOutQueries(keys.originText()))
    if (std::find(tables.begin(), tables.end(), left.table) == tables.end())
      tables.push_back(left.table);
  return rowsLeftOut(query, keys, tables);
}

}  // namespace importing
