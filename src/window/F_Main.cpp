#include "window/F_Main.h"

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>

#include "browse/Browse.h"
#include "core/AbandonSteps.h"
#include "core/ErrorText.h"
#include "core/StallWatch.h"
#include "database/CallWatch.h"
#include "import/preview/ImportPreview.h"
#include "import/run/ImportRun.h"
#include "maintenance/Maintenance.h"
#include "maintenance/Withdrawal.h"
#include "ui_F_Main.h"
#include "window/Artwork.h"
#include "window/FileNameEdit.h"
#include "window/GridModel.h"
#include "window/GrowingLayout.h"
#include "window/MainAdapters.h"
#include "window/QtReporting.h"
#include "window/TerminationSignals.h"
#include "window/WindowSettings.h"

namespace {

constexpr int kClientWidth = 716;
constexpr int kClientHeight = 439;
constexpr int kStatusHeight = 20;
constexpr int kProgressWidth = 220;

}  // namespace

TFMain::TFMain(ReportingMeans* reporting, QWidget* parent)
    : TFMain(reporting,
             reporting ? WindowSettings::none() : WindowSettings::user(),
             parent) {}

TFMain::TFMain(ReportingMeans* reporting,
               std::unique_ptr<WindowSettings> settings, QWidget* parent)
    : QMainWindow(parent),
      ui_(std::make_unique<Ui::TFMain>()),
      settings_(std::move(settings)) {
  ui_->setupUi(this);

  // Resizable from its design size up, and so with a maximise box: a
  // window that grows for its grids may as well fill the screen.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  ui_->StatusBar1->setFixedHeight(kStatusHeight);
  ui_->StatusBar1->setSizeGripEnabled(false);
  statusLabel_ = new QLabel(ui_->StatusBar1);
  statusLabel_->setObjectName(QStringLiteral("StatusBar1Text"));
  ui_->StatusBar1->addWidget(statusLabel_, 1);
  // The progress of a long command, shown only while one runs.
  progressBar_ = new QProgressBar(ui_->StatusBar1);
  progressBar_->setObjectName(QStringLiteral("ProgressBar1"));
  progressBar_->setRange(0, 100);
  progressBar_->setFixedWidth(kProgressWidth);
  progressBar_->setMaximumHeight(kStatusHeight - 4);
  ui_->StatusBar1->addPermanentWidget(progressBar_);
  progressBar_->hide();

  gridSourceModel_ = new GridModel(this);
  gridCibleModel_ = new GridModel(this);
  setUpGrid(ui_->GridSource, gridSourceModel_);
  setUpGrid(ui_->GridCible, gridCibleModel_);
  setUpPictures();
  setUpMenus();
  for (QLabel* label : {ui_->Label1, ui_->Label2, ui_->LabelBaseSource,
                        ui_->LabelSource, ui_->LabelBaseCible, ui_->LabelCible})
    fitLabel(label);
  ui_->moResult->setReadOnly(true);
  ui_->moResult->hide();
  setUpMenuBar();
  setUpKeyboard();

  // The client area: the design's size at least, the controls placed for
  // the room it has.
  const QSize design = designClientSize();
  ui_->centralwidget->setMinimumSize(design.width(),
                                     design.height() - kStatusHeight);
  growing_ = new GrowingLayout(
      ui_->centralwidget,
      QSize(design.width(), design.height() - kStatusHeight), [this] {
        SideAdapter::applyColumnWidths(ui_->GridSource);
        SideAdapter::applyColumnWidths(ui_->GridCible);
      });
  setMinimumSize(design.width(), design.height() + menuBarHeight());
  resize(minimumSize());
  // The size and place of the last run, else centred on the screen.
  if (!restoreGeometry(settings_->windowGeometry())) {
    if (QScreen* screen = this->screen())
      move(screen->availableGeometry().center() -
           QPoint(width() / 2, height() / 2));
  }
  for (const SideKind side : {SideKind::Origin, SideKind::Destination})
    fileNameEdit(side)->setRecentPaths(settings_->recentPaths(side));

  if (!reporting) {
    ownedReporting_ = std::make_unique<QtReporting>(*this);
    reporting = ownedReporting_.get();
  }
  reporting_ =
      std::make_unique<TrackingReporting>(*reporting, ui_->ButtonArreter);
  originView_ = std::make_unique<SideAdapter>(
      ui_->FileNameEditBaseSource, ui_->LabelBaseSource, ui_->LabelSource,
      ui_->ComboBoxDossierSource, ui_->GridSource, gridSourceModel_);
  destinationView_ = std::make_unique<SideAdapter>(
      ui_->FileNameEditBaseCible, ui_->LabelBaseCible, ui_->LabelCible,
      ui_->ComboBoxDossierCible, ui_->GridCible, gridCibleModel_);
  memo_ = std::make_unique<MemoAdapter>(ui_->moResult);
  origin_ =
      std::make_unique<Side>(SideKind::Origin, DossierSource, *originView_);
  destination_ = std::make_unique<Side>(SideKind::Destination, DossierCible,
                                        *destinationView_);
  workspace_ = std::make_unique<Workspace>(Workspace{
      *origin_, *destination_, *reporting_, *memo_,
      QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
          .toStdString()});

  // Calls through a server run beside the window, which meanwhile stays
  // alive and watches for a server that stops answering.
  stallWatch_ = std::make_unique<StallWatch>(
      *reporting_, [this] { reporting_->restoreStatus(); });
  waitingHook_ =
      std::make_unique<database::WaitingHook>([this] { whileWaiting(); });

  wireEvents();
  if (const int fd = terminationsignals::descriptor(); fd >= 0) {
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
      if (const int number = terminationsignals::take())
        terminationSignal(number);
    });
  }
  qApp->installEventFilter(this);
  ui_->FileNameEditBaseSource->setFocus();
}

// The filter goes first, so that no event reaches eventFilter while the members are being
// destroyed.
TFMain::~TFMain() { qApp->removeEventFilter(this); }

void TFMain::setServerSilenceLimit(std::chrono::seconds limit) {
  stallWatch_->setSilenceLimit(limit);
}

void TFMain::whileWaiting() {
  // This is where a click, a close or a termination signal can arrive in the middle of a command;
  // the tests on running_ exist for it.
  reporting_->processPendingMessages();
  stallWatch_->check();
}

void TFMain::abandonGivenUp() {
  // Only a side whose connection was given up is abandoned; the other one stays connected.
  // runCommand calls this after a success as well as after a failure, since a command may return
  // normally although its server was given up.
  for (Side* side : {origin_.get(), destination_.get()})
    if (side->connection.wasGivenUp()) side->connection.abandon();
}

void TFMain::setUpGrid(QTableView* view, GridModel* model) {
  view->setModel(model);
  view->verticalHeader()->hide();
  view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() +
                                                4);
  QHeaderView* header = view->horizontalHeader();
  header->setDefaultSectionSize(100);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setSectionsClickable(false);
  header->setHighlightSections(false);
  header->setDefaultAlignment(Qt::AlignCenter);
  QFont bold = header->font();
  bold.setBold(true);
  header->setFont(bold);
  SideAdapter::applyColumnWidths(view);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view->setShowGrid(true);
  view->setWordWrap(false);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tab leaves the grid for the next control: walking a folder's cells one
  // by one held the focus for hundreds of presses. The arrows walk them.
  view->setTabKeyNavigation(false);
  view->setSelectionMode(QAbstractItemView::ContiguousSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectItems);
}

void TFMain::setUpPictures() {
  ui_->ButtonBaseSource->setIcon(artwork::connectIcon());
  ui_->ButtonBaseCible->setIcon(artwork::connectIcon());
  // The picture stands right of the caption.
  ui_->ButtonBaseSource->setLayoutDirection(Qt::RightToLeft);
  ui_->ButtonBaseCible->setLayoutDirection(Qt::RightToLeft);
  ui_->ButtonImporter->setIcon(artwork::importIcon());
  ui_->btnClose->setIcon(artwork::closeIcon());
  ui_->BitBtInfos->setIcon(artwork::infoIcon());
  for (QPushButton* button : busyButtons()) button->setAutoDefault(false);
  // Shown only while a command may be stopped: the design's window stays as
  // it was drawn.
  ui_->ButtonArreter->setAutoDefault(false);
  ui_->ButtonArreter->setEnabled(false);
  ui_->ButtonArreter->hide();
  ui_->Image1->setPixmap(artwork::databasePicture(QColor(200, 140, 40)));
  ui_->Image2->setPixmap(artwork::databasePicture(QColor(60, 110, 200)));
  ui_->Image3->setPixmap(artwork::downArrowPicture());
}

void TFMain::setUpMenus() {
  popupMenuDossier_ = new QMenu(this);
  popupMenuDossier_->setObjectName(QStringLiteral("PopupMenuDossier"));
  popupMenuDossier_->addAction(ui_->MenuItem1);
  popupMenuDossier_->addAction(ui_->MenuItem2);
  popupMenuDossier_->addAction(ui_->MenuItem3);
  popupMenuDossier_->addAction(ui_->MenuItemRetirerImportation);
  popupMenuDossier_->addAction(ui_->MenuItemVerifierImportation);
  popupMenuDossier_->addAction(ui_->MenuItem4);
  popupMenuSource_ = new QMenu(this);
  popupMenuSource_->setObjectName(QStringLiteral("PopupMenuSource"));
  popupMenuSource_->addAction(ui_->MenuItemApercuImportation);
  popupMenuSource_->addAction(ui_->MenuItemImporterFusion);
  popupMenuBase_ = new QMenu(this);
  popupMenuBase_->setObjectName(QStringLiteral("PopupMenuBase"));
  popupMenuBase_->addAction(ui_->MenuItemVideBase);
  popupMenuBase_->addAction(ui_->MenuItemOptimiseBase);

  // Right click: the text field of the destination edit hands it to the
  // whole control, which carries the menu.
  ui_->FileNameEditBaseCible->lineEdit()->setContextMenuPolicy(
      Qt::NoContextMenu);
  ui_->FileNameEditBaseCible->setContextMenuPolicy(Qt::CustomContextMenu);
  ui_->ComboBoxDossierCible->setContextMenuPolicy(Qt::CustomContextMenu);
  ui_->ComboBoxDossierSource->setContextMenuPolicy(Qt::CustomContextMenu);
  const auto popup = [this](QWidget* owner, QMenu* menu) {
    connect(owner, &QWidget::customContextMenuRequested, this,
            [this, owner, menu](const QPoint& pos) {
              if (commandRunning()) return;
              menu->exec(owner->mapToGlobal(pos));
            });
  };
  popup(ui_->ComboBoxDossierCible, popupMenuDossier_);
  popup(ui_->FileNameEditBaseCible, popupMenuBase_);
  popup(ui_->ComboBoxDossierSource, popupMenuSource_);
  popupOwners_ = {{ui_->ComboBoxDossierCible, popupMenuDossier_},
                  {ui_->FileNameEditBaseCible, popupMenuBase_},
                  {ui_->ComboBoxDossierSource, popupMenuSource_}};
}

void TFMain::setUpKeyboard() {
  // Each button has its own key with Alt. The captions stay as designed,
  // without a marked letter: the keys are told by the help window and by
  // the menu bar, whose items carry the same commands.
  const std::pair<QPushButton*, QKeyCombination> keys[] = {
      {ui_->ButtonBaseSource, Qt::ALT | Qt::Key_C},
      {ui_->ButtonBaseCible, Qt::ALT | Qt::Key_N},
      {ui_->ButtonImporter, Qt::ALT | Qt::Key_I},
      {ui_->btnClose, Qt::ALT | Qt::Key_M},
      {ui_->BitBtInfos, Qt::ALT | Qt::Key_S},
  };
  for (const auto& [button, key] : keys) button->setShortcut(QKeySequence(key));
}

void TFMain::wireEvents() {
  connect(ui_->ButtonBaseSource, &QPushButton::clicked, this,
          &TFMain::ButtonBaseSourceClick);
  connect(ui_->ButtonBaseCible, &QPushButton::clicked, this,
          &TFMain::ButtonBaseCibleClick);
  connect(ui_->ButtonImporter, &QPushButton::clicked, this,
          &TFMain::ButtonImporterClick);
  connect(ui_->btnClose, &QPushButton::clicked, this, &TFMain::btnCloseClick);
  connect(ui_->BitBtInfos, &QPushButton::clicked, this,
          &TFMain::InformationsClick);
  connect(ui_->ButtonArreter, &QPushButton::clicked, this,
          &TFMain::ButtonArreterClick);
  // Only a selection by the user runs the handlers; one set from code does
  // not.
  connect(ui_->ComboBoxDossierSource, &QComboBox::activated, this,
          &TFMain::ComboBoxDossierSourceChange);
  connect(ui_->ComboBoxDossierCible, &QComboBox::activated, this,
          &TFMain::ComboBoxDossierCibleChange);
  // Enter in a path field connects its side, as its "Connecter" does (and
  // not while the busy lock holds that button).
  connect(ui_->FileNameEditBaseSource, &FileNameEdit::returnPressed, this,
          [this] {
            if (ui_->ButtonBaseSource->isEnabled()) ButtonBaseSourceClick();
          });
  connect(ui_->FileNameEditBaseCible, &FileNameEdit::returnPressed, this,
          [this] {
            if (ui_->ButtonBaseCible->isEnabled()) ButtonBaseCibleClick();
          });
  connect(ui_->MenuItem1, &QAction::triggered, this, &TFMain::MenuItem1Click);
  connect(ui_->MenuItem2, &QAction::triggered, this, &TFMain::MenuItem2Click);
  connect(ui_->MenuItem3, &QAction::triggered, this, &TFMain::MenuItem3Click);
  connect(ui_->MenuItemRetirerImportation, &QAction::triggered, this,
          &TFMain::MenuItemRetirerImportationClick);
  connect(ui_->MenuItemVerifierImportation, &QAction::triggered, this,
          &TFMain::MenuItemVerifierImportationClick);
  connect(ui_->MenuItemApercuImportation, &QAction::triggered, this,
          &TFMain::MenuItemApercuImportationClick);
  connect(ui_->MenuItemImporterFusion, &QAction::triggered, this,
          &TFMain::MenuItemImporterFusionClick);
  connect(ui_->MenuItem4, &QAction::triggered, this, &TFMain::MenuItem4Click);
  connect(ui_->MenuItemVideBase, &QAction::triggered, this,
          &TFMain::MenuItemVideBaseClick);
  connect(ui_->MenuItemOptimiseBase, &QAction::triggered, this,
          &TFMain::MenuItemOptimiseBaseClick);
}

// The accessors down to counterLabel choose a widget or model by side; whatever is not Origin gets
// the destination's.
FileNameEdit* TFMain::fileNameEdit(SideKind side) const {
  return side == SideKind::Origin ? ui_->FileNameEditBaseSource
                                  : ui_->FileNameEditBaseCible;
}
QComboBox* TFMain::folderList(SideKind side) const {
  return side == SideKind::Origin ? ui_->ComboBoxDossierSource
                                  : ui_->ComboBoxDossierCible;
}
QTableView* TFMain::grid(SideKind side) const {
  return side == SideKind::Origin ? ui_->GridSource : ui_->GridCible;
}
GridModel* TFMain::gridModel(SideKind side) const {
  return side == SideKind::Origin ? gridSourceModel_ : gridCibleModel_;
}
QLabel* TFMain::versionLabel(SideKind side) const {
  return side == SideKind::Origin ? ui_->LabelBaseSource : ui_->LabelBaseCible;
}
QLabel* TFMain::counterLabel(SideKind side) const {
  return side == SideKind::Origin ? ui_->LabelSource : ui_->LabelCible;
}
QPlainTextEdit* TFMain::progressBox() const { return ui_->moResult; }

QSize TFMain::designClientSize() { return {kClientWidth, kClientHeight}; }

int TFMain::menuBarHeight() const {
  const int height = menuBar()->heightForWidth(width());
  return height > 0 ? height : menuBar()->sizeHint().height();
}

QSize TFMain::clientSize() const {
  return {width(), height() - menuBarHeight()};
}

void TFMain::resizeClient(const QSize& size) {
  resize(size.width(), size.height() + menuBarHeight());
}

bool TFMain::isResizable() const { return minimumSize() != maximumSize(); }

std::vector<QPushButton*> TFMain::busyButtons() const {
  return {ui_->ButtonBaseCible, ui_->ButtonBaseSource, ui_->ButtonImporter,
          ui_->btnClose, ui_->BitBtInfos};
}

QPushButton* TFMain::stopButton() const { return ui_->ButtonArreter; }

void TFMain::setStatusText(const QString& text) { statusLabel_->setText(text); }
QString TFMain::statusText() const { return statusLabel_->text(); }

void TFMain::flushProgress() { memo_->flush(); }

// Clang is tested first because it defines __GNUC__ as well. The compiler is the one that built
// the program, while qVersion gives the Qt library loaded at run time, so the two lines can come
// from different machines.
std::string TFMain::informationText() {
#if defined(__clang__)
  const std::string compiler = "Clang " __clang_version__;
#elif defined(__GNUC__)
  const std::string compiler = "GCC " __VERSION__;
#else
  const std::string compiler = "inconnu";
#endif
  return "Auteur : l'équipe Parivex\r\n"
         "Version: 2.20 du 07/02/2009\r\n"
         "Environnement : Qt " +
         std::string(qVersion()) +
         "\r\n"
         "Compilateur : " +
         compiler +
         "\r\n"
         "Composants UIB 2.1\r\n"
         "Base source version mini testée b1.920\r\n"
         "Base cible version mini b4.052,\r\n"
         "version préférentielle supérieure à b5.055";
}

// Runs one command from start to end on the Workspace. A request that comes while another command
// runs is dropped, not queued.
void TFMain::runCommand(const std::function<void(Workspace&)>& command) {
  if (running_ > 0) return;
  // The destructor takes the count back on each way out, an exception from the report below
  // included. Since it lives to the end of the function, the command still counts as running while
  // its error is shown, and no other can start behind the message.
  struct Running {
    int& count;
    explicit Running(int& c) : count(c) { ++count; }
    ~Running() { --count; }
  } running(running_);
  // The text is taken out of the exception so that the cleaning up and the report happen after the
  // catch block, when the objects of the failed command are already gone.
  std::string error;
  try {
    command(*workspace_);
    abandonGivenUp();
    return;
  } catch (const std::exception& e) {
    error = reportedText(e);
  } catch (...) {
    error = "Erreur inconnue";
  }
  // A server the user gave up: the user connects again.
  abandonGivenUp();
  // The command may have thrown between switching a state on and switching it off. Each one is
  // undone only where it is still on, and before the report, so that the message does not appear
  // over locked buttons and an hourglass.
  if (reporting_->busyOn()) reporting_->busyLock(false);
  if (reporting_->hourglassOn()) reporting_->hourglass(false);
  if (reporting_->progressShown()) reporting_->hideProgress();
  reporting_->errorReport(error);
}

void TFMain::ButtonBaseSourceClick() {
  runCommand(browse::connectOrigin);
  rememberConnectedPath(SideKind::Origin);
}
void TFMain::ComboBoxDossierSourceChange() {
  runCommand(browse::selectOriginFolder);
}
void TFMain::ButtonBaseCibleClick() {
  runCommand(browse::connectDestination);
  rememberConnectedPath(SideKind::Destination);
}

void TFMain::rememberConnectedPath(SideKind side) {
  // Only a path that opened a database the program accepted: one refused,
  // or that opened nothing, is not worth offering again.
  if (commandRunning()) return;
  Side& connected = side == SideKind::Origin ? *origin_ : *destination_;
  if (!connected.connection.isConnected()) return;
  const QString path =
      QString::fromStdString(connected.connection.databaseName());
  fileNameEdit(side)->setRecentPaths(settings_->rememberPath(side, path));
}
void TFMain::ComboBoxDossierCibleChange() {
  runCommand(browse::selectDestinationFolder);
}
void TFMain::ButtonImporterClick() { runCommand(importing::importFolder); }
void TFMain::MenuItem1Click() { runCommand(maintenance::createFolder); }
void TFMain::MenuItem2Click() { runCommand(maintenance::renameFolder); }
void TFMain::MenuItem3Click() { runCommand(maintenance::emptyFolder); }
void TFMain::MenuItemRetirerImportationClick() {
  runCommand(maintenance::withdrawImport);
}

void TFMain::MenuItemVerifierImportationClick() {
  runCommand(maintenance::verifyImport);
}

void TFMain::MenuItemRapportImportationClick() {
  runCommand(maintenance::showRunReport);
}

void TFMain::MenuItemApercuImportationClick() {
  runCommand(importing::previewImport);
}
void TFMain::MenuItemImporterFusionClick() {
  runCommand(importing::importFolderMerging);
}
void TFMain::MenuItem4Click() { runCommand(maintenance::deleteFolder); }
void TFMain::MenuItemVideBaseClick() { runCommand(maintenance::emptyDatabase); }
void TFMain::MenuItemOptimiseBaseClick() {
  runCommand(maintenance::optimiseDatabase);
}
void TFMain::InformationsClick() {
  runCommand([](Workspace& ws) { ws.report.messageBox(informationText()); });
}

void TFMain::btnCloseClick() {
  // closeEvent repeats this test, because a close can also come from the title bar or the window
  // manager.
  if (commandRunning()) return;
  close();
}

void TFMain::ButtonArreterClick() { reporting_->askStop(); }

void TFMain::closeEvent(QCloseEvent* event) {
  // A command that lets pending messages through must not lose its window.
  if (commandRunning()) {
    event->ignore();
    return;
  }
  FormClose();
  settings_->setWindowGeometry(saveGeometry());
  event->accept();
}

void TFMain::terminationSignal(int number) {
  // abandonAndExit ends the process and does not return, so the lines below run only when no
  // command is under way.
  if (commandRunning()) abandonAndExit(number);
  // As "Fermer": statements closed, each database disconnected (which
  // commits), then every event loop ends, a dialog's included.
  closingSignal_ = number;
  close();
  QCoreApplication::exit(0);
}

void TFMain::abandonAndExit(int number) {
  // A rollback of a large pending import can take seconds; should it take
  // far longer, the alarm's default action ends the program anyway, and
  // nothing uncommitted survives a killed process.
  ::alarm(5);
  // No more waiting with the window alive: straight to the end.
  waitingHook_.reset();
  // The command's threads and half-made files first, then the calls the
  // connections' own threads run: nothing may still use a connection while
  // it is abandoned.
  AbandonStep::runAll();
  database::stopCallsInFlight();
  destination_->connection.abandon();
  origin_->connection.abandon();
  // _exit writes out no buffered output, so the C++ and C streams are flushed by hand first.
  std::cout.flush();
  std::fflush(nullptr);
  // No destructor runs: none may commit what the command left pending.
  ::_exit(128 + number);
}

// Closes the grid queries before the connections they read through. Each step stands alone: if the
// origin fails to disconnect, the error is swallowed and the destination is still disconnected.
void TFMain::FormClose() {
  const auto quietly = [](auto&& step) {
    try {
      step();
    } catch (...) {
    }
  };
  // Disconnecting through a server lets pending messages through: no other
  // close, and no input, meanwhile.
  ++running_;
  quietly([this] { origin_->gridQuery.close(); });
  quietly([this] { destination_->gridQuery.close(); });
  quietly([this] { origin_->connection.disconnect(); });
  quietly([this] { destination_->connection.disconnect(); });
  // quietly lets no exception out, so this line is reached whatever the steps did and the count
  // returns to its former value.
  --running_;
}

bool TFMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    // The busy lock's buttons take their menu bar items with them.
    if (QAction* item = itemOfButton_.value(watched))
      item->setEnabled(static_cast<QWidget*>(watched)->isEnabled());
    return false;
  }
  if (!watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (running_ == 0) {
    if (event->type() != QEvent::KeyPress || widget->window() != this)
      return false;
    if (openPopupByKey(watched, event)) return true;
    // Enter on a focused button presses it, as Space does.
    const auto* key = static_cast<QKeyEvent*>(event);
    auto* button = qobject_cast<QPushButton*>(widget);
    if (button && button->isEnabled() &&
        (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      button->click();
      return true;
    }
    return false;
  }
  if (widget->window() == this && reporting_->stopOffered()) {
    // The one input a running command takes: its stop, by the button (its
    // clicks and Space), Escape or Alt+R.
    if (widget == ui_->ButtonArreter) return false;
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      const Qt::KeyboardModifiers modifiers =
          key->modifiers() & ~Qt::KeypadModifier;
      if ((key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) ||
          (key->key() == Qt::Key_R && modifiers == Qt::AltModifier)) {
        ButtonArreterClick();
        return true;
      }
    }
  }
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::Wheel:
      // Input aimed at this window while a command processes pending
      // messages: dropped, so that no other handler starts mid-command.
      return widget->window() == this;
    default:
      return false;
  }
}

bool TFMain::openPopupByKey(QObject* watched, QEvent* event) {
  const auto* key = static_cast<QKeyEvent*>(event);
  const Qt::KeyboardModifiers modifiers =
      key->modifiers() & ~Qt::KeypadModifier;
  const bool asked =
      (key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
      (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
  if (!asked) return false;
  for (const auto& [owner, menu] : popupOwners_) {
    auto* widget = static_cast<QWidget*>(watched);
    if (widget != owner && !owner->isAncestorOf(widget)) continue;
    // Below the control, as a list would open.
    menu->exec(owner->mapToGlobal(QPoint(0, owner->height())));
    return true;
  }
  return false;
}
