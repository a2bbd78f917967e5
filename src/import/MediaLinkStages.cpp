/*
 * Copies MEDIA_POINTEURS in four passes, for links to individuals, individual events, family
 * events and sources. A table holds what differs between the passes, and mediaLinkStage joins it
 * to the shared SQL, columns and filters before copyRows runs the result. Keys are translated
 * through TQ_CONSANG, so the passes need the mappings of all those tables and of MULTIMEDIA, and
 * must finish before the run empties that table.
 */
#include <optional>
#include <string>
#include <vector>

#include "import/Stages.h"

namespace importing {
namespace {

// What tells the four variants apart.
struct Variant {
  // Holds the FROM and the start of the WHERE, because mediaLinkStage appends further conditions
  // that begin with AND. An OR in here needs its parentheses, or those conditions would bind to
  // its last term only.
  std::vector<std::string> typeCondition;
  // This text also supplies MP_IDENTITE and must end with a comma, as the destination folder
  // number follows it directly.
  const char* pointsOn;  // MP_POINTE_SUR and MP_TABLE in the insert
  // Starts with a comma because it comes right after the folder number: for folder 4 and type A
  // the insert ends in ":MP_IDENTITE,4,'A')".
  const char* typePiece;
  const char* prefix;
  // Empty for the links to individuals, which point on MP_CLE_INDIVIDU, a key the shared filters
  // already cover.
  std::optional<MappingKind> pointsOnKind;  // filter on MP_POINTE_SUR
  std::string_view pointsOnReason;          // when that filter leaves out
  Count count;
  bool eventsOfFolder;  // MP_POINTE_SUR must be an event of the folder
};

const std::vector<Variant>& variants() {
  // The literal ID in each subquery must equal the mapping kind of the same entry: 3, 5 and 6 for
  // the last three.
  static const std::vector<Variant> list = {
      {{" FROM MEDIA_POINTEURS WHERE (MP_TYPE_IMAGE='I' OR MP_TYPE_IMAGE IS "
        "NULL)"},
       "(select DECUJUS from TQ_CONSANG where ID=1 AND "
       "INDI=:MP_CLE_INDIVIDU),'I',:MP_IDENTITE,",
       ",'I'",
       "Importation MEDIA_POINTEURS sur individus ",
       std::nullopt,
       {},
       Count::EveryRowRead,
       false},
      {{" FROM MEDIA_POINTEURS WHERE MP_TYPE_IMAGE='A'", " AND MP_TABLE='I'"},
       "(select DECUJUS from TQ_CONSANG where ID=3 AND "
       "INDI=:MP_POINTE_SUR),'I',:MP_IDENTITE,",
       ",'A'",
       "Importation MEDIA_POINTEURS sur actes d'éve.individuels ",
       kIndividualEvent,
       "événement individuel non copié",
       Count::EveryRowRead,
       true},
      {{" FROM MEDIA_POINTEURS WHERE MP_TYPE_IMAGE='A'", " AND MP_TABLE='F'"},
       "(select DECUJUS from TQ_CONSANG where ID=5 AND "
       "INDI=:MP_POINTE_SUR),'F',:MP_IDENTITE,",
       ",'A'",
       "Importation MEDIA_POINTEURS sur actes d'éve.familiaux ",
       kFamilyEvent,
       kFamilyEventNotCopied,
       Count::CopiedRows,
       false},
      {{" FROM MEDIA_POINTEURS WHERE MP_TYPE_IMAGE='F'"},
       "(select DECUJUS from TQ_CONSANG where ID=6 AND "
       "INDI=:MP_POINTE_SUR),'F',:MP_IDENTITE,",
       ",'F'",
       "Importation MEDIA_POINTEURS sur sources ",
       kSource,
       "source non copiée",
       Count::CopiedRows,
       false},
  };
  return list;
}

}  // namespace

std::size_t mediaLinkVariants() { return variants().size(); }

StageDefinition mediaLinkStage(const FolderKeys& run, std::size_t index) {
  // An index past the last variant throws std::out_of_range.
  const Variant& variant = variants().at(index);
  StageDefinition stage;
  stage.table = "MEDIA_POINTEURS";
  stage.firstStatus = "Importation MEDIA_POINTEURS en cours...";
  stage.rowPrefix = variant.prefix;
  stage.select = {"select *"};
  stage.select.insert(stage.select.end(), variant.typeCondition.begin(),
                      variant.typeCondition.end());
  // Both ends of the link, individual and media, must belong to the origin folder.
  stage.select.insert(
      stage.select.end(),
      {" AND MP_CLE_INDIVIDU IN (SELECT CLE_FICHE FROM INDIVIDU",
       " WHERE KLE_DOSSIER=" + run.origin() + ")",
       " AND MP_MEDIA IN (SELECT MULTI_CLEF FROM MULTIMEDIA",
       " WHERE MULTI_DOSSIER=" + run.origin() + ")"});
  if (variant.eventsOfFolder)
    stage.select.insert(
        stage.select.end(),
        {" AND MP_POINTE_SUR IN (SELECT EV_IND_CLEF FROM EVENEMENTS_IND",
         " WHERE EV_IND_KLE_FICHE IN (SELECT CLE_FICHE FROM INDIVIDU",
         " WHERE KLE_DOSSIER=" + run.origin() + "))"});
  // The link's own key is drawn inside the insert, so the stage sets no newKey.
  stage.insert = {
      std::string(
          "insert into MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,"
          "MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) "
          "values((select CLE_UNIQUE from "
          "PROC_GET_CLEF_UNIQUE('MEDIA_POINTEURS')),(select DECUJUS from "
          "TQ_CONSANG where ID=2 AND INDI=:MP_MEDIA),(select DECUJUS from "
          "TQ_CONSANG where ID=1 AND INDI=:MP_CLE_INDIVIDU),") +
      variant.pointsOn + run.destinationText() + variant.typePiece + ")"};
  stage.columns = {
      {"MP_MEDIA", Kind::Integer, Use::Reference},
      {"MP_CLE_INDIVIDU", Kind::Integer, Use::Reference},
  };
  // An unmapped key would make its subquery yield null; these filters name the keys that need a
  // mapping and the reason given for a row left out.
  stage.filters = {{kMultimedia, "MP_MEDIA", "média non copié"},
                   {kIndividual, "MP_CLE_INDIVIDU", "individu non copié"}};
  // The first variant's insert has no :MP_POINTE_SUR parameter, so the column is added only for
  // the others.
  if (variant.pointsOnKind) {
    stage.columns.push_back({"MP_POINTE_SUR", Kind::Integer, Use::Reference});
    stage.filters.push_back(
        {*variant.pointsOnKind, "MP_POINTE_SUR", variant.pointsOnReason});
  }
  stage.columns.push_back({"MP_IDENTITE", Kind::Integer});
  // One numbering for the four variants, from 0 at the first.
  stage.counterStart =
      index == 0 ? CounterStart::Always : CounterStart::Continue;
  stage.count = variant.count;
  return stage;
}

void importMediaLinks(RunContext& run) {
  // Index 0 has to go first, since it restarts the numbering. An exception in one pass also skips
  // the later ones, as the run guards the loop as a whole.
  for (std::size_t i = 0; i < mediaLinkVariants(); ++i)
    copyRows(run, mediaLinkStage(run, i));
}

}  // namespace importing
