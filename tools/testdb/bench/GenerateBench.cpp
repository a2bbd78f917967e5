// How fast the builder fills a folder, beside the plainest insert loop on the
// same engine and the 30 s goal for 100,000 individuals.
//
//   testdb_bench [individuals=100000]

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "CommandLine.h"
#include "TestDatabase.h"
#include "database/Connection.h"
#include "database/Query.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Result {
  double seconds = 0;
  std::int64_t rows = 0;
};

// Times generateFolder alone, with the commits it makes; the database, its schema and the folder
// are ready before the clock starts.
Result generate(const std::string& path, int individuals, bool forcedWrites) {
  testdb::Options options;
  options.forcedWrites = forcedWrites;
  database::Connection c;
  c.setDatabaseName(path);
  testdb::createDatabase(c, options);
  int folder = testdb::addFolder(c, "Bench");
  testdb::GenerateOptions g;
  g.individuals = individuals;
  auto start = Clock::now();
  testdb::GenerateStats stats = testdb::generateFolder(c, folder, g);
  Result r{since(start), stats.rows()};
  c.disconnect();
  return r;
}

// The same number of rows through one prepared three-column insert.
Result floor(const std::string& path, std::int64_t rows) {
  database::Connection c;
  c.setDatabaseName(path);
  testdb::createDatabase(c);
  database::Query q(c);
  q.setText(
      "insert into INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM) values (:k,1,:n)");
  // Prepared before the clock starts, so that this cost stays out of the figure.
  q.prepare();
  auto start = Clock::now();
  for (std::int64_t i = 1; i <= rows; ++i) {
    q.param("k").setInteger(static_cast<int>(i));
    q.param("n").setText("Durand");
    q.execute();
    // The same interval as the default GenerateOptions::commitEvery, so both sides pay for commits
    // alike. Retaining keeps the prepared statement usable.
    if (i % 5000 == 0) c.commitRetaining();
  }
  // Inside the timed part, as the commit of generateFolder is.
  c.commit();
  Result r{since(start), rows};
  c.disconnect();
  return r;
}

// The number of individuals the command line asks for. Throws
// std::invalid_argument on a bad command line; shows the help and exits after
// --help.
int individualsOf(int argc, char** argv) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "How fast the test database builder fills a folder, beside the plainest\n"
      "insert loop, against the goal of 30 s for 100,000 individuals."));
  parser.addPositionalArgument(
      QStringLiteral("individuals"),
      QStringLiteral("Individuals of the generated folder (default 100000)."),
      QStringLiteral("[individuals]"));
  const QStringList positional = commandline::parse(parser, argc, argv, 1);
  if (positional.isEmpty()) return 100000;
  return commandline::wholeNumber(positional[0], "individuals");
}

}  // namespace

int main(int argc, char** argv) {
  const int n = commandline::readOrExit(
      "testdb_bench", [&] { return individualsOf(argc, argv); });
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / "importation-testdb-bench";
  // createDatabase throws when its file exists, so whatever an interrupted run left behind has to
  // go first.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);

  // Runs first, because the plain loop is given the number of rows written here.
  Result full = generate((dir / "full.fdb").string(), n, false);
  Result plain = floor((dir / "floor.fdb").string(), full.rows);
  // The forced-writes pair runs on a tenth, 10,000 for the default 100,000, and on at least 1, as
  // n / 10 is 0 below 10. The case without forced writes is measured again at this size, so that
  // the two differ only in the write mode.
  const int small = std::max(1, n / 10);
  Result off = generate((dir / "off.fdb").string(), small, false);
  Result on = generate((dir / "on.fdb").string(), small, true);
  std::filesystem::remove_all(dir);

  // Microseconds per row: 600,000 rows in 24 s give 40.0. Without rows the result is 0, not a
  // division by zero.
  auto us = [](const Result& r) {
    return r.rows ? r.seconds * 1e6 / static_cast<double>(r.rows) : 0.0;
  };
  std::printf("%-44s %10s %10s %8s\n", "case", "rows", "seconds", "us/row");
  std::printf("%-44s %10lld %10.2f %8.1f\n",
              "generateFolder, forced writes off",
              static_cast<long long>(full.rows), full.seconds, us(full));
  std::printf("%-44s %10lld %10.2f %8.1f\n", "one prepared 3-column insert",
              static_cast<long long>(plain.rows), plain.seconds, us(plain));
  std::printf("%-44s %10lld %10.2f %8.1f\n",
              "generateFolder n/10, forced writes off",
              static_cast<long long>(off.rows), off.seconds, us(off));
  std::printf("%-44s %10lld %10.2f %8.1f\n",
              "generateFolder n/10, forced writes on",
              static_cast<long long>(on.rows), on.seconds, us(on));
  // The row counts are equal but the rows are not: generated ones go to several tables, some with
  // blobs, so this shows their cost over a small insert.
  std::printf("ratio generator / plain insert per row: %.2f\n",
              us(full) / us(plain));
  // Total seconds compare directly here, since equal options and seed give equal rows.
  std::printf("ratio forced writes on / off: %.2f\n", on.seconds / off.seconds);
  // The goal scales with n: for 50,000 individuals it is 15 s, and a run of 12 s prints 0.80.
  std::printf(
      "%d individuals in %.1f s, goal 30 s for 100,000 (scaled: %.2f of it)\n",
      n, full.seconds, full.seconds / (30.0 * n / 100000.0));
  return 0;
}
