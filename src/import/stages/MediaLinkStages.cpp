/*
 * Builds the four copies of MEDIA_POINTEURS from one list of variants. mediaLinkStages walks that
 * list in order and mediaLinkStage turns each entry into a definition: the select, the columns
 * written, the filters and the numbering. The variants share the folder conditions and differ in
 * the type of link they read and in the kind of row MP_POINTE_SUR refers to. The keys are
 * translated through mappings, so the individuals, media, events and sources must have been copied
 * before these stages run.
 */
#include <optional>
#include <string>
#include <vector>

#include "import/stages/Stages.h"

namespace importing {
namespace {

// What tells the four variants apart.
struct Variant {
  // Starts with FROM and WHERE, because mediaLinkStage appends its own pieces, each opening with "
  // AND". A condition containing OR therefore needs its own parentheses, as in the first variant.
  std::vector<std::string> typeCondition;
  // An SQL literal with its quotes, since it goes to literal() as it stands.
  const char* table;  // MP_TABLE written
  // Written whatever the row held: the first variant also reads links whose type is null, and
  // these are written with 'I'.
  const char* type;   // MP_TYPE_IMAGE written
  const char* prefix;
  // What MP_POINTE_SUR names, and the filter on it; none: the individual
  // itself, the link's own MP_CLE_INDIVIDU.
  std::optional<MappingKind> pointsOnKind;
  // A view, so the text must outlive the list; string literals and the inline constants do.
  std::string_view pointsOnReason;  // when that filter leaves out
  Count count;
  // Used twice: it adds the condition on EVENEMENTS_IND to the select, and becomes the last field
  // of the MP_POINTE_SUR filter, which is likewise true for the media and individual filters.
  bool eventsOfFolder;  // MP_POINTE_SUR must be an event of the folder
};

const std::vector<Variant>& variants() {
  // Built at the first call and kept, so the references handed out stay valid. The order counts:
  // index 0 restarts the numbering, and the stages run in this order.
  static const std::vector<Variant> list = {
      {{" FROM MEDIA_POINTEURS WHERE (MP_TYPE_IMAGE='I' OR MP_TYPE_IMAGE IS "
        "NULL)"},
       "'I'",
       "'I'",
       "Importation MEDIA_POINTEURS sur individus ",
       std::nullopt,
       {},
       Count::EveryRowRead,
       false},
      {{" FROM MEDIA_POINTEURS WHERE MP_TYPE_IMAGE='A'", " AND MP_TABLE='I'"},
       "'I'",
       "'A'",
       "Importation MEDIA_POINTEURS sur actes d'éve.individuels ",
       MappingKind::IndividualEvent,
       "événement individuel non copié",
       Count::EveryRowRead,
       true},
      {{" FROM MEDIA_POINTEURS WHERE MP_TYPE_IMAGE='A'", " AND MP_TABLE='F'"},
       "'F'",
       "'A'",
       "Importation MEDIA_POINTEURS sur actes d'éve.familiaux ",
       MappingKind::FamilyEvent,
       kFamilyEventNotCopied,
       Count::CopiedRows,
       false},
      {{" FROM MEDIA_POINTEURS WHERE MP_TYPE_IMAGE='F'"},
       "'F'",
       "'F'",
       "Importation MEDIA_POINTEURS sur sources ",
       MappingKind::Source,
       "source non copiée",
       Count::CopiedRows,
       false},
  };
  return list;
}

}  // namespace

namespace {

// `index` is a place in variants(); at() throws when it is out of range.
StageDefinition mediaLinkStage(const FolderKeys& run, std::size_t index) {
  const Variant& variant = variants().at(index);
  StageDefinition stage;
  stage.table = "MEDIA_POINTEURS";
  stage.firstStatus = "Importation MEDIA_POINTEURS en cours...";
  stage.rowPrefix = variant.prefix;
  stage.select = {"select *"};
  stage.select.insert(stage.select.end(), variant.typeCondition.begin(),
                      variant.typeCondition.end());
  // Both conditions must hold: a link of this folder's individual to a medium of another folder is
  // not read.
  stage.select.insert(
      stage.select.end(),
      {" AND MP_CLE_INDIVIDU IN (SELECT CLE_FICHE FROM INDIVIDU",
       " WHERE KLE_DOSSIER=" + run.originText() + ")",
       " AND MP_MEDIA IN (SELECT MULTI_CLEF FROM MULTIMEDIA",
       " WHERE MULTI_DOSSIER=" + run.originText() + ")"});
  if (variant.eventsOfFolder)
    stage.select.insert(
        stage.select.end(),
        {" AND MP_POINTE_SUR IN (SELECT EV_IND_CLEF FROM EVENEMENTS_IND",
         " WHERE EV_IND_KLE_FICHE IN (SELECT CLE_FICHE FROM INDIVIDU",
         " WHERE KLE_DOSSIER=" + run.originText() + "))"});
  // Without a kind of its own, MP_POINTE_SUR is translated from MP_CLE_INDIVIDU, so both columns
  // name the same copied individual, whatever the origin's MP_POINTE_SUR held.
  stage.columns = {
      {"MP_CLEF", Source::ServerKey},
      translated("MP_MEDIA", MappingKind::Multimedia),
      translated("MP_CLE_INDIVIDU", MappingKind::Individual),
      variant.pointsOnKind
          ? translated("MP_POINTE_SUR", *variant.pointsOnKind)
          : translated("MP_POINTE_SUR", MappingKind::Individual,
                       "MP_CLE_INDIVIDU"),
      literal("MP_TABLE", variant.table),
      copied("MP_IDENTITE", Kind::Integer),
      literal("MP_KLE_DOSSIER", run.destinationText()),
      literal("MP_TYPE_IMAGE", variant.type),
  };
  // The select keeps the links of the folder's individuals and media (and,
  // for the individual events, of their events), all of which are copied.
  stage.filters = {
      {MappingKind::Multimedia, "MP_MEDIA", "média non copié", true},
      {MappingKind::Individual, "MP_CLE_INDIVIDU", "individu non copié", true}};
  // The first variant needs no third filter: its MP_POINTE_SUR comes from MP_CLE_INDIVIDU, which
  // is already filtered.
  if (variant.pointsOnKind)
    stage.filters.push_back({*variant.pointsOnKind, "MP_POINTE_SUR",
                             variant.pointsOnReason, variant.eventsOfFolder});
  // One numbering for the four variants, from 0 at the first.
  stage.counterStart =
      index == 0 ? CounterStart::Always : CounterStart::Continue;
  stage.count = variant.count;
  return stage;
}

}  // namespace

std::vector<StageDefinition> mediaLinkStages(const FolderKeys& run) {
  std::vector<StageDefinition> stages;
  for (std::size_t i = 0; i < variants().size(); ++i)
    stages.push_back(mediaLinkStage(run, i));
  return stages;
}

}  // namespace importing
