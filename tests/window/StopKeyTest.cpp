// "Arrêter" in the real window, offscreen: shown only while a command may be
// stopped, and Escape then stops the command at its next step; idle, Escape
// does nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <string>

#include "TestDatabase.h"
#include "support/TestSupport.h"
#include "window/F_Main.h"
#include "window/FileNameEdit.h"
#include "window/WindowSettings.h"

namespace {

std::string text(const QString& qtext) { return qtext.toStdString(); }

TEST(StopKey, EscapeStopsThePreviewAtItsNextStep) {
  testsupport::TempDir dir;
  const std::string origin = dir.file("origine.fdb");
  const std::string destination = dir.file("destination.fdb");
  testdb::createTree(origin, "Famille", 200);
  testdb::createTree(destination, "Famille", 0);
  // The Qt reporting means of the real window, none of the user's settings.
  TFMain window(nullptr, WindowSettings::none());
  window.show();
  QPushButton* stop = window.stopButton();
  EXPECT_EQ(text(stop->text()), "Arrêter");
  EXPECT_TRUE(stop->isHidden());
  window.fileNameEdit(SideKind::Origin)
      ->setText(QString::fromStdString(origin));
  window.fileNameEdit(SideKind::Destination)
      ->setText(QString::fromStdString(destination));
  window.ButtonBaseSourceClick();
  window.ButtonBaseCibleClick();
  ASSERT_EQ(text(window.statusText()), "Base de destination connectée.");

  // Escape as the user presses it, the first time the window takes input
  // while the button shows.
  bool pressed = false;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (pressed || !stop->isVisible() || !stop->isEnabled()) return;
    pressed = true;
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : &window, Qt::Key_Escape);
    EXPECT_FALSE(stop->isEnabled());
  });
  user.start(0);
  window.MenuItemApercuImportationClick();
  user.stop();
  EXPECT_TRUE(pressed);
  EXPECT_EQ(text(window.statusText()), "Aperçu arrêté.");
  EXPECT_TRUE(stop->isHidden());
  EXPECT_FALSE(window.commandRunning());

  // Idle, Escape reaches nothing that stops, and the next preview runs whole.
  QTest::keyClick(&window, Qt::Key_Escape);
  window.MenuItemApercuImportationClick();
  EXPECT_EQ(text(window.statusText()), "Aperçu terminé.");
  for (QWidget* report : QApplication::topLevelWidgets())
    if (report != &window) report->close();
}

}  // namespace
