// The menu bar and the keyboard: every command in a menu, each item with
// its own letter; the busy lock's buttons taking their items with them; a
// key for each button; Tab out of a grid in one step; Enter on a button and
// in a path field; Shift+F10 and the Menu key on the controls that carry a
// popup menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <set>
#include <string>
#include <vector>

#include "support/RecordingReporting.h"
#include "window/F_Main.h"
#include "window/FileNameEdit.h"
#include "window/WindowSettings.h"

namespace {

using testsupport::RecordingReporting;

std::string text(const QString& qtext) { return qtext.toStdString(); }

// The letter marked by "&", lower case; 0 when none.
QChar markedLetter(const QString& caption) {
  const int at = caption.indexOf(QLatin1Char('&'));
  return at >= 0 && at + 1 < caption.size() ? caption[at + 1].toLower()
                                            : QChar();
}

void waitMs(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class KeysAndMenus : public ::testing::Test {
 protected:
  RecordingReporting reporting;
  TFMain window{&reporting};

  void SetUp() override {
    window.show();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
  }

  QAction* item(const char* name) {
    auto* action = window.findChild<QAction*>(QString::fromLatin1(name));
    EXPECT_NE(action, nullptr) << name;
    return action;
  }
};

TEST_F(KeysAndMenus, EveryCommandHasAMenuItemWithItsOwnLetter) {
  std::vector<std::string> titles;
  std::set<QChar> titleLetters;
  for (QMenu* menu : window.menuBarMenus()) {
    titles.push_back(text(menu->title()));
    EXPECT_TRUE(titleLetters.insert(markedLetter(menu->title())).second);
    std::set<QChar> letters;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      const QChar letter = markedLetter(action->text());
      EXPECT_FALSE(letter.isNull()) << text(action->text());
      EXPECT_TRUE(letters.insert(letter).second)
          << text(menu->title()) << ": " << text(action->text());
    }
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"&Fichier", "&Origine",
                                              "&Destination", "&Aide"}));
  // Each popup item has its twin in the menu bar, on the same handler.
  struct Twin {
    const char* popup;
    const char* bar;
  };
  const Twin twins[] = {
      {"MenuItemApercuImportation", "MenuBarApercuImportation"},
      {"MenuItem1", "MenuBarNouveauDossier"},
      {"MenuItem2", "MenuBarModifierDesignation"},
      {"MenuItem3", "MenuBarViderDossier"},
      {"MenuItem4", "MenuBarSupprimerDossier"},
      {"MenuItemVideBase", "MenuBarViderBase"},
      {"MenuItemOptimiseBase", "MenuBarOptimiserBase"},
      {"MenuItemRetirerImportation", "MenuBarRetirerImportation"},
      {"MenuItemVerifierImportation", "MenuBarVerifierImportation"},
  };
  for (const Twin& twin : twins) {
    SCOPED_TRACE(twin.bar);
    QAction* popup = item(twin.popup);
    QAction* bar = item(twin.bar);
    ASSERT_TRUE(popup && bar);
    // Captions as in the popup but for the marked letter.
    EXPECT_EQ(text(bar->text()).erase(text(bar->text()).find('&'), 1),
              text(popup->text()).erase(0, 1));
  }
  // Before any destination: both refuse alike.
  item("MenuItem4")->trigger();
  item("MenuBarSupprimerDossier")->trigger();
  ASSERT_EQ(reporting.messages.size(), 2u);
  EXPECT_EQ(reporting.messages[0], reporting.messages[1]);
  EXPECT_EQ(reporting.messages[0],
            "Opération interdite\r\nIl doit rester au moins un dossier dans "
            "la base");
}

// The busy lock's five buttons take their menu bar items with them, so
// that no menu starts a second command.
TEST_F(KeysAndMenus, TheBusyLockDisablesTheButtonsItems) {
  const char* items[] = {"MenuBarConnecterSource", "MenuBarConnecterCible",
                         "MenuBarImporter", "MenuBarQuitter",
                         "MenuBarInformations"};
  TFMain real(nullptr, WindowSettings::none());  // with the Qt means
  ReportingMeans& report = real.workspace().report;
  report.busyLock(true);
  for (const char* name : items) {
    auto* action = real.findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(action, nullptr) << name;
    EXPECT_FALSE(action->isEnabled()) << name;
  }
  EXPECT_TRUE(
      real.findChild<QAction*>("MenuBarApercuImportation")->isEnabled());
  report.busyLock(false);
  for (const char* name : items)
    EXPECT_TRUE(
        real.findChild<QAction*>(QString::fromLatin1(name))->isEnabled())
        << name;
}

// Each button has its own Alt key, none the letter of a menu; its caption
// stays as designed.
TEST_F(KeysAndMenus, EachButtonHasItsOwnKey) {
  std::set<std::string> keys;
  for (QMenu* menu : window.menuBarMenus())
    keys.insert(text(
        QKeySequence(Qt::ALT | markedLetter(menu->title()).toUpper().unicode())
            .toString()));
  for (QPushButton* button : window.busyButtons()) {
    SCOPED_TRACE(text(button->objectName()));
    EXPECT_FALSE(button->text().contains(QLatin1Char('&')));
    EXPECT_FALSE(button->shortcut().isEmpty());
    EXPECT_TRUE(keys.insert(text(button->shortcut().toString())).second)
        << text(button->shortcut().toString());
  }
  // Alt+I presses "Importer".
  QTest::keyClick(window.fileNameEdit(SideKind::Origin)->lineEdit(), Qt::Key_I,
                  Qt::AltModifier);
  waitMs(200);
  EXPECT_EQ(reporting.messages,
            (std::vector<std::string>{
                "Opération interdite\r\nDossier d'origine ou de destination "
                "non défini"}));
}

TEST_F(KeysAndMenus, TabLeavesAGridInOneStep) {
  window.workspace().origin.view.setGridRows(
      std::vector<GridRow>(200, GridRow{"1", "Nom", "Prénom"}));
  QTableView* grid = window.grid(SideKind::Origin);
  grid->setFocus();
  grid->setCurrentIndex(grid->model()->index(0, 0));
  QTest::keyClick(grid, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(),
            window.fileNameEdit(SideKind::Destination)->lineEdit());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab,
                  Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), grid);
}

// Enter on a focused button presses it; Enter in a path field connects its
// side, as its "Connecter" does.
TEST_F(KeysAndMenus, EnterPressesTheButtonOrConnectsTheSide) {
  const std::string refused =
      "Opération interdite\r\nDossier d'origine ou de destination non défini";
  QPushButton* importer = window.busyButtons()[2];
  importer->setFocus();
  QTest::keyClick(importer, Qt::Key_Return);
  EXPECT_EQ(reporting.messages, std::vector<std::string>{refused});

  // Enter in the destination's path field does what its "Connecter" does.
  FileNameEdit* edit = window.fileNameEdit(SideKind::Destination);
  edit->setText(QStringLiteral("/nulle-part/absente.fdb"));
  reporting.messages.clear();
  window.busyButtons()[0]->click();
  const std::vector<std::string> byTheButton = reporting.messages;
  ASSERT_FALSE(byTheButton.empty());
  EXPECT_EQ(byTheButton.front().rfind("Erreur BASE : ", 0), 0u);
  reporting.messages.clear();
  edit->lineEdit()->setFocus();
  QTest::keyClick(edit->lineEdit(), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(reporting.messages, byTheButton);
}

// Shift+F10 and the Menu key open the popup menu of the control that has
// the focus, wherever in the control the focus is.
TEST_F(KeysAndMenus, ShiftF10AndTheMenuKeyOpenThePopupMenus) {
  struct Case {
    QWidget* focus;
    QMenu* menu;
  };
  const Case cases[] = {
      {window.folderList(SideKind::Destination), window.popupMenuDossier()},
      {window.folderList(SideKind::Origin), window.popupMenuSource()},
      {window.fileNameEdit(SideKind::Destination)->lineEdit(),
       window.popupMenuBase()},
  };
  const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
      {Qt::Key_F10, Qt::ShiftModifier}, {Qt::Key_Menu, Qt::NoModifier}};
  for (const Case& c : cases) {
    for (const auto& [key, modifiers] : keys) {
      SCOPED_TRACE(text(c.menu->objectName()) + " " +
                   text(QKeySequence(key | modifiers).toString()));
      c.focus->setFocus();
      QMenu* opened = nullptr;
      QTimer::singleShot(0, [&] {
        opened = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (opened) opened->close();
      });
      QTest::keyClick(c.focus, key, modifiers);
      EXPECT_EQ(opened, c.menu);
    }
  }
  // The origin path field carries no menu: the keys open nothing.
  QLineEdit* origin = window.fileNameEdit(SideKind::Origin)->lineEdit();
  origin->setFocus();
  bool anyOpened = false;
  QTimer::singleShot(0, [&] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      anyOpened = true;
      popup->close();
    }
  });
  QTest::keyClick(origin, Qt::Key_F10, Qt::ShiftModifier);
  QApplication::processEvents();
  EXPECT_FALSE(anyOpened);
}

}  // namespace
