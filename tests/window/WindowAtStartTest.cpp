// The main window as it opens, its reporting means and its command wrapper,
// offscreen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "TestDatabase.h"
#include "support/RecordingReporting.h"
#include "support/TestSupport.h"
#include "window/F_Main.h"
#include "window/FileNameEdit.h"
#include "window/GridModel.h"
#include "window/QtReporting.h"
#include "window/WindowSettings.h"

namespace {

using testsupport::RecordingReporting;

// Finds a widget by object name and type. A miss records a failure but does not stop the test: the
// caller gets nullptr and has to check it before use.
template <typename T>
T* child(TFMain& window, const char* name) {
  T* widget = window.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

std::string text(const QString& qtext) { return qtext.toStdString(); }

class WindowAtStart : public ::testing::Test {
 protected:
  // Declared before window, which keeps a pointer to it: it is built first and destroyed last.
  RecordingReporting reporting;
  TFMain window{&reporting};
};

TEST_F(WindowAtStart, WindowCaptionSizeAndFlags) {
  EXPECT_EQ(text(window.windowTitle()),
            "Parivex : Importation d'un dossier Lignora");
  EXPECT_EQ(text(window.objectName()), "FMain");
  // The client area, below the menu bar, at its design size, which is the
  // least: the window grows from there.
  EXPECT_EQ(window.clientSize(), QSize(716, 439));
  // The minimum is that of the whole window, menu bar included, while clientSize above leaves the
  // menu bar out.
  EXPECT_EQ(window.minimumSize(), window.size());
  EXPECT_FALSE(window.menuBar()->isNativeMenuBar());
  EXPECT_TRUE(window.isResizable());
  EXPECT_GT(window.maximumSize().width(), 716);
  EXPECT_GT(window.maximumSize().height(), 439);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_EQ(window.statusBar()->objectName(), "StatusBar1");
  EXPECT_EQ(window.statusBar()->height(), 20);
  // The window is not shown here. For a top-level widget, focusWidget then names the child that
  // will get the focus on activation, which is the inner text field and not the FileNameEdit
  // around it.
  EXPECT_EQ(window.focusWidget(),
            window.fileNameEdit(SideKind::Origin)->lineEdit());
}

TEST_F(WindowAtStart, ControlsTextsHintsAndGeometry) {
  struct Control {
    const char* name;
    QRect geometry;
    const char* text;  // nullptr: not checked
    const char* hint;
  };
  // Geometries are x, y, width and height within the parent, so moving a control in the design
  // means changing its row here too.
  const Control controls[] = {
      // The prompts are placeholders, never text (below).
      {"FileNameEditBaseSource", {8, 18, 312, 23}, "", ""},
      {"ButtonBaseSource",
       {349, 18, 83, 23},
       "Connecter",
       "Connecte la base d'origine et\npermet de sélectionner le "
       "dossier\nà ajouter au dossier de destination."},
      {"ComboBoxDossierSource", {438, 18, 219, 21}, nullptr, ""},
      {"GridSource", {7, 64, 650, 120}, nullptr, ""},
      {"FileNameEditBaseCible",
       {8, 207, 312, 23},
       "",
       "Clic droit pour options"},
      {"ButtonBaseCible",
       {349, 207, 83, 23},
       "Connecter",
       "Connecte la base de destination et\npermet de sélectionner le "
       "dossier dans\nlequel sera ajouté le dossier d'origine."},
      {"ComboBoxDossierCible",
       {438, 207, 219, 21},
       nullptr,
       "Clic droit pour options"},
      {"GridCible", {7, 256, 650, 120}, nullptr, ""},
      {"ButtonImporter",
       {336, 387, 83, 26},
       "Importer",
       "Ajoute le contenu du dossier d'origine\nau contenu du dossier de "
       "destination."},
      {"btnClose", {464, 387, 89, 26}, "Fermer", ""},
      {"BitBtInfos", {592, 387, 96, 26}, "Informations", ""},
      {"moResult", {6, 4, 426, 413}, "", ""},
      {"Label1", {504, 4, 79, 14}, "Dossier d'origine", ""},
      {"Label2", {488, 191, 107, 14}, "Dossier de destination", ""},
      {"LabelBaseSource", {128, 4, 67, 14}, "Base d'origine", ""},
      {"LabelSource", {272, 48, 96, 14}, "Individus à importer", ""},
      {"LabelBaseCible", {120, 191, 95, 14}, "Base de destination", ""},
      {"LabelCible",
       {228, 240, 189, 14},
       "Individus dans le dossier de destination",
       ""},
      {"Image1", {664, 110, 49, 48}, nullptr, ""},
      {"Image2", {664, 262, 49, 48}, nullptr, ""},
      {"Image3", {682, 160, 8, 100}, nullptr, ""},
  };
  for (const Control& control : controls) {
    SCOPED_TRACE(control.name);
    QWidget* widget = child<QWidget>(window, control.name);
    if (!widget) continue;
    // Only a widget that carries this dynamic property may differ from its row; one without it
    // must match its geometry exactly.
    if (widget->property("designGeometry").isValid()) {
      // A label wider than its box on this desktop's font grows about its
      // design centre.
      EXPECT_EQ(widget->property("designGeometry").toRect(), control.geometry);
      EXPECT_TRUE(widget->geometry().contains(control.geometry));
      // One pixel of slack covers integer rounding when the width grows by an odd amount. Label1
      // spans 504 to 582, centre 543; widened by 3 pixels it may span 502 to 583, whose centre
      // rounds down to 542.
      EXPECT_NEAR(widget->geometry().center().x(),
                  control.geometry.center().x(), 1);
      EXPECT_GE(widget->width(), widget->sizeHint().width());
    } else {
      EXPECT_EQ(widget->geometry(), control.geometry);
    }
    EXPECT_EQ(text(widget->toolTip()), control.hint);
    if (control.text) {
      // Buttons and labels expose their content as the "text" property, a plain text edit as
      // "plainText", so the second is read where the first does not exist.
      EXPECT_EQ(text(widget->property("text").isValid()
                         ? widget->property("text").toString()
                         : widget->property("plainText").toString()),
                control.text);
    }
  }
  for (const char* picture : {"Image1", "Image2", "Image3"}) {
    QLabel* label = child<QLabel>(window, picture);
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->pixmap().isNull()) << picture;
  }
  // The file-name edits: a text field whose prompt is its placeholder, and
  // a 23-pixel browse button that takes no focus.
  const std::pair<SideKind, const char*> prompts[] = {
      {SideKind::Origin, "Saisir ou sélectionner ici la base d'origine"},
      {SideKind::Destination,
       "Saisir ou sélectionner ici la base de destination"}};
  for (const auto& [side, prompt] : prompts) {
    FileNameEdit* edit = window.fileNameEdit(side);
    EXPECT_EQ(edit->browseButton()->width(), 23);
    EXPECT_EQ(edit->browseButton()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(text(edit->lineEdit()->placeholderText()), prompt);
    EXPECT_TRUE(edit->text().isEmpty());
  }
  EXPECT_EQ(text(FileNameEdit::filter()),
            "Bases Firebird (*.fdb *.FDB *.gdb *.GDB);;Tous les fichiers (*)");
}

// The browse button opens a file-open dialog on Firebird databases; the
// chosen file replaces the edit's text.
TEST_F(WindowAtStart, BrowseButtonChoosesADatabaseFile) {
  testsupport::TempDir dir;
  // The file is created beforehand because a dialog for opening files does not accept a name that
  // does not exist.
  const std::string chosen = dir.file("choisie.fdb");
  { std::ofstream(chosen) << "x"; }
  window.show();
  QStringList filters;
  // Acts in the dialog once it is up, as the user would.
  QTimer poll;
  // The click further down blocks while the dialog is open, so the test has to act from a timer
  // that runs in the dialog's loop. It repeats until a visible dialog is found, and it may capture
  // locals by reference because the click returns before they go.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(top);
      if (!dialog || !dialog->isVisible()) continue;
      filters = dialog->nameFilters();
      // Types the name into the dialog's own field.
      auto* name =
          dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      // Stopped before anything else, so that no later tick acts on the same dialog again.
      poll.stop();
      if (!name) {
        ADD_FAILURE() << "no file name field in the dialog";
        // Without this the dialog would stay open and the blocked click would not return.
        dialog->reject();
        return;
      }
      // Only the bare name is typed. The full path expected at the end can therefore come only
      // from the folder the dialog opened in, taken from "autre.fdb", a file that itself is never
      // created.
      name->setText(QStringLiteral("choisie.fdb"));
      // accept is protected in QFileDialog but public in QDialog, hence the cast. The call is
      // virtual, so the file dialog's own version still runs.
      static_cast<QDialog*>(dialog)->accept();  // as the Open button does
    }
  });
  poll.start(50);
  FileNameEdit* edit = window.fileNameEdit(SideKind::Destination);
  // The dialog opens in the folder of the edit's text.
  edit->setText(QString::fromStdString(dir.file("autre.fdb")));
  edit->browseButton()->click();
  // The dialog splits the single filter string at ";;", which gives two entries here.
  EXPECT_EQ(filters, (QStringList{"Bases Firebird (*.fdb *.FDB *.gdb *.GDB)",
                                  "Tous les fichiers (*)"}));
  EXPECT_EQ(text(edit->text()), chosen);
}

TEST_F(WindowAtStart, InitialState) {
  EXPECT_TRUE(window.DossierSource.empty());
  EXPECT_TRUE(window.DossierCible.empty());
  EXPECT_TRUE(window.statusText().isEmpty());
  // isHidden reads the box's own state. isVisible would be false whatever that state is, because
  // the window has not been shown.
  EXPECT_TRUE(window.progressBox()->isHidden());
  EXPECT_TRUE(window.progressBox()->isReadOnly());
  for (SideKind side : {SideKind::Origin, SideKind::Destination}) {
    EXPECT_EQ(window.folderList(side)->count(), 0);
    EXPECT_FALSE(window.folderList(side)->isEditable());
    // A grid never filled has no rows but already its four columns, unlike one emptied by
    // clearGrid, which loses its columns as well.
    EXPECT_EQ(window.gridModel(side)->rowCount(), 0);
    EXPECT_EQ(window.gridModel(side)->columnCount(), 4);
  }
  for (QPushButton* button : window.busyButtons())
    EXPECT_TRUE(button->isEnabled()) << text(button->objectName());
  EXPECT_FALSE(window.origin().connection.isConnected());
  EXPECT_FALSE(window.destination().connection.isConnected());
}

TEST_F(WindowAtStart, GridsLayout) {
  for (SideKind side : {SideKind::Origin, SideKind::Destination}) {
    QTableView* view = window.grid(side);
    GridModel* model = window.gridModel(side);
    const char* titles[] = {"Enr.", "NIP", "Nom", "Prénom"};
    // The widths add up to 40 + 50 + 220 + 320 = 630, within the grid's 650 pixels. The columns
    // thus fit although the horizontal scroll bar is off, with 20 pixels left over.
    const int widths[] = {40, 50, 220, 320};
    for (int column = 0; column < 4; ++column) {
      EXPECT_EQ(text(model->headerData(column, Qt::Horizontal, Qt::DisplayRole)
                         .toString()),
                titles[column]);
      EXPECT_EQ(view->horizontalHeader()->sectionSize(column), widths[column]);
      EXPECT_TRUE(model->headerData(column, Qt::Horizontal, Qt::FontRole)
                      .value<QFont>()
                      .bold());
      EXPECT_EQ(model->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole)
                    .value<Qt::Alignment>(),
                Qt::AlignCenter);
    }
    EXPECT_TRUE(view->verticalHeader()->isHidden());
    EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_NE(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(view->showGrid());
    EXPECT_EQ(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::ContiguousSelection);

    // Rows, alignment, then cleared (no row, no column), then filled again
    // with the design's widths.
    model->setRows({{"17", "Dupont", "Jean"}, {"18", "", ""}});
    // Each row is given as three values and the model supplies column 0 itself, the row number
    // counted from 1. The second row thus reads "2", and "Dupont", the second value given, is
    // found in column 2.
    EXPECT_EQ(model->cell(1, 0), "2");
    EXPECT_EQ(model->cell(0, 2), "Dupont");
    // The value may also carry a vertical flag; the mask leaves only the horizontal part to
    // compare.
    EXPECT_EQ(model->data(model->index(0, 0), Qt::TextAlignmentRole)
                      .value<Qt::Alignment>() &
                  Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    EXPECT_EQ(model->data(model->index(0, 3), Qt::TextAlignmentRole)
                      .value<Qt::Alignment>() &
                  Qt::AlignHorizontal_Mask,
              Qt::AlignLeft);
    EXPECT_FALSE(model->flags(model->index(0, 2)) & Qt::ItemIsEditable);
    // The same grid reached through the workspace, so that clearing and filling go through
    // SideView while the results are read from the model.
    SideView& sideView = side == SideKind::Origin
                             ? window.workspace().origin.view
                             : window.workspace().destination.view;
    sideView.clearGrid();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(model->columnCount(), 0);
    sideView.setGridRows({{"5", "Nom", "Prénom"}});
    EXPECT_EQ(model->rowCount(), 1);
    // The header's sections went away with the columns, so these widths hold only if filling the
    // grid sets them again.
    for (int column = 0; column < 4; ++column)
      EXPECT_EQ(view->horizontalHeader()->sectionSize(column), widths[column]);
  }
}

TEST_F(WindowAtStart, TabOrder) {
  const char* expected[] = {"FileNameEditBaseSource",
                            "ButtonBaseSource",
                            "ComboBoxDossierSource",
                            "GridSource",
                            "FileNameEditBaseCible",
                            "ButtonBaseCible",
                            "ComboBoxDossierCible",
                            "GridCible",
                            "ButtonImporter",
                            "btnClose",
                            "BitBtInfos"};
  // The walk below keeps only visible widgets, and children of a window that is not shown do not
  // count as visible.
  window.show();
  QWidget* start = window.fileNameEdit(SideKind::Origin);
  std::vector<std::string> order;
  QWidget* widget = start;
  // Walk the focus chain over the widgets that take the focus by tab; the
  // text field stands for its file-name edit.
  do {
    // The name recorded is the owner's: for the text field inside a FileNameEdit that is the edit
    // around it, the one the expected list names.
    QWidget* owner = widget;
    if (qobject_cast<QLineEdit*>(widget) &&
        qobject_cast<FileNameEdit*>(widget->parentWidget()))
      owner = widget->parentWidget();
    // A widget with a focus proxy is passed over, since the proxy takes the focus in its place.
    // Comparing with the last name recorded keeps one control from being listed twice in a row
    // when several of its parts take the focus.
    if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() &&
        widget->isEnabled() && !widget->focusProxy() &&
        (order.empty() || order.back() != text(owner->objectName())))
      order.push_back(text(owner->objectName()));
    // The focus chain is a ring, so the walk ends when it comes back to start.
    widget = widget->nextInFocusChain();
  } while (widget != start && order.size() < 40);
  // The chain may hold the window's other focusable parts (header, scroll
  // bars) only if they take no tab focus; the named controls come in order.
  std::vector<std::string> named;
  // The outer loop follows the chain, so the names keep the order of the walk. A control met twice
  // stays twice and makes the comparison fail.
  for (const std::string& name : order)
    for (const char* wanted : expected)
      if (name == wanted) named.push_back(name);
  EXPECT_EQ(named,
            std::vector<std::string>(std::begin(expected), std::end(expected)));
  window.close();
}

TEST_F(WindowAtStart, PopupMenus) {
  struct Item {
    QMenu* menu;
    const char* name;
    const char* caption;
  };
  // The first six rows must stay the folder menu's, in menu order: the loop after this one
  // compares them with the actions by index. A new entry in that menu needs its row at the same
  // place and a higher count below.
  const Item items[] = {
      {window.popupMenuDossier(), "MenuItem1", "&Nouveau dossier"},
      {window.popupMenuDossier(), "MenuItem2", "&Modifier désignation"},
      {window.popupMenuDossier(), "MenuItem3", "&Vider dossier"},
      {window.popupMenuDossier(), "MenuItemRetirerImportation",
       "&Retirer une importation"},
      {window.popupMenuDossier(), "MenuItemVerifierImportation",
       "&Vérifier une importation"},
      {window.popupMenuDossier(), "MenuItem4", "&Supprimer dossier"},
      {window.popupMenuBase(), "MenuItemVideBase", "&Vider la base"},
      {window.popupMenuBase(), "MenuItemOptimiseBase", "&Optimiser la base"},
      {window.popupMenuSource(), "MenuItemApercuImportation",
       "&Aperçu de l'importation"},
      {window.popupMenuSource(), "MenuItemImporterFusion",
       "&Importer en fusionnant"},
  };
  EXPECT_EQ(window.popupMenuDossier()->objectName(), "PopupMenuDossier");
  EXPECT_EQ(window.popupMenuBase()->objectName(), "PopupMenuBase");
  EXPECT_EQ(window.popupMenuSource()->objectName(), "PopupMenuSource");
  // The counts, 6 + 2 + 2, match the ten rows of the table, so an action added to a menu without a
  // row here is noticed.
  EXPECT_EQ(window.popupMenuDossier()->actions().size(), 6);
  EXPECT_EQ(window.popupMenuBase()->actions().size(), 2);
  EXPECT_EQ(window.popupMenuSource()->actions().size(), 2);
  for (const Item& item : items) {
    QAction* action = window.findChild<QAction*>(item.name);
    ASSERT_NE(action, nullptr) << item.name;
    EXPECT_EQ(text(action->text()), item.caption);
    // findChild searches the whole window, so this is what ties the action to its menu.
    EXPECT_TRUE(item.menu->actions().contains(action)) << item.name;
  }
  // The folder menu in the order of the table.
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(window.popupMenuDossier()->actions()[i]->objectName(),
              items[i].name);
  // Opened by a right click on the control that carries it.
  EXPECT_EQ(window.folderList(SideKind::Destination)->contextMenuPolicy(),
            Qt::CustomContextMenu);
  EXPECT_EQ(window.folderList(SideKind::Origin)->contextMenuPolicy(),
            Qt::CustomContextMenu);
  EXPECT_EQ(window.fileNameEdit(SideKind::Destination)->contextMenuPolicy(),
            Qt::CustomContextMenu);
  // With NoContextMenu the text field leaves the right click to its parent. Its built-in editing
  // menu would otherwise open instead of the one carried by the file-name edit.
  EXPECT_EQ(window.fileNameEdit(SideKind::Destination)
                ->lineEdit()
                ->contextMenuPolicy(),
            Qt::NoContextMenu);
}

TEST_F(WindowAtStart, InformationsShowsEightLines) {
  // Index 4 is "BitBtInfos", in the order that BusyLockDisablesTheFiveButtons checks.
  window.busyButtons()[4]->click();
  ASSERT_EQ(reporting.lines.size(), 1u);
  std::string message = reporting.lines[0];
  // rfind limited to position 0 is a prefix test. The prefix is 9 characters long, which is what
  // the erase below removes.
  ASSERT_EQ(message.rfind("message: ", 0), 0u);
  message.erase(0, 9);
  std::vector<std::string> lines;
  // Splits at each CR LF. With "a\r\nb", end is 1 and "a" is kept, then start becomes 3. The next
  // search finds nothing, and substr cuts the oversized length down to the rest, "b". Eight lines
  // therefore mean seven separators.
  for (std::size_t start = 0;;) {
    const std::size_t end = message.find("\r\n", start);
    lines.push_back(message.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0].rfind("Auteur : ", 0), 0u);
  EXPECT_EQ(lines[1], "Version: 2.20 du 07/02/2009");
  EXPECT_EQ(lines[2], "Environnement : Qt " + std::string(qVersion()));
  // Only the prefix is compared, because what follows depends on the compiler used for the build.
  EXPECT_EQ(lines[3].rfind("Compilateur : ", 0), 0u);
  EXPECT_EQ(lines[4], "Composants UIB 2.1");
  EXPECT_EQ(lines[5], "Base source version mini testée b1.920");
  EXPECT_EQ(lines[6], "Base cible version mini b4.052,");
  EXPECT_EQ(lines[7], "version préférentielle supérieure à b5.055");
}

// While a command runs (here: while its message box is up), another handler
// does nothing, the close box is refused and input to the window's controls
// is swallowed.
TEST_F(WindowAtStart, NothingElseRunsWhileACommandRuns) {
  window.show();
  QComboBox* list = window.folderList(SideKind::Origin);
  list->addItems({"1 , Un", "2 , Deux"});
  list->setCurrentIndex(0);
  // Starts true, so that false afterwards proves both that the callback ran and that the close was
  // refused.
  bool closed = true;
  // Runs while the Informations command waits on its message. Each action in it would leave a
  // trace if it were let through: a second recorded message, a closed window or a moved selection.
  reporting.duringMessage = [&] {
    EXPECT_TRUE(window.commandRunning());
    window.busyButtons()[1]->click();  // Connecter (origin)
    window.busyButtons()[4]->click();  // Informations again
    closed = window.close();
    // Down would move the list from row 0 to row 1. sendEvent still goes through event filters, so
    // the window has its chance to swallow the key.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(list, &down);
  };
  window.InformationsClick();
  EXPECT_FALSE(closed);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(list->currentIndex(), 0);
  EXPECT_EQ(reporting.lines.size(), 1u);  // the one information message
  EXPECT_FALSE(window.commandRunning());
  // The same key once the command is over does move the selection.
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(list, &down);
  // The counterpart of the check above: the selection stayed at 0 because of the running command,
  // not because the key has no effect on this list.
  EXPECT_EQ(list->currentIndex(), 1);
  EXPECT_TRUE(window.close());
}

// "Fermer" closes the window, which disconnects both databases.
TEST_F(WindowAtStart, FermerDisconnectsBothDatabases) {
  testsupport::TempDir dir;
  const std::string base = dir.file("fermer.fdb");
  testdb::createDatabase(base);
  window.show();
  window.fileNameEdit(SideKind::Origin)->setText(QString::fromStdString(base));
  // Both sides open the same file, so one database is enough to have two connections.
  window.fileNameEdit(SideKind::Destination)
      ->setText(QString::fromStdString(base));
  window.ButtonBaseSourceClick();
  window.ButtonBaseCibleClick();
  // Without these two the final checks would prove nothing, since a connection that never opened
  // also reads as disconnected.
  ASSERT_TRUE(window.origin().connection.isConnected());
  ASSERT_TRUE(window.destination().connection.isConnected());
  child<QPushButton>(window, "btnClose")->click();
  EXPECT_FALSE(window.isVisible());
  // Closing does not destroy the window, a member of the fixture, so its connections can still be
  // queried.
  EXPECT_FALSE(window.origin().connection.isConnected());
  EXPECT_FALSE(window.destination().connection.isConnected());
}

// An error that a command did not catch: what it left on is released, then
// the error's text reaches the default error report.
TEST_F(WindowAtStart, UncaughtErrorReleasesWhatTheCommandLeftOn) {
  // The command takes the hourglass, then the busy lock, and throws with both still on. The
  // wrapper releases them in the reverse order and only then reports the error, so the user is not
  // told of it under a locked window.
  window.runCommand([this](Workspace& ws) {
    ws.report.hourglass(true);
    ws.report.busyLock(true);
    // A command started inside another is refused: "non" must not appear among the recorded lines.
    window.runCommand([](Workspace& inner) { inner.report.statusLine("non"); });
    throw std::runtime_error("Erreur de test");
  });
  EXPECT_EQ(reporting.lines, (std::vector<std::string>{
                                 "hourglass on", "busy on", "busy off",
                                 "hourglass off", "error: Erreur de test"}));
  // The running mark is cleared even after an exception; otherwise the next runCommand below would
  // be refused.
  EXPECT_FALSE(window.commandRunning());

  // What the command released itself is not released twice.
  reporting.lines.clear();
  window.runCommand([](Workspace& ws) {
    ws.report.hourglass(true);
    ws.report.hourglass(false);
    throw std::runtime_error("Encore");
  });
  // A single "hourglass off", the command's own: the wrapper releases only what is still on when
  // the error reaches it.
  EXPECT_EQ(reporting.lines,
            (std::vector<std::string>{"hourglass on", "hourglass off",
                                      "error: Encore"}));
}

// The real reporting means: the busy lock's five buttons, the status line at
// a human rate with the latest text always shown, progress lines never lost.
class QtReportingTest : public ::testing::Test {
 protected:
  // With the Qt reporting means, and none of the user's settings.
  TFMain window{nullptr, WindowSettings::none()};
  // Must stay declared after window, whose workspace it refers to.
  ReportingMeans& report = window.workspace().report;

  // Waits while still processing events, in slices of at most 5 ms, so that timers fire in the
  // meantime. A plain sleep would hold back any repaint that depends on the event loop.
  static void waitMs(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
};

TEST_F(QtReportingTest, BusyLockDisablesTheFiveButtons) {
  report.busyLock(true);
  for (QPushButton* button : window.busyButtons())
    EXPECT_FALSE(button->isEnabled()) << text(button->objectName());
  // The lock covers the buttons alone; the lists stay enabled.
  EXPECT_TRUE(window.folderList(SideKind::Origin)->isEnabled());
  report.busyLock(false);
  for (QPushButton* button : window.busyButtons())
    EXPECT_TRUE(button->isEnabled());
  std::vector<std::string> names;
  for (QPushButton* button : window.busyButtons())
    names.push_back(text(button->objectName()));
  // Other tests pick buttons by position, such as 1 for the origin's "Connecter" and 4 for
  // "Informations", so changing this order changes what they click.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "ButtonBaseCible", "ButtonBaseSource", "ButtonImporter",
                       "btnClose", "BitBtInfos"}));
}

TEST_F(QtReportingTest, StatusLineAtHumanRateShowsTheLatestText) {
  // Lets a full interval pass first, so that the first text is due at once and can be read without
  // waiting.
  waitMs(QtReporting::kRepaintInterval + 10);
  report.statusLine("Individus 1 en cours...");
  EXPECT_EQ(text(window.statusText()), "Individus 1 en cours...");
  // Texts arrive far faster than the repaint interval and those in between may be skipped. What
  // must hold is that the last one, row 10000, is on screen once two intervals have passed,
  // although no further call pushes it out.
  for (int row = 2; row <= 10000; ++row) {
    report.statusLine("Individus " + std::to_string(row) + " en cours...");
    report.processPendingMessages();
  }
  waitMs(2 * QtReporting::kRepaintInterval + 10);
  EXPECT_EQ(text(window.statusText()), "Individus 10000 en cours...");

  // A new stage shows at once, even right after a row: a long statement may
  // follow it before the next pending messages.
  report.statusLine("Individus 10001 en cours...");
  report.processPendingMessages();
  report.statusLine("Mise à jour INDIVIDU cle_pere...");
  report.processPendingMessages();
  // There is no wait before this check, so the stage's text cannot have been held back for the
  // interval as a row's text may be.
  EXPECT_EQ(text(window.statusText()), "Mise à jour INDIVIDU cle_pere...");
}

TEST_F(QtReportingTest, ProgressLinesAreNeverLost) {
  ProgressMemo& memo = window.workspace().memo;
  memo.clear();
  memo.setVisible(true);
  for (int line = 1; line <= 500; ++line)
    memo.appendLine("ligne " + std::to_string(line));
  // Brings the box up to date before it is read, so the test does not depend on when appended
  // lines are painted.
  window.flushProgress();
  // The text has one line break between lines and none after the last; a trailing one would add an
  // empty entry and give 501.
  const QStringList lines =
      window.progressBox()->toPlainText().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 500);
  EXPECT_EQ(lines.front(), "ligne 1");
  EXPECT_EQ(lines.back(), "ligne 500");
  EXPECT_FALSE(window.progressBox()->isHidden());
}

TEST(FrenchTexts, StandardButtonsReadFrench) {
  // translate gives back the source text when no translator knows it, so "Cancel" here would mean
  // that Qt's French texts are not loaded.
  EXPECT_EQ(text(QCoreApplication::translate("QPlatformTheme", "Cancel")),
            "Annuler");
}

}  // namespace
