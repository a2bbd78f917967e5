// Reading the facts of two generated folders of 100,000 people and pairing
// them, beside their bare baselines in the same run: the bare fetch of the
// same three selects (open and next, every column read, nothing kept).
// Both folders are generated from one seed, so that every person
// has a twin on the other side among a few dozen surnames and given names:
// the blocks are as crowded as they get. Another seed for the destination
// gives an unrelated tree of the same names, where every pair found is a
// wrong one. Prints the medians and best of each, the pairs found, the peak
// memory, and the ratios last.
//
//   bench_match [--rounds=N] [--destination-seed=S] [individuals=100000]
//               [directory]
//
// The directory keeps the databases (origine.fdb, destination-S.fdb):
// generated when absent, reused as they are when present.

#include <sys/resource.h>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "TestDatabase.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "import/match/FolderFacts.h"
#include "import/match/PeopleMatch.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using importing::match::Confidence;

constexpr int kFolder = 1;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double best(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

void prepare(const std::string& path, int individuals, std::uint32_t seed) {
  if (fs::exists(path)) return;
  std::cerr << "generating " << individuals << " individuals in " << path
            << "...\n";
  const auto start = Clock::now();
  testdb::createDatabase(path);
  database::Connection connection;
  connection.setDatabaseName(path);
  connection.connect();
  testdb::addFolder(connection, "Banc d'essai", kFolder);
  testdb::GenerateOptions options;
  options.individuals = individuals;
  options.individualsPerMedia = 0;
  options.seed = seed;
  testdb::generateFolder(connection, kFolder, options);
  connection.disconnect();
  std::cerr << "generated in " << secondsSince(start) << " s\n";
}

struct Connected {
  explicit Connected(const std::string& path) {
    connection.setDatabaseName(path);
    connection.connect();
  }
  database::Connection connection;
};

// The selects readFolderFacts sends, fetched and dropped.
double bareFetch(const std::string& path) {
  Connected db(path);
  const std::string f = std::to_string(kFolder);
  const std::string selects[] = {
      "select CLE_FICHE, NOM, PRENOM, SEXE, CLE_PERE, CLE_MERE from INDIVIDU "
      "where KLE_DOSSIER=" +
          f,
      "select e.EV_IND_KLE_FICHE, e.EV_IND_CLEF, e.EV_IND_TYPE, "
      "e.EV_IND_DATE_WRITEN, e.EV_IND_VILLE from EVENEMENTS_IND e join "
      "INDIVIDU i on i.CLE_FICHE=e.EV_IND_KLE_FICHE where i.KLE_DOSSIER=" +
          f + " and e.EV_IND_TYPE in ('BIRT','CHR','DEAT','BURI')",
      "select UNION_MARI, UNION_FEMME from T_UNION where KLE_DOSSIER=" + f,
  };
  database::Query query(db.connection);
  query.setKeepRows(false);
  std::size_t bytes = 0;
  const auto start = Clock::now();
  for (const std::string& select : selects) {
    query.setText(select);
    for (query.open(); !query.eof(); query.next())
      for (int column = 0; column < query.fieldCount(); ++column)
        bytes += query.field(column).asText().size();
    query.close();
  }
  const double seconds = secondsSince(start);
  if (bytes == 0) std::cerr << "nothing read?\n";
  return seconds;
}

double readFacts(const std::string& path, importing::match::FolderFacts& out) {
  Connected db(path);
  const auto start = Clock::now();
  out = importing::match::readFolderFacts(db.connection, kFolder);
  return secondsSince(start);
}

long peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

struct Options {
  int rounds = 5;
  int destinationSeed = 1;
  int individuals = 100000;
  std::string directory;  // empty: one of the run's own, removed after it
};

// Throws std::invalid_argument on a bad command line; shows the help and
// exits after --help.
Options optionsOf(int argc, char* argv[]) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Reads the facts of two generated folders and pairs their people,\n"
      "beside the bare fetch of the same selects."));
  const QCommandLineOption rounds(
      QStringLiteral("rounds"),
      QStringLiteral("Rounds of each measure (default 5)."),
      QStringLiteral("N"));
  const QCommandLineOption seed(
      QStringLiteral("destination-seed"),
      QStringLiteral("Seed of the destination's tree (default 1, the "
                     "origin's)."),
      QStringLiteral("S"));
  parser.addOption(rounds);
  parser.addOption(seed);
  parser.addPositionalArgument(
      QStringLiteral("individuals"),
      QStringLiteral("Individuals of each folder (default 100000)."),
      QStringLiteral("[individuals"));
  parser.addPositionalArgument(
      QStringLiteral("directory"),
      QStringLiteral("Where the two databases are kept: generated when "
                     "absent, reused when present."),
      QStringLiteral("[directory]]"));
  const QStringList positional = commandline::parse(parser, argc, argv, 2);
  Options options;
  if (parser.isSet(rounds))
    options.rounds = commandline::wholeNumber(parser, rounds, 1);
  if (parser.isSet(seed))
    options.destinationSeed = commandline::wholeNumber(parser, seed, 1);
  if (positional.size() > 0)
    options.individuals =
        commandline::wholeNumber(positional[0], "individuals", 1);
  if (positional.size() > 1)
    options.directory = positional[1].toLocal8Bit().toStdString();
  return options;
}

}  // namespace

int main(int argc, char* argv[]) {
  const Options options = commandline::readOrExit(
      "bench_match", [&] { return optionsOf(argc, argv); });
  fs::path dir = options.directory;
  const bool ownDirectory = dir.empty();
  if (ownDirectory) {
    dir = fs::temp_directory_path() / "bench-match";
    fs::remove_all(dir);
  }
  fs::create_directories(dir);
  const std::string origin = (dir / "origine.fdb").string();
  const std::string destination =
      (dir /
       ("destination-" + std::to_string(options.destinationSeed) + ".fdb"))
          .string();
  prepare(origin, options.individuals, 1);
  prepare(destination, options.individuals,
          static_cast<std::uint32_t>(options.destinationSeed));

  std::vector<double> readOrigin, readDestination, bareOrigin, matching;
  importing::match::FolderFacts originFacts, destinationFacts;
  std::vector<importing::match::PersonPair> pairs;
  for (int round = 0; round < options.rounds; ++round) {
    // Alternate so that both see the same cache state.
    bareOrigin.push_back(bareFetch(origin));
    readOrigin.push_back(readFacts(origin, originFacts));
    readDestination.push_back(readFacts(destination, destinationFacts));
    const auto start = Clock::now();
    pairs = importing::match::matchPeople(originFacts, destinationFacts, {});
    matching.push_back(secondsSince(start));
  }

  std::size_t sure = 0, toCheck = 0;
  for (const auto& pair : pairs)
    (pair.confidence == Confidence::Sure ? sure : toCheck) += 1;
  std::printf("people: %zu origin, %zu destination; rounds: %d\n",
              originFacts.people().size(), destinationFacts.people().size(),
              options.rounds);
  std::printf("%-34s %8s %8s\n", "", "median s", "best s");
  const auto line = [](const char* what, const std::vector<double>& values) {
    std::printf("%-34s %8.3f %8.3f\n", what, median(values), best(values));
  };
  line("bare fetch of the selects, origin", bareOrigin);
  line("read facts, origin", readOrigin);
  line("read facts, destination", readDestination);
  line("match", matching);
  std::printf("pairs: %zu sure, %zu to check\n", sure, toCheck);
  std::printf("peak memory: %ld MB\n", peakMegabytes());
  std::printf("read / bare fetch: %.2f\n",
              median(readOrigin) / median(bareOrigin));
  if (ownDirectory) fs::remove_all(dir);
  return 0;
}
