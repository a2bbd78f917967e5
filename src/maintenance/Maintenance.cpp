#include "maintenance/Maintenance.h"

#include <stdlib.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "browse/Browse.h"
#include "core/FolderEntry.h"
#include "database/Error.h"
#include "database/Query.h"
#include "database/Service.h"
#include "database/Text.h"

namespace maintenance {
namespace {

constexpr const char* kNoDestinationBase =
    "Opération interdite\r\nBase de destination non définie";
constexpr const char* kNoDestinationFolder =
    "Opération interdite\r\nDossier de destination non défini";
constexpr const char* kLastFolder =
    "Opération interdite\r\nIl doit rester au moins un dossier dans la base";
constexpr const char* kFolderInfos =
    "Vous pouvez changer le nom et les informations de ce dossier";
constexpr std::size_t kNameLength = 30;         // characters of NOM_DOSSIER
constexpr std::size_t kServerPathLength = 200;  // characters

bool isContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The first `count` characters of a UTF-8 text (never splits a character).
std::string_view firstCharacters(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; pos < text.size() && n < count; ++n) {
    ++pos;
    while (pos < text.size() && isContinuationByte(text[pos])) ++pos;
  }
  return text.substr(0, pos);
}

// The number of characters of a UTF-8 text.
std::size_t characterCount(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    if (!isContinuationByte(c)) ++n;
  return n;
}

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

// Text from the server shown to the user: kept when it is UTF-8, otherwise
// taken as ISO8859_1 bytes (a file name in the server's own encoding).
std::string displayable(std::string_view text) {
  return database::isValidUtf8(text) ? std::string(text)
                                     : database::fromLatin1(text);
}

// The hourglass and the busy lock taken for a command; given back in the
// command's own order on its normal paths, and in any case when an error the
// command does not catch ends it, so the window never stays locked.
template <void (ReportingMeans::*Means)(bool)>
class HeldMeans {
 public:
  explicit HeldMeans(ReportingMeans& report) : report_(report) {
    (report_.*Means)(true);
  }
  ~HeldMeans() { release(); }
  void release() {
    if (on_) (report_.*Means)(false);
    on_ = false;
  }
  HeldMeans(const HeldMeans&) = delete;
  HeldMeans& operator=(const HeldMeans&) = delete;

 private:
  ReportingMeans& report_;
  bool on_ = true;
};

using Hourglass = HeldMeans<&ReportingMeans::hourglass>;
using BusyLock = HeldMeans<&ReportingMeans::busyLock>;

// The frame of the commands that rewrite the destination: hourglass and busy
// lock, the grid query closed, the work on one work query, commit retaining,
// then the refresh; the lock and the hourglass are given back last.
template <typename Work>
void rewriteDestination(Workspace& ws, Work work, void (*refresh)(Workspace&)) {
  Hourglass hourglass(ws.report);
  BusyLock busy(ws.report);
  Side& side = ws.destination;
  side.gridQuery.close();
  database::Query query(side.connection);
  work(query);
  side.connection.commitRetaining();
  refresh(ws);
}

// The progress memo shown while the optimisation runs; hidden again when an
// error the command does not catch ends it.
class ShownMemo {
 public:
  explicit ShownMemo(ProgressMemo& memo) : memo_(memo) {
    memo_.clear();
    memo_.setVisible(true);
  }
  ~ShownMemo() {
    if (shown_) memo_.setVisible(false);
  }
  void hide() {
    if (shown_) memo_.setVisible(false);
    shown_ = false;
  }
  ShownMemo(const ShownMemo&) = delete;
  ShownMemo& operator=(const ShownMemo&) = delete;

 private:
  ProgressMemo& memo_;
  bool shown_ = true;
};

// The selected destination folder's key as a decimal literal; anything but
// an integer is refused before it can reach a statement.
std::string folderLiteral(const Workspace& ws) {
  return std::to_string(folderKeyValue(ws.destination.folderKey));
}

// Runs the procedure that deletes everything the folder holds.
void emptyFolder(Workspace& ws, database::Query& work) {
  work.setText("execute procedure PROC_VIDE_DOSSIER(" + folderLiteral(ws) +
               ")");
  work.execute();
  work.close();
}

// --- Optimisation -----------------------------------------------------------

// Where the backup goes: a private directory made for the run (local case),
// or the bare name on the server.
struct BackupPlace {
  database::ServiceTarget target;
  std::filesystem::path directory;  // empty in the server case
};

BackupPlace backupPlace(const std::string& path) {
  BackupPlace place;
  const std::size_t colon = path.find(':');
  // c, the position of the first colon counting from 1 (0 when none).
  const std::size_t c = colon == std::string::npos
                            ? 0
                            : characterCount(path.substr(0, colon)) + 1;
  if (c <= 2) {
    place.target.tcp = false;
    place.target.databasePath = path;
    // A fixed, guessable name in a shared folder could be pre-created or
    // read by others; the run's own directory (mode 0700) cannot.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "importation-XXXXXX")
            .string();
    if (!::mkdtemp(pattern.data()))
      throw std::system_error(
          errno, std::generic_category(),
          "Impossible de créer le dossier temporaire " + pattern);
    place.directory = pattern;
    place.target.backupFile = (place.directory / "optimisation.fbk").string();
  } else {
    place.target.tcp = true;
    place.target.server = path.substr(0, colon);
    place.target.databasePath = std::string(firstCharacters(
        std::string_view(path).substr(colon + 1), kServerPathLength));
    place.target.backupFile = "optimisation.fbk";
  }
  return place;
}

// JvUIBBackupVerbose / JvUIBRestoreVerbose: one progress line to the memo,
// then let the window repaint.
void progressLine(Workspace& ws, const std::string& line) {
  ws.memo.appendLine(displayable(line));
  ws.report.processPendingMessages();
}

}  // namespace

void MenuItem1Click(Workspace& ws) {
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
  const std::string key = work.field("cle").asText();
  work.close();

  work.clear();
  work.add("insert into DOSSIER (CLE_DOSSIER,NOM_DOSSIER,DS_VERROU,DS_INFOS)");
  work.add("values (" + std::to_string(folderKeyValue(key)) + ",:nom,0,'" +
           kFolderInfos + "')");
  work.param("nom").setText(*stored);
  work.execute();
  work.close();
  side.connection.commitRetaining();

  browse::InitBaseCible(ws);
  side.view.selectFolder(side.view.folderCount() - 1);
  browse::ComboBoxDossierCibleChange(ws);
}

void MenuItem2Click(Workspace& ws) {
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
    side.view.setFolderEntry(selected, makeFolderEntry(side.folderKey, name));
}

void MenuItem3Click(Workspace& ws) {
  Side& side = ws.destination;
  if (!side.connection.isConnected()) {
    ws.report.messageBox(kNoDestinationFolder);
    return;
  }
  if (!ws.report.confirm("Vidage du dossier de destination",
                         "ATTENTION\r\nEn poursuivant vous supprimerez le "
                         "contenu\r\ndu dossier de destination en cours"))
    return;

  rewriteDestination(
      ws, [&ws](database::Query& work) { emptyFolder(ws, work); },
      browse::ComboBoxDossierCibleChange);
}

void MenuItem4Click(Workspace& ws) {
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
          "dossier de destination en cours\r\net le dossier lui-même"))
    return;

  rewriteDestination(
      ws,
      [&ws](database::Query& work) {
        emptyFolder(ws, work);
        work.clear();
        work.add("delete from DOSSIER");
        work.add("where CLE_DOSSIER=" + folderLiteral(ws));
        work.execute();
        work.close();
      },
      browse::ButtonBaseCibleClick);
}

void MenuItemVideBaseClick(Workspace& ws) {
  Side& side = ws.destination;
  // Asked before anything is tested.
  if (!ws.report.confirm("Vidage de la base de destination",
                         "ATTENTION\r\nEn poursuivant vous supprimerez le "
                         "contenu et\r\nréinitialiserez la base de destination "
                         "en cours"))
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
      browse::ButtonBaseCibleClick);
}

void MenuItemOptimiseBaseClick(Workspace& ws) {
  Side& side = ws.destination;
  if (!side.connection.isConnected()) {
    ws.report.messageBox(kNoDestinationBase);
    return;
  }
  Hourglass hourglass(ws.report);
  const std::string connectedName = side.connection.databaseName();
  side.connection.disconnect();
  BusyLock busy(ws.report);
  ShownMemo memo(ws.memo);
  // The edit's text, not the open connection: a path edited since
  // connecting is the one optimised.
  const std::string path = side.view.fileName();
  ws.report.statusLine("Optimisation de " + path + " en cours.");
  ws.report.processPendingMessages();

  // Backup. Its failure leaves the database untouched.
  BackupPlace place;
  try {
    place = backupPlace(path);
    database::runBackup(place.target, [&ws](const std::string& line) {
      progressLine(ws, line);
    });
  } catch (const std::exception& error) {
    if (!place.directory.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(place.directory, ignored);
    }
    ws.report.messageBox(displayable(error.what()));
    memo.hide();
    browse::ButtonBaseCibleClick(ws);
    busy.release();
    ws.report.statusLine("Sauvegarde avortée.");
    ws.report.processPendingMessages();
    hourglass.release();
    return;
  }

  // Restore over the database. From here the backup file may be the only
  // whole copy of the database, so a failed restore keeps it and says where.
  try {
    database::runRestore(place.target, [&ws](const std::string& line) {
      progressLine(ws, line);
    });
  } catch (const std::exception& error) {
    hourglass.release();
    std::string message = displayable(error.what());
    if (!place.directory.empty())
      message +=
          "\r\nLa sauvegarde est conservée dans " + place.target.backupFile;
    else
      message += "\r\nLa sauvegarde est conservée sur le serveur " +
                 place.target.server + " : " + place.target.backupFile;
    ws.report.messageBox(message);
    ws.report.statusLine("Restauration avortée.");
    ws.report.processPendingMessages();
    browse::ButtonBaseCibleClick(ws);
    memo.hide();
    busy.release();
    return;
  }

  // The local backup file is no longer needed; the server's is left where
  // the server put it.
  if (!place.directory.empty()) {
    std::error_code error;
    const bool removed =
        std::filesystem::remove(place.target.backupFile, error);
    if (!removed || error) {
      hourglass.release();
      ws.report.messageBox("Suppression " + place.target.backupFile +
                           " impossible");
    } else if (!std::filesystem::remove(place.directory, error) || error) {
      hourglass.release();
      ws.report.messageBox("Suppression " + place.directory.string() +
                           " impossible");
    }
  }

  // The stored file size is stale after the rebuild. Cleared on the
  // database that was connected, under the name it had.
  side.connection.setDatabaseName(connectedName);
  side.connection.connect();
  {
    database::Query work(side.connection);
    work.setText("update t_version_base set octets_fichier=null");
    try {
      work.execute();
    } catch (const std::exception&) {
      // A database without the column keeps working; the failure has
      // already rolled the transaction back.
    }
    work.close();
  }
  side.connection.commit();
  side.connection.disconnect();

  memo.hide();
  browse::ButtonBaseCibleClick(ws);
  busy.release();
  ws.report.statusLine("Optimisation de " + path + " réussie.");
  ws.report.processPendingMessages();
  hourglass.release();
}

}  // namespace maintenance
