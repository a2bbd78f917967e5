#include "browse/Browse.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "core/ErrorText.h"
#include "core/FolderEntry.h"
#include "core/HeldMeans.h"
#include "database/Error.h"
#include "database/Text.h"
#include "rebuild/Journal.h"

namespace browse {
namespace {

// What differs between the two sides.
struct SideTexts {
  const char* connectionError;
  const char* versionPrefix;
  const char* threshold;
  const char* connected;
  const char* counterPrefix;
};

constexpr SideTexts kOriginTexts{
    "Erreur BASE : Impossible de se connecter à la base d'origine...",
    "Base d'origine version ", "3.00", "Base d'origine connectée.",
    "Individus à importer: "};

constexpr SideTexts kDestinationTexts{
    "Erreur BASE : Impossible de se connecter à la base de destination...",
    "Base de destination version ", "4.052", "Base de destination connectée.",
    "Individus dans le dossier de destination: "};

constexpr std::size_t kRowsBetweenRepaints = 4096;

const SideTexts& textsOf(const Side& side) {
  return side.kind == SideKind::Origin ? kOriginTexts : kDestinationTexts;
}

// The hint of the version label: which engine opened the database, so that
// a user sharing it with a server can see that the server has it.
std::string routeHint(const database::Connection& connection) {
  switch (connection.route()) {
    case database::Route::Embedded:
      return "Base ouverte par le moteur Firebird intégré au programme :\r\n"
             "aucun serveur Firebird de cet ordinateur ne l'a prise en "
             "charge.";
    case database::Route::LocalServer:
      return "Base ouverte par le serveur Firebird de cet ordinateur.";
    case database::Route::Server:
      break;
  }
  const std::string& name = connection.databaseName();
  return "Base ouverte par le serveur Firebird " +
         name.substr(0, name.find(':')) + ".";
}

// Whether the database is one of the genealogy application's: its version
// table tells.
bool isGenealogyDatabase(database::Connection& connection) {
  database::Query probe(connection);
  probe.add(
      "select 1 from RDB$RELATIONS where RDB$RELATION_NAME='T_VERSION_BASE'");
  probe.open();
  const bool found = !probe.eof();
  probe.close();
  return found;
}

// Connects one side and lists its folders. Returns false when the connect
// operation stopped (connection failure, refused version).
bool connectSide(Workspace& ws, Side& side) {
  const SideTexts& texts = textsOf(side);
  side.connection.disconnect();
  side.connection.setDatabaseName(side.view.fileName());
  // An optimisation stopped in its middle may have left the database shut
  // down, or its files beside it.
  const std::string settled = rebuild::settleInterrupted(side.view.fileName());
  if (!settled.empty()) {
    ws.report.statusLine(settled);
    ws.report.processPendingMessages();
  }
  try {
    side.connection.connect();
  } catch (const std::exception& error) {
    // The reason in French where the layer knows it, the server's own text
    // below, shown on demand.
    ws.report.messageBox(texts.connectionError, explainedText(error));
    return false;
  }
  side.view.setVersionHint(routeHint(side.connection));

  // Another program's database is not kept open: no command can act on it.
  if (!isGenealogyDatabase(side.connection)) {
    ws.report.messageBox(
        "Erreur BASE : Base non reconnue\r\n(table T_VERSION_BASE absente)");
    side.connection.disconnect();
    return false;
  }

  // The version and folder queries are not guarded: an error there reaches
  // the default error report.
  database::Query work(side.connection);
  work.add("select FIRST(1) VER_VERSION FROM T_VERSION_BASE");
  work.open();
  const std::string version =
      database::fromLatin1(work.field("VER_VERSION").asText());
  side.view.setVersionLabel(texts.versionPrefix + version);
  if (versionBelow(version, texts.threshold)) {
    if (side.kind == SideKind::Origin) {
      ws.report.messageBox(
          "Attention BASE : Version: " + version + "\r\n" +
          "Contrôler la base de destination après importation");
    } else {
      ws.report.messageBox("Erreur BASE : Version: " + version +
                           " trop basse pour l'importation");
      work.close();
      // A refused destination is not kept open: no import or maintenance
      // command can then act on it.
      side.connection.disconnect();
      return false;
    }
  }
  work.close();
  work.setText(
      "select CLE_DOSSIER,NOM_DOSSIER FROM DOSSIER ORDER BY CLE_DOSSIER");
  work.open();
  std::vector<FolderListEntry> entries;
  for (; !work.eof(); work.next()) {
    const int key = work.field("CLE_DOSSIER").asInteger();
    entries.push_back(
        {key, makeFolderEntry(key, database::fromLatin1(
                                       work.field("NOM_DOSSIER").asText()))});
  }
  side.view.setFolderEntries(entries);
  work.close();

  ws.report.statusLine(settled.empty() ? std::string(texts.connected)
                                       : texts.connected + (" " + settled));
  ws.report.processPendingMessages();
  return true;
}

// Takes the selected entry of one side: key variable, grid and counter.
void selectionChange(Workspace& ws, Side& side) {
  const SideTexts& texts = textsOf(side);
  // Given back at the end whatever happens: a command that calls this as
  // its refresh ends with the default cursor.
  Hourglass hourglass(ws.report);
  try {
    const int selected = side.view.selectedFolder();
    side.folder.choose(side.view.folderKeyAt(selected));
    side.gridQuery.close();
    side.gridQuery.param("dossier").setInteger(side.folder.key());
    side.gridQuery.open();
    std::vector<GridRow> rows;
    for (; !side.gridQuery.eof(); side.gridQuery.next()) {
      // A folder of many thousands: the window repaints meanwhile.
      if (rows.size() % kRowsBetweenRepaints == kRowsBetweenRepaints - 1)
        ws.report.processPendingMessages();
      GridRow row;
      for (int column = 0; column < 3; ++column) {
        const database::Field field = side.gridQuery.field(column);
        if (!field.isNull()) row[column] = database::fromLatin1(field.asText());
      }
      rows.push_back(std::move(row));
    }
    const std::size_t count = rows.size();
    side.view.setGridRows(std::move(rows));
    side.view.setCounterLabel(texts.counterPrefix + std::to_string(count));
  } catch (const database::ServerNotAnswering&) {
    // The user gave the server up: the command ends as any other does.
    throw;
  } catch (const std::exception& error) {
    // Without a connection the failure is the one the connect operation
    // already told: an empty key or a closed connection would only mislead.
    ws.report.messageBox(texts.connectionError, side.connection.isConnected()
                                                    ? explainedText(error)
                                                    : std::string());
  }
}

}  // namespace

bool versionBelow(const std::string& version, const std::string& threshold) {
  // Byte-wise, as unsigned bytes; on a common prefix the shorter is smaller.
  return std::lexicographical_compare(
      version.begin(), version.end(), threshold.begin(), threshold.end(),
      [](char a, char b) {
        return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
      });
}

void connectOrigin(Workspace& ws) {
  if (!connectSide(ws, ws.origin)) return;
  ws.origin.view.selectFolder(0);
  selectOriginFolder(ws);
}

void selectOriginFolder(Workspace& ws) { selectionChange(ws, ws.origin); }

void listDestinationFolders(Workspace& ws) { connectSide(ws, ws.destination); }

void connectDestination(Workspace& ws) {
  listDestinationFolders(ws);
  ws.destination.view.selectFolder(0);
  selectDestinationFolder(ws);
}

void selectDestinationFolder(Workspace& ws) {
  selectionChange(ws, ws.destination);
}

}  // namespace browse
