/*
 * Plays parsed script actions on the real main window and writes what the window then shows as
 * text lines that tests can compare. play() takes the actions in order, finds the widget or menu
 * item an action names and triggers it through Qt, so the window's own handlers run before the
 * next action starts. Lines meant for the middle of a command are handed to the ScriptedReporting
 * beforehand, since play() itself is blocked until the command returns. The window state goes to
 * one stream and the reasons for failures to another. Progress held back by the window is flushed
 * before a dump or a screenshot reads it.
 */
#include "Player.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "ScriptedReporting.h"
#include "core/FolderEntry.h"
#include "window/F_Main.h"
#include "window/FileNameEdit.h"
#include "window/GridModel.h"

namespace scenario {
namespace {

std::string text(const QString& qtext) { return qtext.toStdString(); }

// Longer than a button pressed by its key stays down (QAbstractButton's
// animateClick).
constexpr int kButtonRelease = 150;
// Time for the screen to show what was drawn.
constexpr int kPaint = 200;

// Accepts the script's caption or the object name. Null means that the name is not in the table or
// that the window has no such child, so a name taken from a script must be checked before use.
QPushButton* buttonNamed(TFMain& window, const std::string& name) {
  // The captions with "-origin" and "-destination" exist only for scripts: they tell the two
  // connect buttons apart, which a plain caption could not.
  static const std::pair<const char*, const char*> kCaptions[] = {
      {"Connecter-origin", "ButtonBaseSource"},
      {"Connecter-destination", "ButtonBaseCible"},
      {"Importer", "ButtonImporter"},
      {"Fermer", "btnClose"},
      {"Informations", "BitBtInfos"},
      {kStopButton, "ButtonArreter"},
  };
  for (const auto& [caption, objectName] : kCaptions) {
    if (name == caption || name == objectName)
      return window.findChild<QPushButton*>(QString::fromLatin1(objectName));
  }
  return nullptr;
}

// What `menu CAPTION` names: an item of a popup menu, as it always did;
// else an item of the menu bar, by its caption when one menu alone holds it,
// or as "TITLE > CAPTION".
struct MenuItem {
  // Null when no item, or more than one, answers to the name; error then holds the reason.
  QAction* action = nullptr;
  std::string error;
};

// The popup menus come first and their first match wins, so a caption held by a popup never
// reaches the search for several matches below. Captions are compared with their "&": "Importer"
// does not find "&Importer".
MenuItem menuItemCaptioned(TFMain& window, const std::string& caption) {
  for (QMenu* menu : {window.popupMenuDossier(), window.popupMenuBase(),
                      window.popupMenuSource()}) {
    for (QAction* action : menu->actions())
      if (text(action->text()) == caption) return {action, {}};
  }
  std::string title;
  std::string item = caption;
  // The separator is three characters long: "&Destination > &Connecter" gives the title
  // "&Destination" and the item "&Connecter". Without a separator the title stays empty and the
  // menus of the bar are all searched.
  if (const auto arrow = caption.find(" > "); arrow != std::string::npos) {
    title = caption.substr(0, arrow);
    item = caption.substr(arrow + 3);
  }
  std::vector<std::pair<QMenu*, QAction*>> found;
  for (QMenu* menu : window.menuBarMenus()) {
    if (!title.empty() && text(menu->title()) != title) continue;
    for (QAction* action : menu->actions())
      if (!action->isSeparator() && text(action->text()) == item)
        found.emplace_back(menu, action);
  }
  if (found.size() == 1) return {found.front().second, {}};
  if (found.empty()) return {nullptr, "no menu item " + caption};
  // An ambiguous caption is refused rather than guessed. For "&Connecter" the message lists
  // "&Origine > &Connecter" and "&Destination > &Connecter", forms that a script can use as they
  // are.
  std::string error = "the menu item " + caption + " is in several menus:";
  for (const auto& [menu, action] : found)
    error += " \"" + text(menu->title()) + " > " + item + "\"";
  return {nullptr, error};
}

// Both names that buttonNamed() accepts for the stop button count here, so a script may use either
// for a stop played inside a command.
bool isStopClick(const Action& action) {
  return action.verb == Verb::Click &&
         (action.argument == kStopButton || action.argument == "ButtonArreter");
}

// A line played inside the command of the line before it.
bool isPlayedInsideCommand(const Action& action) {
  // A screenshot without a status prefix has no moment to wait for, so it stays an action of its
  // own.
  return isStopClick(action) ||
         (action.verb == Verb::Screenshot && !action.after.empty());
}

std::string rectangle(const QRect& area) {
  return std::to_string(area.x()) + "," + std::to_string(area.y()) + " " +
         std::to_string(area.width()) + "x" + std::to_string(area.height());
}

std::string joined(const std::vector<std::string>& parts) {
  std::string line;
  for (const std::string& part : parts) {
    if (!line.empty()) line += " | ";
    line += part;
  }
  return line;
}

// The window's size and its menu bar, menu by menu.
void dumpWindow(TFMain& window, std::ostream& out) {
  const QSize size = window.clientSize();
  out << "state: FMain: " << size.width() << 'x' << size.height() << ", "
      << (window.isResizable() ? "resizable" : "fixed") << '\n';
  std::vector<std::string> titles;
  for (QMenu* menu : window.menuBarMenus())
    titles.push_back(text(menu->title()));
  out << "state: MenuBar: " << joined(titles) << '\n';
  for (QMenu* menu : window.menuBarMenus()) {
    std::vector<std::string> captions;
    for (QAction* action : menu->actions())
      if (!action->isSeparator()) captions.push_back(text(action->text()));
    out << "state: Menu " << text(menu->title()) << ": " << joined(captions)
        << '\n';
  }
}

// Lets the event loop run as while the user looks on; a signal that closes
// the window ends it early.
void idle(int milliseconds) {
  // A nested loop, so timers, repaints and handlers run during the wait and the window may have
  // changed on return. The loop is also the timer's receiver: if it ends early, the pending shot
  // goes with it.
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

// Takes the window as the screen shows it, with its open menu, and tells
// where the window, the menu, the progress bar and "Arrêter" are in the
// image. Returns what went wrong, or nothing.
std::string screenshot(TFMain& window, ScriptedReporting& reporting,
                       const std::string& file, std::ostream& out) {
  // What a command holds back for a human rate shows first.
  reporting.showStatus();
  window.flushProgress();
  idle(kPaint);
  // The screen's pixels where the window and its open menu are.
  QRect area = window.frameGeometry();
  std::string popup;
  if (QWidget* open = QApplication::activePopupWidget()) {
    // A menu may reach outside the window, so the image covers both, and positions are told from
    // its corner. A frame at 100,50 of 700x400 with a menu at 60,80 of 200x100 gives an area at
    // 60,50 of 740x400, and the menu is told at 0,30.
    area = area.united(open->frameGeometry());
    popup = "; popup " + text(open->objectName()) + " at " +
            rectangle(open->frameGeometry().translated(-area.topLeft()));
  }
  // Window 0 stands for the whole screen. An open menu is a top-level window of its own, so a grab
  // of the main window alone would miss it.
  const QPixmap shot = window.screen()->grabWindow(0, area.x(), area.y(),
                                                   area.width(), area.height());
  if (shot.isNull() || !shot.save(QString::fromStdString(file), "PNG"))
    return "no screenshot in " + file;
  // A control of the window in the image's coordinates, when it shows.
  const auto placed = [&](const char* name, const QWidget* control) {
    if (!control || !control->isVisible()) return std::string();
    // A control's own position is relative to its parent; it has to go through screen coordinates
    // before the image's corner is subtracted.
    const QRect onScreen(control->mapToGlobal(QPoint(0, 0)), control->size());
    return std::string("; ") + name + " at " +
           rectangle(onScreen.translated(-area.topLeft()));
  };
  out << "screenshot: " << file << ' ' << shot.width() << 'x' << shot.height()
      << "; window at "
      << rectangle(window.geometry().translated(-area.topLeft()))
      << "; menu bar " << window.menuBar()->height() << popup
      << placed("progress", window.progressBar())
      << placed("ButtonArreter", window.stopButton()) << '\n';
  return {};
}

// The names passed in are only the labels of the printed lines; what is read depends on side
// alone.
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
    // The star marks the current entry, as in "*1 , Famille". With nothing selected the index is
    // -1 and no entry gets one.
    if (i == combo->currentIndex()) out << '*';
    out << printable(text(combo->itemText(i)));
  }
  out << '\n';
  out << "state: " << key << ": "
      << (side == SideKind::Origin ? window.DossierSource : window.DossierCible)
      << '\n';
  const GridModel* model = window.gridModel(side);
  // A cleared grid is told apart from one that is filled but empty, which prints "0 rows".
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

// Only the window's progress is flushed here. A status line held by the reporting must be shown by
// the caller first, as play() does for a dump.
void dump(TFMain& window, std::ostream& out) {
  window.flushProgress();
  dumpWindow(window, out);
  dumpSide(window, SideKind::Origin, "LabelBaseSource", "LabelSource",
           "ComboBoxDossierSource", "DossierSource", "GridSource", out);
  dumpSide(window, SideKind::Destination, "LabelBaseCible", "LabelCible",
           "ComboBoxDossierCible", "DossierCible", "GridCible", out);
  out << "state: StatusBar1: " << printable(text(window.statusText())) << '\n';
  const QPushButton* stop = window.stopButton();
  out << "state: ButtonArreter: "
      << (stop->isHidden()    ? "hidden"
          : stop->isEnabled() ? "enabled"
                              : "disabled")
      << '\n';
  const QPlainTextEdit* memo = window.progressBox();
  // isHidden() tells whether the control itself was hidden, whereas isVisible() would also depend
  // on its parents being shown.
  const bool visible = !memo->isHidden();
  out << "state: moResult: " << (visible ? "visible" : "hidden") << '\n';
  const QString content = memo->toPlainText();
  if (!content.isEmpty()) {
    // Blank lines are kept and numbered, so the numbers match the lines of the box; an empty box
    // prints no numbered line.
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
  // Only records the failure and does not leave the action: the cleanup after the switch still
  // runs, and the loop stops after it.
  const auto fail = [&](const Action& action, const std::string& why) {
    diagnostics << "importation-scenario: line " << action.line << ": " << why
                << '\n';
    result = kActionFailed;
  };
  const auto select = [&](const Action& action, SideKind side) {
    QComboBox* combo = window.folderList(side);
    for (int i = 0; i < combo->count(); ++i) {
      if (folderKeyOf(text(combo->itemText(i))) == action.argument) {
        // setCurrentIndex() does not send activated(), which Qt keeps for a choice made by the
        // user, so the signal is sent by hand after the index is set.
        combo->setCurrentIndex(i);
        emit combo->activated(i);
        return;
      }
    }
    fail(action, "no folder with the key " + action.argument);
  };

  for (std::size_t index = 0; index < actions.size(); ++index) {
    const Action& action = actions[index];
    // The "click Arrêter" and "screenshot FILE after" lines right after an
    // action are not actions of their own: they wait, in their order,
    // inside the command that action starts.
    struct InsideCommand {
      // Points into the script's actions, which outlive the loop. The fields below are written by
      // the callback during the command and read once it has ended.
      const Action* line;
      bool done = false;
      std::string error{};
    };
    std::vector<InsideCommand> inside;
    // Advancing index here keeps the gathered lines from being played again: for a click, a stop
    // and a dump, the click takes the stop with it and the next turn starts at the dump.
    if (!isPlayedInsideCommand(action))
      while (index + 1 < actions.size() &&
             isPlayedInsideCommand(actions[index + 1]))
        inside.push_back({&actions[++index]});
    // The callbacks keep references to the elements of inside, so they are registered only once
    // the vector is complete; a later push_back could move the elements.
    for (InsideCommand& played : inside) {
      const Action& line = *played.line;
      // The flag tells whether the moment also requires the stop to be offered: a click on it
      // does, a screenshot does not.
      if (isStopClick(line))
        reporting.actDuringCommand(line.after, true, [&reporting, &played] {
          played.done = reporting.clickStop();
        });
      else
        reporting.actDuringCommand(
            line.after, false, [&, file = line.argument] {
              played.error = screenshot(window, reporting, file, out);
              played.done = played.error.empty();
            });
    }
    switch (action.verb) {
      case Verb::Origin:
      case Verb::EditOrigin:
        window.fileNameEdit(SideKind::Origin)
            ->setText(QString::fromStdString(action.argument));
        // The edit verbs stop at the text, leaving the connection to a later action such as a key;
        // the plain verbs press the connect button as well.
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
        // click() does nothing on a disabled button, so without the check the script would go on
        // as if the command had run.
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
        const MenuItem item = menuItemCaptioned(window, action.argument);
        if (!item.action)
          fail(action, item.error);
        else if (!item.action->isEnabled())
          fail(action, "the menu item " + action.argument + " is disabled");
        else
          item.action->trigger();
        break;
      }
      case Verb::Answer:
      case Verb::Choose:
      case Verb::Check:
      case Verb::Uncheck:
        // Nothing is answered yet: the answer waits for a later question, so its line must come
        // before the command that asks.
        reporting.queueAnswer(action.answer);
        break;
      case Verb::Dump:
        reporting.showStatus();
        dump(window, out);
        break;
      case Verb::Wait:
        // std::stoi throws on text that is not a number, so the argument must have been checked by
        // the time it gets here.
        idle(std::stoi(action.argument));
        break;
      case Verb::Resize:
        window.resizeClient(QSize(action.width, action.height));
        // Lets the resize and the new layout reach the window before the next action reads it.
        QCoreApplication::processEvents();
        break;
      case Verb::Focus: {
        auto* widget =
            window.findChild<QWidget*>(QString::fromStdString(action.argument));
        // setFocus() would work whatever the focus policy is; the check refuses controls that are
        // not meant to take the focus.
        if (!widget || widget->focusPolicy() == Qt::NoFocus)
          fail(action, "no control " + action.argument + " takes the focus");
        else
          widget->setFocus(Qt::OtherFocusReason);
        break;
      }
      case Verb::ShowMenu: {
        QMenu* shown = nullptr;
        for (QMenu* menu : window.menuBarMenus())
          if (text(menu->title()) == action.argument) shown = menu;
        if (!shown) {
          fail(action, "no menu " + action.argument);
          break;
        }
        // The menu is left open after this action, so that a screenshot on the next line can
        // include it.
        window.menuBar()->setActiveAction(shown->menuAction());
        idle(kPaint);
        break;
      }
      case Verb::Screenshot:
        if (!action.after.empty())
          fail(action,
               "a screenshot after a status line is taken inside a "
               "command: its line goes right after the command's");
        else if (const std::string error =
                     screenshot(window, reporting, action.argument, out);
                 !error.empty())
          fail(action, error);
        break;
      case Verb::Key: {
        const QKeySequence keys =
            QKeySequence::fromString(QString::fromStdString(action.argument),
                                     QKeySequence::PortableText);
        // Just one key with its modifiers is accepted, such as "Alt+I" or "Shift+F10"; a sequence
        // of two has a count of 2 and is refused.
        if (keys.isEmpty() || keys.count() != 1 ||
            keys[0].key() == Qt::Key_unknown) {
          fail(action, "no key " + action.argument);
          break;
        }
        QWidget* target = window.focusWidget();
        if (!target) target = &window;
        // A popup menu the key opens is printed and closed, as Escape
        // would: the script goes on.
        QTimer closePopup;
        // A menu run by its own event loop would keep the key press from returning, but this timer
        // also fires inside that loop. It repeats, so a menu that opens during the wait after the
        // key is caught too. Other popups, such as a list's drop-down, are left alone by the cast.
        QObject::connect(&closePopup, &QTimer::timeout, [&] {
          auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
          if (!menu) return;
          std::vector<std::string> captions;
          for (QAction* item : menu->actions())
            if (!item->isSeparator()) captions.push_back(text(item->text()));
          out << "popup: " << text(menu->objectName()) << ": "
              << joined(captions) << '\n';
          menu->close();
        });
        closePopup.start(0);
        // As a keyboard sends it: through the window's shortcuts first.
        QTest::keyClick(target, keys[0].key(), keys[0].keyboardModifiers());
        // A button pressed by its key is released a moment later.
        idle(kButtonRelease);
        break;
      }
    }
    // The callbacks refer to inside, which dies at the end of this turn, so they are ended here.
    // The cases leave only the switch, so a failed action gets here as well.
    reporting.endActsDuringCommand();
    for (const InsideCommand& played : inside) {
      if (played.done) continue;
      const Action& line = *played.line;
      const std::string ended =
          "the command of line " + std::to_string(action.line) + " ended";
      // For a screenshot, an error text means that its moment came but no image was saved; no text
      // means that the moment never came. The failure names the inner line, and its text the
      // command's.
      if (!played.error.empty())
        fail(line, played.error);
      else if (line.verb == Verb::Screenshot)
        fail(line, ended +
                       " without showing a status line that starts "
                       "with \"" +
                       line.after + "\"");
      else
        fail(line, ended + (line.after.empty()
                                ? " without offering Arrêter with its progress"
                                : " without offering Arrêter after \"" +
                                      line.after + "\""));
    }
    // A failure noted by the reporting during the action does not pass through fail(), so it is
    // fetched before the loop decides whether to go on.
    if (reporting.takeFailure()) result = kActionFailed;
    // Keeps the output complete up to this action, even if the next one never returns.
    out.flush();
    if (result != kRanToEnd) break;
    // A window a signal closed takes no more actions.
    if (window.closingSignal()) break;
  }
  // Unused answers are only mentioned and leave the exit code alone. After a failure they are
  // expected, as the rest of the script was not played.
  if (reporting.queuedAnswers() > 0 && result == kRanToEnd)
    diagnostics << "importation-scenario: " << reporting.queuedAnswers()
                << " answer(s) left unused\n";
  // The window is closed after a failure too. Closing can run handlers that report a failure of
  // their own, hence the second check.
  window.close();
  if (reporting.takeFailure()) result = kActionFailed;
  out.flush();
  return result;
}

}  // namespace scenario
