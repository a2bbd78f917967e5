/*
 * Holds the fixed list of columns that refer to other rows, for callers that build SQL from it. A
 * column whose target depends on the row's type has one entry for each target, told apart by
 * `when`.
 */
#include "import/stages/RunReferences.h"

#include <algorithm>

namespace importing {

const std::vector<Reference>& references() {
  using K = RowKind;
  // Built once, so the returned reference stays valid. The conditions on MP_POINTE_SUR exclude one
  // another: type 'A' with table 'F' matches only the family event entry, and a null type counts
  // as 'I'. They mirror the type conditions of the media link stages, so a change to one needs the
  // same change in the other.
  static const std::vector<Reference> list = {
      {"INDIVIDU", "CLE_PERE", K::Individual, {}},
      {"INDIVIDU", "CLE_MERE", K::Individual, {}},
      {"MULTIMEDIA", "MULTI_INDIVIDU", K::Individual, {}, false},
      {"ADRESSES_IND", "ADR_KLE_IND", K::Individual, {}},
      {"EVENEMENTS_IND", "EV_IND_KLE_FICHE", K::Individual, {}},
      {"T_UNION", "UNION_MARI", K::Individual, {}},
      {"T_UNION", "UNION_FEMME", K::Individual, {}},
      {"EVENEMENTS_FAM", "EV_FAM_KLE_FAMILLE", K::Union, {}},
      {"T_ASSOCIATIONS", "ASSOC_KLE_ASSOCIE", K::Individual, {}},
      {"T_ASSOCIATIONS", "ASSOC_KLE_IND", K::Individual, "r.ASSOC_TABLE='I'"},
      // A family association names its family event twice.
      {"T_ASSOCIATIONS", "ASSOC_KLE_IND", K::FamilyEvent, "r.ASSOC_TABLE='U'"},
      {"T_ASSOCIATIONS", "ASSOC_EVENEMENT", K::IndividualEvent,
       "r.ASSOC_TABLE='I'"},
      {"T_ASSOCIATIONS", "ASSOC_EVENEMENT", K::FamilyEvent,
       "r.ASSOC_TABLE='U'"},
      {"SOURCES_RECORD", "DATA_ID", K::IndividualEvent, "r.TYPE_TABLE='I'"},
      {"SOURCES_RECORD", "DATA_ID", K::FamilyEvent, "r.TYPE_TABLE='F'"},
      {"MEDIA_POINTEURS", "MP_MEDIA", K::Multimedia, {}},
      {"MEDIA_POINTEURS", "MP_CLE_INDIVIDU", K::Individual, {}},
      {"MEDIA_POINTEURS", "MP_POINTE_SUR", K::Individual,
       "(r.MP_TYPE_IMAGE='I' or r.MP_TYPE_IMAGE is null)"},
      {"MEDIA_POINTEURS", "MP_POINTE_SUR", K::IndividualEvent,
       "r.MP_TYPE_IMAGE='A' and r.MP_TABLE='I'"},
      {"MEDIA_POINTEURS", "MP_POINTE_SUR", K::FamilyEvent,
       "r.MP_TYPE_IMAGE='A' and r.MP_TABLE='F'"},
      {"MEDIA_POINTEURS", "MP_POINTE_SUR", K::Source, "r.MP_TYPE_IMAGE='F'"},
      {"NOM_ATTACHEMENT", "ID_INDI", K::Individual, {}},
  };
  return list;
}

}  // namespace importing
