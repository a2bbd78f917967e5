#include "browse/Browse.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "core/FolderEntry.h"
#include "database/Text.h"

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

const SideTexts& textsOf(const Side& side) {
  return side.kind == SideKind::Origin ? kOriginTexts : kDestinationTexts;
}

// Connects one side and lists its folders. Returns false when the connect
// operation stopped (connection failure, refused version).
bool connectSide(Workspace& ws, Side& side) {
  const SideTexts& texts = textsOf(side);
  side.connection.disconnect();
  side.connection.setDatabaseName(side.view.fileName());
  try {
    side.connection.connect();
  } catch (const std::exception&) {
    ws.report.messageBox(texts.connectionError);
    return false;
  }

  // The version and folder queries are not guarded: an error there reaches
  // the default error report.
  database::Query work(side.connection);
  work.add("select FIRST(1) VER_VERSION FROM T_VERSION_BASE");
  work.open();
  const std::string version = database::fromLatin1(work.field("VER_VERSION").asText());
  side.view.setVersionLabel(texts.versionPrefix + version);
  if (versionBelow(version, texts.threshold)) {
    if (side.kind == SideKind::Origin) {
      ws.report.messageBox("Attention BASE : Version: " + version + "\r\n" +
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
  work.setText("select CLE_DOSSIER,NOM_DOSSIER FROM DOSSIER ORDER BY CLE_DOSSIER");
  work.open();
  std::vector<std::string> entries;
  for (; !work.eof(); work.next()) {
    entries.push_back(makeFolderEntry(
        work.field("CLE_DOSSIER").asText(),
        database::fromLatin1(work.field("NOM_DOSSIER").asText())));
  }
  side.view.setFolderEntries(entries);
  work.close();

  ws.report.statusLine(texts.connected);
  ws.report.processPendingMessages();
  return true;
}

// Takes the selected entry of one side: key variable, grid and counter.
void selectionChange(Workspace& ws, Side& side) {
  const SideTexts& texts = textsOf(side);
  ws.report.hourglass(true);
  try {
    const int selected = side.view.selectedFolder();
    side.folderKey = folderKeyOf(selected >= 0 ? side.view.folderEntry(selected) : "");
    side.gridQuery.close();
    side.gridQuery.param("dossier").setInteger(folderKeyValue(side.folderKey));
    side.gridQuery.open();
    std::vector<GridRow> rows;
    for (; !side.gridQuery.eof(); side.gridQuery.next()) {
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
  } catch (const std::exception&) {
    ws.report.messageBox(texts.connectionError);
  }
  ws.report.hourglass(false);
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

void ButtonBaseSourceClick(Workspace& ws) {
  if (!connectSide(ws, ws.origin)) return;
  ws.origin.view.selectFolder(0);
  ComboBoxDossierSourceChange(ws);
}

void ComboBoxDossierSourceChange(Workspace& ws) { selectionChange(ws, ws.origin); }

void InitBaseCible(Workspace& ws) { connectSide(ws, ws.destination); }

void ButtonBaseCibleClick(Workspace& ws) {
  InitBaseCible(ws);
  ws.destination.view.selectFolder(0);
  ComboBoxDossierCibleChange(ws);
}

void ComboBoxDossierCibleChange(Workspace& ws) {
  selectionChange(ws, ws.destination);
}

}  // namespace browse
