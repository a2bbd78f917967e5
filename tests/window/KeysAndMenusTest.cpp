// The menu bar: every command in a menu, each item with its own letter, on
// the handler of its button or popup item; the busy lock's buttons taking
// their items with them.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <set>
#include <string>
#include <vector>

#include "support/RecordingReporting.h"
#include "window/F_Main.h"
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

}  // namespace
