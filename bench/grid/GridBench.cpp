// Filling the destination grid of the real window (offscreen) through
// ComboBoxDossierCibleChange, against the bare fetch of the same query: open
// and next over every row reading the three columns. Both on one generated
// folder, side by side in one run; prints the medians and their ratio.
// Then the cost per row of a status line and pending messages through the
// window's reporting means, beside repainting at every row.
//
//   bench_grid [individuals=100000] [database path, kept and reused]
#include <QApplication>
#include <QComboBox>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "TestDatabase.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "window/F_Main.h"
#include "window/FileNameEdit.h"
#include "window/GridModel.h"
#include "window/WindowSettings.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A database whose one folder holds `individuals` people.
int prepare(const std::string& path, int individuals) {
  if (std::filesystem::exists(path)) return -1;
  std::cerr << "generating " << individuals << " individuals in " << path
            << "...\n";
  const auto start = Clock::now();
  testdb::createDatabase(path);
  database::Connection connection;
  connection.setDatabaseName(path);
  connection.connect();
  const int folder = testdb::addFolder(connection, "Banc d'essai");
  testdb::GenerateOptions options;
  options.individuals = individuals;
  options.individualsPerMedia = 0;
  testdb::generateFolder(connection, folder, options);
  connection.disconnect();
  std::cerr << "generated in " << secondsSince(start) << " s\n";
  return folder;
}

// The grid query alone: what the window cannot do faster than.
double bareFetch(const std::string& path, int folder, std::size_t& rows) {
  database::Connection connection;
  connection.setDatabaseName(path);
  connection.connect();
  database::Query query(connection);
  query.add("select CLE_FICHE AS NIP,");
  query.add("NOM,PRENOM");
  query.add("from individu ");
  query.add("where KLE_DOSSIER = :dossier");
  query.add("order by CLE_FICHE");
  const auto start = Clock::now();
  query.param("dossier").setInteger(folder);
  query.open();
  std::size_t count = 0;
  std::size_t bytes = 0;
  for (; !query.eof(); query.next()) {
    for (int column = 0; column < 3; ++column) {
      const database::Field field = query.field(column);
      if (!field.isNull()) bytes += field.asText().size();
    }
    ++count;
  }
  const double seconds = secondsSince(start);
  query.close();
  connection.disconnect();
  rows = count;
  if (bytes == 0 && count > 0) std::cerr << "no text read?\n";
  return seconds;
}

struct Options {
  int individuals = 100000;
  std::string path;  // empty: a database of the run's own, removed after it
};

// Throws std::invalid_argument on a bad command line; shows the help and
// exits after --help.
Options optionsOf(int argc, char* argv[]) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Fills the destination grid of the real window (offscreen) beside the\n"
      "bare fetch of its query, then times status lines through the window's\n"
      "reporting means beside repainting at every row."));
  parser.addPositionalArgument(
      QStringLiteral("individuals"),
      QStringLiteral("Individuals of the generated folder (default 100000)."),
      QStringLiteral("[individuals"));
  parser.addPositionalArgument(
      QStringLiteral("database"),
      QStringLiteral("A database to keep: generated when it does not exist, "
                     "reused as it is when it does."),
      QStringLiteral("[database]]"));
  const QStringList positional = commandline::parse(parser, argc, argv, 2);
  Options options;
  if (positional.size() > 0)
    options.individuals =
        commandline::wholeNumber(positional[0], "individuals");
  if (positional.size() > 1)
    options.path = positional[1].toLocal8Bit().toStdString();
  return options;
}

}  // namespace

int main(int argc, char* argv[]) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const Options options = commandline::readOrExit(
      "bench_grid", [&] { return optionsOf(argc, argv); });
  const int individuals = options.individuals;
  std::filesystem::path dir;
  std::string path = options.path;
  if (path.empty()) {
    dir = std::filesystem::temp_directory_path() / "bench-grid";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    path = (dir / "grille.fdb").string();
  }
  int folder = prepare(path, individuals);

  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  constexpr int kRounds = 9;
  std::vector<double> window;
  std::vector<double> bare;
  double statusThrottled = 0;
  double statusEveryRow = 0;
  std::size_t windowRows = 0;
  std::size_t bareRows = 0;
  {
    // The Qt reporting means of the real window, the user's settings left
    // alone.
    TFMain fmain(nullptr, WindowSettings::none());
    fmain.show();
    QCoreApplication::processEvents();
    fmain.fileNameEdit(SideKind::Destination)
        ->setText(QString::fromStdString(path));
    fmain.ButtonBaseCibleClick();
    QCoreApplication::processEvents();
    if (folder < 0) folder = std::stoi(fmain.DossierCible);
    for (int round = 0; round < kRounds; ++round) {
      // Alternate so that both see the same cache state.
      bare.push_back(bareFetch(path, folder, bareRows));
      const auto start = Clock::now();
      fmain.ComboBoxDossierCibleChange();
      QCoreApplication::processEvents();  // the repaint is part of the cost
      window.push_back(secondsSince(start));
      windowRows = static_cast<std::size_t>(
          fmain.gridModel(SideKind::Destination)->rowCount());
    }
    // A stage's status line for every row, as the import gives it: through
    // the window's reporting means (human rate) and, beside it, repainting
    // at every row.
    ReportingMeans& report = fmain.workspace().report;
    const int statusRows = individuals;
    auto start = Clock::now();
    for (int row = 1; row <= statusRows; ++row) {
      report.statusLine("Importation INDIVIDU " + std::to_string(row) +
                        " en cours...");
      report.processPendingMessages();
    }
    statusThrottled = secondsSince(start);
    start = Clock::now();
    for (int row = 1; row <= statusRows; ++row) {
      fmain.setStatusText(QString::fromStdString(
          "Importation INDIVIDU " + std::to_string(row) + " en cours..."));
      QCoreApplication::processEvents();
    }
    statusEveryRow = secondsSince(start);
    fmain.close();
  }
  const double windowMedian = median(window);
  const double bareMedian = median(bare);
  std::cout << "rows: window " << windowRows << ", bare fetch " << bareRows
            << '\n'
            << "fill the destination grid (ComboBoxDossierCibleChange): "
            << windowMedian * 1000 << " ms (median of " << kRounds << ")\n"
            << "bare fetch of the grid query:                            "
            << bareMedian * 1000 << " ms (median of " << kRounds << ")\n"
            << "best of each: window "
            << *std::min_element(window.begin(), window.end()) * 1000
            << " ms, bare fetch "
            << *std::min_element(bare.begin(), bare.end()) * 1000 << " ms\n"
            << "ratio window / bare fetch (medians): "
            << windowMedian / bareMedian << " (aim <= 1.5)\n";
  std::cout << "status line + pending messages, " << individuals
            << " rows: human rate " << statusThrottled * 1e6 / individuals
            << " us/row, repainting every row "
            << statusEveryRow * 1e6 / individuals << " us/row\n";
  if (!dir.empty()) std::filesystem::remove_all(dir);
  return 0;
}
