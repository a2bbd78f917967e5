#pragma once

#include <QHash>
#include <QMainWindow>
#include <QSize>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/ReportingMeans.h"
#include "core/SideView.h"
#include "core/Workspace.h"
#include "window/ReportingWindow.h"

namespace Ui {
class TFMain;
}

class FileNameEdit;
class GridModel;
class GrowingLayout;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class StallWatch;
class WindowSettings;
namespace database {
class WaitingHook;
}

// The main window: its controls (laid out in F_Main.ui), the two folder-key
// variables, both sides with their connection and grid query, and the event
// wiring to the commands of browse/, import/ and maintenance/.
//
// Every handler reached from user input runs through one wrapper: it does
// nothing while another command runs, and an error the command did not catch
// releases the busy lock and the hourglass the command left on, then reaches
// the default error report.
class TFMain : public QMainWindow, public ReportingWindow {
  Q_OBJECT

 public:
  // nullptr: the Qt reporting means of the real window, which keeps its
  // settings in the user's file; a window with other means (tests, benches,
  // the scenario player) keeps them nowhere.
  explicit TFMain(ReportingMeans* reporting = nullptr,
                  QWidget* parent = nullptr);
  TFMain(ReportingMeans* reporting, std::unique_ptr<WindowSettings> settings,
         QWidget* parent = nullptr);
  ~TFMain() override;

  // Folder keys of the selected folders ("" while none).
  std::string DossierSource;
  std::string DossierCible;

  Workspace& workspace() { return *workspace_; }
  Side& origin() { return *origin_; }
  Side& destination() { return *destination_; }

  // Controls, for the reporting means, the scenario player and tests.
  FileNameEdit* fileNameEdit(SideKind side) const;
  QComboBox* folderList(SideKind side) const;
  QTableView* grid(SideKind side) const;
  GridModel* gridModel(SideKind side) const;
  QLabel* versionLabel(SideKind side) const;
  QLabel* counterLabel(SideKind side) const;
  QPlainTextEdit* progressBox() const;
  QMenu* popupMenuDossier() const { return popupMenuDossier_; }
  QMenu* popupMenuSource() const { return popupMenuSource_; }
  QMenu* popupMenuBase() const { return popupMenuBase_; }
  // The menus of the menu bar, left to right.
  std::vector<QMenu*> menuBarMenus() const;

  // The client area: the window below its menu bar, status line included.
  // Its design size is the least; it grows as far as the screen allows.
  static QSize designClientSize();
  QSize clientSize() const;
  void resizeClient(const QSize& size);
  bool isResizable() const;
  // The five buttons of the busy lock, in its order.
  std::vector<QPushButton*> busyButtons() const override;
  // "Arrêter", beside them: shown only while a command may be stopped.
  QPushButton* stopButton() const override;

  // Status line (StatusBar1) and the progress bar beside it.
  void setStatusText(const QString& text) override;
  QString statusText() const;
  QProgressBar* progressBar() const override { return progressBar_; }

  // Shows the progress lines still buffered.
  void flushProgress() override;

  QWidget* dialogParent() override { return this; }

  // True while a command started from user input runs.
  bool commandRunning() const { return running_ > 0; }

  // The wrapper every handler runs its command through: does nothing while
  // another command runs; an error the command did not catch releases the
  // busy lock and the hourglass it left on and reaches the default error
  // report.
  void runCommand(const std::function<void(Workspace&)>& command);

  // The information message (eight lines joined by "\r\n").
  static std::string informationText();
  // The help window's lines: what each command does, the keys, and where
  // the records of the import runs are kept (below `dataFolder`).
  static std::vector<std::string> helpLines(const std::string& dataFolder);

  // SIGTERM, SIGINT or SIGHUP arrived (read by terminationsignals): idle,
  // the window closes as "Fermer" does; while a command runs, both
  // connections are rolled back and closed and the program ends at once,
  // committing nothing.
  void terminationSignal(int number);
  // The signal that closed the window, 0 while none did.
  int closingSignal() const { return closingSignal_; }

  // How long a server may stay silent before the user is asked whether to
  // give it up (see StallWatch); only tests shorten it.
  void setServerSilenceLimit(std::chrono::seconds limit);

 public slots:
  // Event handlers; each runs its command through the wrapper.
  void ButtonBaseSourceClick();
  void ComboBoxDossierSourceChange();
  void ButtonBaseCibleClick();
  void ComboBoxDossierCibleChange();
  void ButtonImporterClick();
  void MenuItem1Click();
  void MenuItem2Click();
  void MenuItem3Click();
  void MenuItemRetirerImportationClick();
  void MenuItemVerifierImportationClick();
  void MenuItemRapportImportationClick();
  void MenuItemApercuImportationClick();
  void MenuItemImporterFusionClick();
  void MenuItem4Click();
  void MenuItemVideBaseClick();
  void MenuItemOptimiseBaseClick();
  void InformationsClick();
  void MenuItemAideClick();
  void btnCloseClick();
  // "Arrêter", Escape or Alt+R while a command offers the stop: not a
  // command of its own, it asks the running one to stop.
  void ButtonArreterClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class SideAdapter;
  class MemoAdapter;
  class TrackingReporting;

  void setUpGrid(QTableView* view, GridModel* model);
  void setUpPictures();
  void setUpMenus();
  // The menu bar: every command, each beside the button or popup item that
  // runs the same handler (MainMenuBar.cpp).
  void setUpMenuBar();
  void setUpKeyboard();
  void wireEvents();
  // The height of the menu bar at the window's width.
  int menuBarHeight() const;
  // After "Connecter": a path that connected is offered again.
  void rememberConnectedPath(SideKind side);
  // Shift+F10 or the Menu key on a control that carries a popup menu.
  bool openPopupByKey(QObject* watched, QEvent* event);
  // Closes the grid queries and disconnects origin then destination,
  // ignoring every error.
  void FormClose();
  // What the window does while it waits for a call through a server.
  void whileWaiting();
  // Lets go of the connections the user gave up.
  void abandonGivenUp();
  [[noreturn]] void abandonAndExit(int number);

  std::unique_ptr<Ui::TFMain> ui_;
  GridModel* gridSourceModel_;
  GridModel* gridCibleModel_;
  QLabel* statusLabel_;
  QProgressBar* progressBar_;
  QMenu* popupMenuDossier_ = nullptr;
  QMenu* popupMenuBase_ = nullptr;
  QMenu* popupMenuSource_ = nullptr;
  // The controls that carry a popup menu, each with its menu.
  std::vector<std::pair<QWidget*, QMenu*>> popupOwners_;
  // The menu bar's item of each button of the busy lock, disabled with it.
  QHash<QObject*, QAction*> itemOfButton_;
  std::unique_ptr<WindowSettings> settings_;
  GrowingLayout* growing_ = nullptr;
  std::unique_ptr<ReportingMeans> ownedReporting_;
  std::unique_ptr<TrackingReporting> reporting_;
  std::unique_ptr<SideAdapter> originView_;
  std::unique_ptr<SideAdapter> destinationView_;
  std::unique_ptr<MemoAdapter> memo_;
  std::unique_ptr<Side> origin_;
  std::unique_ptr<Side> destination_;
  std::unique_ptr<Workspace> workspace_;
  std::unique_ptr<StallWatch> stallWatch_;
  std::unique_ptr<database::WaitingHook> waitingHook_;
  int running_ = 0;
  int closingSignal_ = 0;
};
