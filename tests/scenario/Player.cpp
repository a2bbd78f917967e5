#include "Player.h"

#include <QAction>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <string>

#include "ScriptedReporting.h"
#include "core/FolderEntry.h"
#include "window/F_Main.h"
#include "window/FileNameEdit.h"
#include "window/GridModel.h"

namespace scenario {
namespace {

std::string text(const QString& qtext) { return qtext.toStdString(); }

QPushButton* buttonNamed(TFMain& window, const std::string& name) {
  static const std::pair<const char*, const char*> kCaptions[] = {
      {"Connecter-origin", "ButtonBaseSource"},
      {"Connecter-destination", "ButtonBaseCible"},
      {"Importer", "ButtonImporter"},
      {"Fermer", "btnClose"},
      {"Informations", "BitBtInfos"},
  };
  for (const auto& [caption, objectName] : kCaptions) {
    if (name == caption || name == objectName)
      return window.findChild<QPushButton*>(QString::fromLatin1(objectName));
  }
  return nullptr;
}

QAction* menuItemCaptioned(TFMain& window, const std::string& caption) {
  for (QMenu* menu : {window.popupMenuDossier(), window.popupMenuBase(),
                      window.popupMenuSource()}) {
    for (QAction* action : menu->actions())
      if (text(action->text()) == caption) return action;
  }
  return nullptr;
}

void dumpSide(TFMain& window, SideKind side, const char* versionLabel,
              const char* counterLabel, const char* list, const char* key,
              const char* grid, std::ostream& out) {
  out << "state: " << versionLabel << ": "
      << printable(text(window.versionLabel(side)->text())) << '\n';
  const QString hint = window.versionLabel(side)->toolTip();
  if (!hint.isEmpty())
    out << "state: hint of " << versionLabel << ": " << printable(text(hint))
        << '\n';
  out << "state: " << counterLabel << ": "
      << printable(text(window.counterLabel(side)->text())) << '\n';
  const QComboBox* combo = window.folderList(side);
  out << "state: " << list << ": ";
  for (int i = 0; i < combo->count(); ++i) {
    if (i > 0) out << " | ";
    if (i == combo->currentIndex()) out << '*';
    out << printable(text(combo->itemText(i)));
  }
  out << '\n';
  out << "state: " << key << ": "
      << (side == SideKind::Origin ? window.DossierSource : window.DossierCible)
      << '\n';
  const GridModel* model = window.gridModel(side);
  if (model->isCleared()) {
    out << "state: " << grid << ": cleared\n";
    return;
  }
  out << "state: " << grid << ": " << model->rowCount() << " rows\n";
  for (int row = 0; row < model->rowCount(); ++row) {
    out << "state: " << grid << ' ' << row + 1 << ": ";
    for (int column = 0; column < GridModel::kColumns; ++column) {
      if (column > 0) out << " | ";
      out << printable(model->cell(row, column));
    }
    out << '\n';
  }
}

}  // namespace

void dump(TFMain& window, std::ostream& out) {
  window.flushProgress();
  dumpSide(window, SideKind::Origin, "LabelBaseSource", "LabelSource",
           "ComboBoxDossierSource", "DossierSource", "GridSource", out);
  dumpSide(window, SideKind::Destination, "LabelBaseCible", "LabelCible",
           "ComboBoxDossierCible", "DossierCible", "GridCible", out);
  out << "state: StatusBar1: " << printable(text(window.statusText())) << '\n';
  const QPlainTextEdit* memo = window.progressBox();
  const bool visible = !memo->isHidden();
  out << "state: moResult: " << (visible ? "visible" : "hidden") << '\n';
  const QString content = memo->toPlainText();
  if (!content.isEmpty()) {
    const QStringList lines = content.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i)
      out << "state: moResult " << i + 1 << ": " << printable(text(lines[i]))
          << '\n';
  }
}

int play(const std::vector<Action>& actions, TFMain& window,
         ScriptedReporting& reporting, std::ostream& out,
         std::ostream& diagnostics) {
  int result = kRanToEnd;
  const auto fail = [&](const Action& action, const std::string& why) {
    diagnostics << "importation-scenario: line " << action.line << ": " << why
                << '\n';
    result = kActionFailed;
  };
  const auto select = [&](const Action& action, SideKind side) {
    QComboBox* combo = window.folderList(side);
    for (int i = 0; i < combo->count(); ++i) {
      if (folderKeyOf(text(combo->itemText(i))) == action.argument) {
        combo->setCurrentIndex(i);
        emit combo->activated(i);
        return;
      }
    }
    fail(action, "no folder with the key " + action.argument);
  };

  for (const Action& action : actions) {
    switch (action.verb) {
      case Verb::Origin:
      case Verb::EditOrigin:
        window.fileNameEdit(SideKind::Origin)
            ->setText(QString::fromStdString(action.argument));
        if (action.verb == Verb::Origin)
          buttonNamed(window, "ButtonBaseSource")->click();
        break;
      case Verb::Destination:
      case Verb::EditDestination:
        window.fileNameEdit(SideKind::Destination)
            ->setText(QString::fromStdString(action.argument));
        if (action.verb == Verb::Destination)
          buttonNamed(window, "ButtonBaseCible")->click();
        break;
      case Verb::SelectOrigin:
        select(action, SideKind::Origin);
        break;
      case Verb::SelectDestination:
        select(action, SideKind::Destination);
        break;
      case Verb::Click: {
        QPushButton* button = buttonNamed(window, action.argument);
        if (!button)
          fail(action, "no button " + action.argument);
        else if (!button->isEnabled())
          fail(action, "the button " + action.argument + " is disabled");
        else
          button->click();
        break;
      }
      case Verb::Menu: {
        QAction* item = menuItemCaptioned(window, action.argument);
        if (!item)
          fail(action, "no menu item " + action.argument);
        else
          item->trigger();
        break;
      }
      case Verb::Answer:
      case Verb::Choose:
        reporting.queueAnswer(action.answer);
        break;
      case Verb::Dump:
        reporting.showStatus();
        dump(window, out);
        break;
      case Verb::Wait: {
        // The event loop runs as while the user looks on; a signal that
        // closes the window ends it early.
        QEventLoop idle;
        QTimer::singleShot(std::stoi(action.argument), &idle,
                           &QEventLoop::quit);
        idle.exec();
        break;
      }
    }
    if (reporting.takeFailure()) result = kActionFailed;
    out.flush();
    if (result != kRanToEnd) break;
    // A window a signal closed takes no more actions.
    if (window.closingSignal()) break;
  }
  if (reporting.queuedAnswers() > 0 && result == kRanToEnd)
    diagnostics << "importation-scenario: " << reporting.queuedAnswers()
                << " answer(s) left unused\n";
  window.close();
  if (reporting.takeFailure()) result = kActionFailed;
  out.flush();
  return result;
}

}  // namespace scenario
