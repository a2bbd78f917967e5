#include <optional>
#include <string>

#include "import/Stages.h"

namespace importing {
namespace {

const NewKey kSourceKey{"SOURCES_RECORD", "ID", kSource,
                        /*recordBeforeInsert=*/true};

// The columns both steps copy, in the order of their statements. QUAY is a
// quality code, not a key: it travels unchanged.
std::vector<Column> sourceColumns(bool withDataId) {
  std::vector<Column> columns = {
      {"SOURCE_PAGE", Kind::Text},
      {"EVEN", Kind::Text},
      {"EVEN_ROLE", Kind::Text},
      {"DATA_ID", Kind::Integer, Use::Reference},
      {"DATA_EVEN", Kind::Text},
      {"DATA_EVEN_PERIOD", Kind::Text},
      {"DATA_EVEN_PLAC", Kind::Text},
      {"DATA_AGNC", Kind::Text},
      {"QUAY", Kind::Integer},
      {"AUTH", Kind::Blob},
      {"TITL", Kind::Blob},
      {"ABR", Kind::Text},
      {"PUBL", Kind::Blob},
      {"TEXTE", Kind::Blob},
      {"USER_REF", Kind::Blob},
      {"RIN", Kind::Text},
      {"CHANGE_NOTE", Kind::Blob},
  };
  // The family update finds its row by the translated DATA_ID instead.
  if (!withDataId) columns.erase(columns.begin() + 3);
  return columns;
}

constexpr const char* kFamilyWhere =
    " where DATA_ID=:DATA_ID AND KLE_DOSSIER=:KLE_DOSSIER AND TYPE_TABLE='F'";

}  // namespace

StageDefinition familySourcesStage(const FolderKeys& run) {
  StageDefinition stage;
  stage.table = "SOURCES_RECORD";
  stage.firstStatus = "Importation SOURCES_RECORD en cours...";
  stage.rowPrefix = "Maj SOURCES_RECORD famille ";
  stage.select = {"select *", " FROM SOURCES_RECORD WHERE TYPE_TABLE='F'",
                  " AND KLE_DOSSIER=" + run.origin()};
  stage.insert = {"update SOURCES_RECORD set",
                  " SOURCE_PAGE=:SOURCE_PAGE",
                  ",EVEN=:EVEN",
                  ",EVEN_ROLE=:EVEN_ROLE",
                  ",DATA_EVEN=:DATA_EVEN",
                  ",DATA_EVEN_PERIOD=:DATA_EVEN_PERIOD",
                  ",DATA_EVEN_PLAC=:DATA_EVEN_PLAC",
                  ",DATA_AGNC=:DATA_AGNC",
                  ",QUAY=:QUAY",
                  ",AUTH=:AUTH",
                  ",TITL=:TITL",
                  ",ABR=:ABR",
                  ",PUBL=:PUBL",
                  ",TEXTE=:TEXTE",
                  ",USER_REF=:USER_REF",
                  ",RIN=:RIN",
                  ",CHANGE_NOTE=:CHANGE_NOTE",
                  kFamilyWhere};
  stage.columns = sourceColumns(false);
  stage.filters = {{kFamilyEvent, "DATA_ID", kFamilyEventNotCopied}};
  stage.counterStart = CounterStart::Always;
  return stage;
}

StageDefinition individualSourcesStage(const FolderKeys& run) {
  StageDefinition stage;
  stage.table = "SOURCES_RECORD";
  stage.firstStatus = "Importation SOURCES_RECORD en cours...";
  stage.rowPrefix = "Création SOURCES_RECORD individuels ";
  stage.select = {"select *", " FROM SOURCES_RECORD WHERE TYPE_TABLE='I'",
                  " AND DATA_ID IN (SELECT EV_IND_CLEF FROM EVENEMENTS_IND",
                  " WHERE EV_IND_KLE_FICHE IN (SELECT CLE_FICHE FROM INDIVIDU",
                  " WHERE KLE_DOSSIER=" + run.origin() + "))"};
  stage.insert = {
      "insert into SOURCES_RECORD (ID,SOURCE_PAGE,EVEN,EVEN_ROLE,DATA_ID,"
      "DATA_EVEN,DATA_EVEN_PERIOD,DATA_EVEN_PLAC,DATA_AGNC,QUAY,AUTH,TITL,ABR,"
      "PUBL,TEXTE,USER_REF,RIN,CHANGE_DATE,CHANGE_NOTE,KLE_DOSSIER,TYPE_TABLE)"
      " values(:ID,:SOURCE_PAGE,:EVEN,:EVEN_ROLE,(select DECUJUS from "
      "TQ_CONSANG where ID=3 AND INDI=:DATA_ID),:DATA_EVEN,:DATA_EVEN_PERIOD,"
      ":DATA_EVEN_PLAC,:DATA_AGNC,:QUAY,:AUTH,:TITL,:ABR,:PUBL,:TEXTE,"
      ":USER_REF,:RIN,'now',:CHANGE_NOTE," +
      run.destinationText() + ",'I')"};
  stage.columns = sourceColumns(true);
  stage.newKey = &kSourceKey;
  // Numbering goes on from the family sources.
  stage.counterStart = CounterStart::Continue;
  return stage;
}

namespace {

// The destination already holds one family source per copied family event:
// it is found and overwritten, never inserted.
void updateFamilySources(RunContext& run) {
  database::Query lookup(run.destination);
  std::optional<database::Parameter> lookupDataId, lookupFolder;
  std::optional<database::Parameter> updateDataId, updateFolder;
  std::optional<database::Field> originId;

  StageDefinition stage = familySourcesStage(run);
  stage.onFirstRow = [&] {
    lookup.add("select ID from SOURCES_RECORD");
    lookup.add(kFamilyWhere);
    lookupDataId = lookup.param("DATA_ID");
    lookupFolder = lookup.param("KLE_DOSSIER");
    updateDataId = run.writer.param("DATA_ID");
    updateFolder = run.writer.param("KLE_DOSSIER");
    originId = run.reader.field("ID");
  };
  // The mapping is recorded as soon as the row is found, before the other
  // columns are read: a column an older origin cannot give does not lose it.
  stage.beforeBinding = [&](const std::vector<int>& found) {
    const int familyEvent = found[0];
    updateDataId->setInteger(familyEvent);
    updateFolder->setInteger(run.destinationFolder);
    lookupDataId->setInteger(familyEvent);
    lookupFolder->setInteger(run.destinationFolder);
    lookup.execute();
    // Without its row the source has no copy to point at: no mapping, and
    // the update then changes nothing.
    if (lookup.eof()) {
      run.summary.leftOut("SOURCES_RECORD",
                          "source familiale absente de la base de destination");
      return false;
    }
    run.mapping.RecordMapping(kSource, originId->asInteger(),
                              lookup.field(0).asInteger());
    return true;
  };
  copyRows(run, stage);
  lookup.close();
}

}  // namespace

void importSources(RunContext& run) {
  updateFamilySources(run);
  copyRows(run, individualSourcesStage(run));
}

}  // namespace importing
