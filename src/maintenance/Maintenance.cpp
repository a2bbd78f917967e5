#include "maintenance/Maintenance.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "browse/Browse.h"
#include "core/FolderEntry.h"
#include "core/OffThread.h"
#include "database/Error.h"
#include "database/Query.h"
#include "database/Text.h"
#include "maintenance/CommandFrame.h"

namespace maintenance {
namespace {

constexpr const char* kNoDestinationBase =
    "Opération interdite\r\nBase de destination non définie";
constexpr const char* kLastFolder =
    "Opération interdite\r\nIl doit rester au moins un dossier dans la base";
constexpr const char* kFolderInfos =
    "Vous pouvez changer le nom et les informations de ce dossier";
constexpr std::size_t kNameLength = 30;  // characters of NOM_DOSSIER

bool isBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// A folder name as typed: blanks and control characters removed at both
// ends, then cut to the width of NOM_DOSSIER.
std::string folderName(std::string_view typed) {
  std::size_t first = 0;
  std::size_t last = typed.size();
  while (first < last && isBlank(typed[first])) ++first;
  while (last > first && isBlank(typed[last - 1])) --last;
  return std::string(
      firstCharacters(typed.substr(first, last - first), kNameLength));
}

// The name as the database stores it, or nothing (after telling the user)
// when it holds a character ISO8859_1 cannot hold: such a name is refused
// rather than stored altered.
std::optional<std::string> storableName(Workspace& ws,
                                        const std::string& name) {
  try {
    return database::toLatin1(name);
  } catch (const database::EncodingError& error) {
    // The layer's text names the character and the character set.
    ws.report.messageBox("Opération interdite\r\nNom de dossier \"" + name +
                         "\" refusé\r\n" + error.what());
    return std::nullopt;
  }
}

// The frame of the commands that rewrite the destination: hourglass and busy
// lock, the grid query closed, the work on one work query, commit retaining,
// then the refresh; the lock and the hourglass are given back last. The work
// runs beside the window, which stays alive meanwhile: a termination signal
// cancels the running statement, which rolls everything back, and ends the
// program at once.
template <typename Work>
void rewriteDestination(Workspace& ws, Work work, void (*refresh)(Workspace&)) {
  Hourglass hourglass(ws.report);
  BusyLock busy(ws.report);
  Side& side = ws.destination;
  side.gridQuery.close();
  database::Query query(side.connection);
  whileWindowWaits(ws.report, side.connection, [&] { work(query); });
  side.connection.commitRetaining();
  refresh(ws);
}

// The selected destination folder's key as a decimal literal; anything but
// an integer is refused before it can reach a statement.
std::string folderLiteral(const Workspace& ws) {
  return std::to_string(ws.destination.folder.key());
}

// Runs the procedure that deletes everything the folder holds.
void deleteFolderContents(Workspace& ws, database::Query& work) {
  work.setText("execute procedure PROC_VIDE_DOSSIER(" + folderLiteral(ws) +
               ")");
  work.execute();
  work.close();
}

}  // namespace

void createFolder(Workspace& ws) {
  Side& side = ws.destination;
  if (!side.connection.isConnected()) {
    ws.report.messageBox(kNoDestinationBase);
    return;
  }
  const auto typed = ws.report.inputBox(
      "Création nouveau dossier", "Nom du nouveau dossier:", "Nouveau Dossier");
  if (!typed) return;
  const std::string name = folderName(*typed);
  const auto stored = storableName(ws, name);
  if (!stored) return;

  side.gridQuery.close();
  database::Query work(side.connection);
  work.setText("select gen_id(GEN_DOSSIER,1)as cle from rdb$database");
  work.open();
  // The generator's value, refused if it cannot be a folder key.
  const int key = folderKeyValue(work.field("cle").asText());
  work.close();

  work.clear();
  work.add("insert into DOSSIER (CLE_DOSSIER,NOM_DOSSIER,DS_VERROU,DS_INFOS)");
  work.add("values (" + std::to_string(key) + ",:nom,0,'" + kFolderInfos +
           "')");
  work.param("nom").setText(*stored);
  work.execute();
  work.close();
  side.connection.commitRetaining();

  browse::listDestinationFolders(ws);
  side.view.selectFolder(side.view.folderCount() - 1);
  browse::selectDestinationFolder(ws);
}

void renameFolder(Workspace& ws) {
  Side& side = ws.destination;
  if (!side.connection.isConnected()) {
    ws.report.messageBox(kNoDestinationBase);
    return;
  }
  const std::string key = folderLiteral(ws);
  database::Query work(side.connection);
  work.setText("select NOM_DOSSIER from DOSSIER where CLE_DOSSIER=" + key);
  work.open();
  const std::string current =
      work.eof() ? std::string()
                 : database::fromLatin1(work.field("NOM_DOSSIER").asText());
  work.close();

  const auto typed = ws.report.inputBox("Modification du nom du dossier",
                                        "Nouveau nom du dossier:", current);
  if (!typed) return;
  const std::string name = folderName(*typed);
  const auto stored = storableName(ws, name);
  if (!stored) return;

  work.setText("update DOSSIER set NOM_DOSSIER=:nom where CLE_DOSSIER=" + key);
  work.param("nom").setText(*stored);
  work.execute();
  work.close();
  side.connection.commitRetaining();

  const int selected = side.view.selectedFolder();
  if (selected >= 0)
    side.view.setFolderEntry(selected,
                             makeFolderEntry(side.folder.key(), name));
}

void emptyFolder(Workspace& ws) {
  Side& side = ws.destination;
  if (!side.connection.isConnected()) {
    ws.report.messageBox(kNoDestinationFolder);
    return;
  }
  // Enter must not empty a folder: the question defaults to "Annuler".
  if (!ws.report.confirm("Vidage du dossier de destination",
                         "ATTENTION\r\nEn poursuivant vous supprimerez le "
                         "contenu\r\ndu dossier de destination en cours",
                         ReportingMeans::Default::Cancel))
    return;

  rewriteDestination(
      ws, [&ws](database::Query& work) { deleteFolderContents(ws, work); },
      browse::selectDestinationFolder);
}

void deleteFolder(Workspace& ws) {
  Side& side = ws.destination;
  // The one-folder rule comes first, even before the connection test.
  if (side.view.folderCount() <= 1) {
    ws.report.messageBox(kLastFolder);
    return;
  }
  if (!side.connection.isConnected()) {
    ws.report.messageBox(kNoDestinationFolder);
    return;
  }
  if (!ws.report.confirm(
          "Suppression du dossier de destination",
          "ATTENTION\r\nEn poursuivant vous supprimerez le contenu\r\ndu "
          "dossier de destination en cours\r\net le dossier lui-même",
          ReportingMeans::Default::Cancel))
    return;

  rewriteDestination(
      ws,
      [&ws](database::Query& work) {
        deleteFolderContents(ws, work);
        work.clear();
        work.add("delete from DOSSIER");
        work.add("where CLE_DOSSIER=" + folderLiteral(ws));
        work.execute();
        work.close();
      },
      browse::connectDestination);
}

void emptyDatabase(Workspace& ws) {
  Side& side = ws.destination;
  // Asked before anything is tested.
  if (!ws.report.confirm("Vidage de la base de destination",
                         "ATTENTION\r\nEn poursuivant vous supprimerez le "
                         "contenu et\r\nréinitialiserez la base de destination "
                         "en cours",
                         ReportingMeans::Default::Cancel))
    return;
  if (!side.connection.isConnected()) {
    ws.report.messageBox(kNoDestinationBase);
    return;
  }
  ws.report.processPendingMessages();

  rewriteDestination(
      ws,
      [](database::Query& work) {
        work.setText("execute procedure PROC_VIDE_BASE(0)");
        work.execute();
        work.close();
        work.clear();
        work.add(
            "insert into DOSSIER (CLE_DOSSIER,NOM_DOSSIER,DS_VERROU,DS_INFOS)");
        work.add("select gen_id(GEN_DOSSIER,1),'Premier dossier',0,");
        work.add(std::string("'") + kFolderInfos + "' from rdb$database");
        work.execute();
        work.close();
      },
      browse::connectDestination);
}

}  // namespace maintenance
