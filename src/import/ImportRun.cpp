#include "import/ImportRun.h"

#include <exception>
#include <optional>
#include <string>

#include "browse/Browse.h"
#include "core/FolderEntry.h"
#include "database/Text.h"
#include "import/KeyMapping.h"
#include "import/RowCopy.h"
#include "import/Stages.h"

namespace importing {
namespace {

// A stage whose failure shows its message and lets the run go on. After a
// destination statement failed the layer has already rolled back to the last
// commit, so nothing of the stage remains there.
template <typename Stage>
void guarded(RunContext& run, const char* message, Stage stage) {
  try {
    stage();
  } catch (...) {
    run.report.hourglass(false);
    run.report.messageBox(message);
    run.report.hourglass(true);
  }
}

void emptyMappingTable(RunContext& run) {
  run.writer.clear();
  run.writer.add("DELETE FROM  TQ_CONSANG");
  run.writer.execute();
  run.writer.close();
}

// From the working objects to the tag refresh. Any error that escapes ends
// the run.
void runStages(Workspace& ws) {
  database::Connection& destination = ws.destination.connection;
  const int originFolder = folderKeyValue(ws.origin.folderKey);
  const int destinationFolder = folderKeyValue(ws.destination.folderKey);
  // An unrepresentable character in the path stops the run before anything
  // is written.
  const std::string markerPath =
      database::toLatin1(ws.origin.connection.databaseName()) + " dossier " +
      ws.origin.folderKey + " dans dossier " + ws.destination.folderKey;

  // The working objects, in their order of creation.
  KeyMapping mapping(destination);
  std::optional<database::Query> reader(std::in_place, ws.origin.connection);
  reader->setKeepRows(false);  // one pass over possibly large results
  database::Query writer(destination);
  std::string blobBuffer;

  RunContext run{ws.report, destination, *reader, writer, mapping, blobBuffer};
  run.originFolder = originFolder;
  run.destinationFolder = destinationFolder;

  run.markerKey = mapping.AllocateKey("T_IMPORT_GEDCOM");
  writer.add(
      "insert into T_IMPORT_GEDCOM (IG_ID,IG_PATH) values(:IG_ID,:IG_PATH)");
  writer.param("IG_ID").setInteger(run.markerKey);
  writer.param("IG_PATH").setText(markerPath);
  writer.execute();
  // Whatever an interrupted run left there, this run starts empty.
  emptyMappingTable(run);

  importIndividuals(run);
  importMultimedia(run);
  importAddresses(run);
  importIndividualEvents(run);
  importUnions(run);
  importFamilyEvents(run);
  importIndividualAssociations(run);
  importFamilyAssociations(run);
  destination.commitRetaining();

  guarded(run,
          "Table SOURCES_RECORD non transférée,\r\n"
          "vérifier les sources après importation.",
          [&] { importSources(run); });
  destination.commitRetaining();
  blobBuffer.clear();
  blobBuffer.shrink_to_fit();

  guarded(run,
          "Table MEDIA_POINTEURS absente,\r\n"
          "vérifier les médias après importation.",
          [&] { importMediaLinks(run); });
  destination.commitRetaining();

  guarded(run, "Table NOM_ATTACHEMENT absente ou vide.",
          [&] { importNameAttachments(run); });

  reader.reset();  // what follows uses the writer only
  emptyMappingTable(run);
  destination.commitRetaining();

  guarded(run,
          "Procédure PROC_MAJ_TAGS absente de la nouvelle base.\r\n"
          "Présente à partir de la version de base 5.055 seulement.",
          [&] { refreshTags(run); });
  // Leaving this scope releases the writer and the three mapping statements.
}

}  // namespace

void ButtonImporterClick(Workspace& ws) {
  if (!ws.origin.connection.isConnected() ||
      !ws.destination.connection.isConnected()) {
    ws.report.messageBox(
        "Opération interdite\r\nDossier d'origine ou de destination non "
        "défini");
    return;
  }
  if (ws.origin.connection.databaseName() ==
          ws.destination.connection.databaseName() &&
      ws.origin.folderKey == ws.destination.folderKey) {
    ws.report.messageBox(
        "Importation interdite\r\nDossiers d'origine et de destination "
        "identiques");
    return;
  }

  ws.report.hourglass(true);
  ws.report.busyLock(true);
  try {
    ws.report.statusLine("Importation en cours....");
    ws.report.processPendingMessages();
    ws.destination.gridQuery.close();
    runStages(ws);

    ws.origin.gridQuery.close();
    ws.origin.connection.commit();
    ws.origin.view.setCounterLabel("Individus à importer: 0");
    ws.origin.view.clearGrid();
    browse::ComboBoxDossierCibleChange(ws);
    ws.destination.connection.commitRetaining();
  } catch (const std::exception& error) {
    // The destination goes back to its last commit, so no half-written run
    // can be made durable by a later commit of another command.
    try {
      ws.destination.connection.rollback();
    } catch (...) {
    }
    ws.report.hourglass(false);
    ws.report.busyLock(false);
    ws.report.errorReport(error.what());
    return;
  }
  ws.report.statusLine("Importation terminée.");
  ws.report.busyLock(false);
  ws.report.processPendingMessages();
}

}  // namespace importing
