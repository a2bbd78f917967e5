// The window that grows: where the room gained goes, the grids' columns, and
// what the window keeps for the next start (its size and place, the paths
// that connected), in a settings file of the test's own.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <memory>
#include <string>
#include <vector>

#include "TestDatabase.h"
#include "support/RecordingReporting.h"
#include "support/TestSupport.h"
#include "window/F_Main.h"
#include "window/FileNameEdit.h"
#include "window/GridModel.h"
#include "window/WindowSettings.h"

namespace {

using testsupport::RecordingReporting;

QRect geometryOf(TFMain& window, const char* name) {
  QWidget* widget = window.findChild<QWidget*>(QString::fromLatin1(name));
  EXPECT_NE(widget, nullptr) << name;
  if (!widget) return {};
  // A label fitted to its text keeps its box apart.
  const QVariant design = widget->property("designGeometry");
  return design.isValid() ? design.toRect() : widget->geometry();
}

int columnsWidth(QTableView* view) {
  int width = 0;
  for (int column = 0; column < GridModel::kColumns; ++column)
    width += view->horizontalHeader()->sectionSize(column);
  return width;
}

std::vector<GridRow> people(int count, const std::string& widestKey) {
  std::vector<GridRow> rows(static_cast<std::size_t>(count),
                            GridRow{"7", "Nom", "Prénom"});
  rows.back()[0] = widestKey;
  return rows;
}

class GrowingWindow : public ::testing::Test {
 protected:
  RecordingReporting reporting;
  TFMain window{&reporting};

  void SetUp() override {
    window.show();
    QApplication::processEvents();
  }
};

// 284 pixels wider and 261 taller: the grids take the room, half the height
// each; what stands right of or below them follows; the path fields and the
// folder lists share the width.
TEST_F(GrowingWindow, TheGridsTakeTheRoomGained) {
  const QSize design = TFMain::designClientSize();
  window.resizeClient(design + QSize(284, 261));
  QApplication::processEvents();
  ASSERT_EQ(window.clientSize(), design + QSize(284, 261));
  struct Case {
    const char* name;
    QRect grown;
  };
  const Case cases[] = {
      {"GridSource", {7, 64, 650 + 284, 120 + 130}},
      {"GridCible", {7, 256 + 130, 650 + 284, 120 + 131}},
      {"FileNameEditBaseSource", {8, 18, 312 + 142, 23}},
      {"ButtonBaseSource", {349 + 142, 18, 83, 23}},
      {"ComboBoxDossierSource", {438 + 142, 18, 219 + 142, 21}},
      {"FileNameEditBaseCible", {8, 207 + 130, 312 + 142, 23}},
      {"ComboBoxDossierCible", {438 + 142, 207 + 130, 219 + 142, 21}},
      {"LabelCible", {228 + 142, 240 + 130, 189, 14}},
      {"ButtonImporter", {336 + 284, 387 + 261, 83, 26}},
      {"BitBtInfos", {592 + 284, 387 + 261, 96, 26}},
      {"Image1", {664 + 284, 110 + 65, 49, 48}},
      {"moResult", {6, 4, 426 + 142, 413 + 261}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(geometryOf(window, c.name), c.grown) << c.name;
  // The columns fill the wider grids: the names take the width gained.
  window.workspace().origin.view.setGridRows(people(3, "12"));
  window.workspace().destination.view.setGridRows(people(3, "12"));
  for (const SideKind side : {SideKind::Origin, SideKind::Destination}) {
    QHeaderView* header = window.grid(side)->horizontalHeader();
    EXPECT_EQ(header->sectionSize(0), 40);
    EXPECT_EQ(header->sectionSize(1), 50);
    EXPECT_EQ(header->sectionSize(2), 220 + 142);
    EXPECT_EQ(header->sectionSize(3), 320 + 142);
  }

  // Never below the design: the controls stand where the design put them.
  window.resizeClient(QSize(500, 300));
  QApplication::processEvents();
  EXPECT_EQ(window.clientSize(), design);
  EXPECT_EQ(geometryOf(window, "GridSource"), QRect(7, 64, 650, 120));
  EXPECT_EQ(geometryOf(window, "GridCible"), QRect(7, 256, 650, 120));
  EXPECT_EQ(geometryOf(window, "ButtonImporter"), QRect(336, 387, 83, 26));
  EXPECT_EQ(columnsWidth(window.grid(SideKind::Origin)), 630);
}

// Keys of seven digits and row numbers of six are shown whole, at the
// design size too: the names give up what the numbers need.
TEST_F(GrowingWindow, NumbersAreNeverCut) {
  QTableView* view = window.grid(SideKind::Destination);
  GridModel* model = window.gridModel(SideKind::Destination);
  window.workspace().destination.view.setGridRows(people(100000, "1234567"));
  QHeaderView* header = view->horizontalHeader();
  const struct { int row, column; } widest[] = {{99999, 0}, {99999, 1}};
  for (const auto& [row, column] : widest) {
    const int needed =
        view->sizeHintForIndex(model->index(row, column)).width();
    EXPECT_GE(header->sectionSize(column), needed) << column;
  }
  EXPECT_GT(header->sectionSize(0), 40);
  EXPECT_GT(header->sectionSize(1), 50);
  EXPECT_EQ(header->sectionSize(2), 220);
  EXPECT_EQ(columnsWidth(view), 630);
  // Short keys again: the design's widths.
  window.workspace().destination.view.setGridRows(people(5, "42"));
  EXPECT_EQ(header->sectionSize(0), 40);
  EXPECT_EQ(header->sectionSize(1), 50);
  EXPECT_EQ(header->sectionSize(3), 320);
}

// The next window on the same settings opens as large, where the last one
// was; one on no settings at the design size.
TEST(WindowSettingsKept, SizeAndPlaceForTheNextStart) {
  testsupport::TempDir dir;
  const QString file = QString::fromStdString(dir.file("fenetre.ini"));
  RecordingReporting reporting;
  QPoint place;
  {
    TFMain window(&reporting, WindowSettings::inFile(file));
    window.show();
    window.resizeClient(QSize(900, 600));
    window.move(40, 30);
    QApplication::processEvents();
    place = window.pos();
    ASSERT_TRUE(window.close());
  }
  TFMain again(&reporting, WindowSettings::inFile(file));
  again.show();
  QApplication::processEvents();
  EXPECT_EQ(again.clientSize(), QSize(900, 600));
  EXPECT_EQ(again.pos(), place);
  TFMain fresh(&reporting, WindowSettings::none());
  EXPECT_EQ(fresh.clientSize(), TFMain::designClientSize());
}

TEST(WindowSettingsKept, RecentPathsMostRecentFirstAtMostTen) {
  auto settings = WindowSettings::none();
  for (int i = 1; i <= 12; ++i)
    settings->rememberPath(SideKind::Origin, QStringLiteral("/b%1.fdb").arg(i));
  // Used again: first, once.
  settings->rememberPath(SideKind::Origin, QStringLiteral("/b5.fdb"));
  settings->rememberPath(SideKind::Origin, QString());
  const QStringList paths = settings->recentPaths(SideKind::Origin);
  ASSERT_EQ(paths.size(), 10);
  EXPECT_EQ(paths.front(), "/b5.fdb");
  EXPECT_EQ(paths[1], "/b12.fdb");
  EXPECT_EQ(paths.back(), "/b3.fdb");
  EXPECT_EQ(paths.count(QStringLiteral("/b5.fdb")), 1);
  EXPECT_TRUE(settings->recentPaths(SideKind::Destination).isEmpty());
}

// A path that connected is offered in its field's list, this run and the
// next; one that did not connect is not.
TEST(WindowSettingsKept, PathsThatConnectedAreOfferedAgain) {
  testsupport::TempDir dir;
  const std::string base = dir.file("base.fdb");
  testdb::createDatabase(base);
  const QString file = QString::fromStdString(dir.file("fenetre.ini"));
  RecordingReporting reporting;
  {
    TFMain window(&reporting, WindowSettings::inFile(file));
    FileNameEdit* edit = window.fileNameEdit(SideKind::Destination);
    edit->setText(QString::fromStdString(dir.file("absente.fdb")));
    window.ButtonBaseCibleClick();
    EXPECT_TRUE(edit->recentPaths().isEmpty());
    edit->setText(QString::fromStdString(base));
    window.ButtonBaseCibleClick();
    ASSERT_TRUE(window.destination().connection.isConnected());
    EXPECT_EQ(edit->recentPaths(), QStringList{QString::fromStdString(base)});
    EXPECT_TRUE(window.fileNameEdit(SideKind::Origin)->recentPaths().isEmpty());
    window.close();
  }
  TFMain next(&reporting, WindowSettings::inFile(file));
  FileNameEdit* edit = next.fileNameEdit(SideKind::Destination);
  EXPECT_EQ(edit->recentPaths(), QStringList{QString::fromStdString(base)});
  // The list opens with every path, whatever the field holds.
  next.show();
  edit->setText(QStringLiteral("autre"));
  edit->showRecentPaths();
  EXPECT_TRUE(edit->completer()->popup()->isVisible());
  EXPECT_EQ(edit->completer()->completionCount(), 1);
  EXPECT_EQ(edit->completer()->currentCompletion().toStdString(), base);
}

}  // namespace
