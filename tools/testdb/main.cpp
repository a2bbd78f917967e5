// importation-testdb: makes genealogy databases for tests, benches and demos.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "TestDatabase.h"
#include "database/Connection.h"
#include "database/Error.h"

namespace {

// Reads in binary mode so that the bytes arrive unchanged; runScript takes them as ISO8859_1. A
// file that cannot be opened throws, an empty one gives an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What parse() found, for run() to act on; no database is touched while it is filled. A `generate`
// of 0 and an empty `gedcom` or `script` mean there is nothing of that kind to do.
struct Arguments {
  std::string command;
  std::string path;
  testdb::Options options;
  std::vector<std::string> folders;
  int generate = 0;
  // Carries the media sizes and the seed; run() puts the number of individuals from `generate`
  // into a copy of it.
  testdb::GenerateOptions generateOptions;
  std::string gedcom;
  std::string script;
  bool demoOrigin = false;
  bool demoDestination = false;
};

// Throws std::invalid_argument on a command line that makes no sense; shows
// the help and exits after --help.
Arguments parse(int argc, char** argv) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Makes genealogy databases for tests, benches and demos.\n"
      "--generate, --gedcom and --script fill the last --folder (one named\n"
      "\"Dossier test\" is made when none is given)."));
  // Two forms of one command line; each syntax is a half of the usage line.
  parser.addPositionalArgument(
      QStringLiteral("create PATH"),
      QStringLiteral("Makes the database PATH: a file (embedded) or host:path "
                     "(through that server)."),
      QStringLiteral("create PATH |"));
  parser.addPositionalArgument(
      QStringLiteral("schema"),
      QStringLiteral("Prints the schema's statements."));
  const QCommandLineOption older(
      QStringLiteral("older"),
      QStringLiteral("The older layout, its version 4.052 and no "
                     "PROC_MAJ_TAGS."));
  const QCommandLineOption version(
      QStringLiteral("version"),
      QStringLiteral("The text V of the T_VERSION_BASE row (default 5.060, "
                     "or 4.052 with --older)."),
      QStringLiteral("V"));
  const QCommandLineOption noMappingIndex(
      QStringLiteral("no-mapping-index"),
      QStringLiteral("No index on TQ_CONSANG (ID, INDI)."));
  const QCommandLineOption noTagProcedure(
      QStringLiteral("no-tag-procedure"),
      QStringLiteral("No PROC_MAJ_TAGS nor its table T_TAGS."));
  const QCommandLineOption forcedWrites(
      QStringLiteral("forced-writes"),
      QStringLiteral("Forced writes on, as in the genealogy application's "
                     "databases (off by default: faster to build)."));
  const QCommandLineOption folder(
      QStringLiteral("folder"),
      QStringLiteral("Adds a folder named NAME; may be given again."),
      QStringLiteral("NAME"));
  const QCommandLineOption generate(
      QStringLiteral("generate"),
      QStringLiteral("Generates a family tree of N individuals."),
      QStringLiteral("N"));
  const QCommandLineOption mediaBytes(
      QStringLiteral("media-bytes"),
      QStringLiteral("Size B of each generated MULTI_MEDIA blob (default "
                     "2048)."),
      QStringLiteral("B"));
  const QCommandLineOption totalMediaBytes(
      QStringLiteral("total-media-bytes"),
      QStringLiteral("About B bytes of generated media blobs in all; "
                     "overrides --media-bytes."),
      QStringLiteral("B"));
  const QCommandLineOption seed(
      QStringLiteral("seed"),
      QStringLiteral("Seed S of the generated tree (default 1)."),
      QStringLiteral("S"));
  const QCommandLineOption gedcom(QStringLiteral("gedcom"),
                                  QStringLiteral("Loads the GEDCOM file FILE."),
                                  QStringLiteral("FILE"));
  const QCommandLineOption script(
      QStringLiteral("script"),
      QStringLiteral("Runs the SQL script FILE on the new database."),
      QStringLiteral("FILE"));
  const QCommandLineOption demoOrigin(
      QStringLiteral("demo-origin"),
      QStringLiteral("The demo's origin database (scripts/run.sh)."));
  const QCommandLineOption demoDestination(
      QStringLiteral("demo-destination"),
      QStringLiteral("The demo's destination database (scripts/run.sh)."));
  parser.addOptions({older, version, noMappingIndex, noTagProcedure,
                     forcedWrites, folder, generate, mediaBytes,
                     totalMediaBytes, seed, gedcom, script, demoOrigin,
                     demoDestination});

  // How many positional arguments are allowed depends on the command, so that is checked further
  // down, once the command is known.
  const QStringList positional = commandline::parse(parser, argc, argv, -1);

  Arguments a;
  if (positional.isEmpty()) throw std::invalid_argument("no command");
  a.command = positional[0].toStdString();
  if (a.command == "create") {
    if (positional.size() < 2)
      throw std::invalid_argument("create needs a PATH");
    // Paths are turned into the local 8-bit encoding. Folder names and the version text stay
    // UTF-8, since addFolder and createDatabase convert them to Latin-1 themselves.
    a.path = positional[1].toLocal8Bit().toStdString();
  } else if (a.command != "schema") {
    throw std::invalid_argument("unknown command " + a.command);
  }
  // create has its PATH as a second argument and schema has none, so "schema x" is refused.
  commandline::refuseArgumentsPast(positional, a.command == "create" ? 2 : 1);

  // --older picks the layout whatever the order: the other options change it.
  if (parser.isSet(older)) a.options = testdb::olderOptions();
  if (parser.isSet(version))
    a.options.version = parser.value(version).toStdString();
  if (parser.isSet(noMappingIndex)) a.options.mappingIndex = false;
  if (parser.isSet(forcedWrites)) a.options.forcedWrites = true;
  // Changes nothing together with --older, which has already turned it off.
  if (parser.isSet(noTagProcedure)) a.options.withTagProcedure = false;
  for (const QString& name : parser.values(folder))
    a.folders.push_back(name.toStdString());
  // --generate 0 has the same effect as leaving the option out, because run() generates only for a
  // number above 0.
  if (parser.isSet(generate))
    a.generate = commandline::wholeNumber(parser, generate);
  if (parser.isSet(mediaBytes))
    a.generateOptions.mediaBytes = commandline::wholeNumber(parser, mediaBytes);
  // Read as 64 bits, since a total may pass the 2,147,483,647 an int holds.
  if (parser.isSet(totalMediaBytes))
    a.generateOptions.totalMediaBytes =
        commandline::wholeNumber<std::int64_t>(parser, totalMediaBytes);
  if (parser.isSet(seed))
    a.generateOptions.seed =
        commandline::wholeNumber<std::uint32_t>(parser, seed);
  if (parser.isSet(gedcom))
    a.gedcom = parser.value(gedcom).toLocal8Bit().toStdString();
  if (parser.isSet(script))
    a.script = parser.value(script).toLocal8Bit().toStdString();
  a.demoOrigin = parser.isSet(demoOrigin);
  a.demoDestination = parser.isSet(demoDestination);
  // run() tests the two flags separately and would put both demos into one database.
  if (a.demoOrigin && a.demoDestination)
    throw std::invalid_argument(
        "--demo-origin and --demo-destination exclude each other");
  return a;
}

// Carries out one parsed command and returns the exit code; failures leave as exceptions for
// main() to report. The order matters: the database first, then demo content and folders, and only
// then what fills a folder.
int run(const Arguments& a) {
  if (a.command == "schema") {
    for (const std::string& statement : testdb::schemaStatements(a.options))
      std::cout << statement << ";\n\n";
    return 0;
  }
  // Started before the creation, so the time printed at the end covers everything up to the
  // disconnect.
  auto start = std::chrono::steady_clock::now();
  database::Connection connection;
  connection.setDatabaseName(a.path);
  testdb::createDatabase(connection, a.options);
  if (a.demoOrigin) testdb::makeDemoOrigin(connection);
  if (a.demoDestination) testdb::makeDemoDestination(connection);

  // The demo functions do not set this, so with --demo-origin --generate 50 the tree goes into a
  // new "Dossier test", not into a demo folder.
  int folder = 0;
  // Each call overwrites `folder`: with --folder A --folder B --generate 50, A stays empty and B
  // gets the tree.
  for (const std::string& name : a.folders)
    folder = testdb::addFolder(connection, name);
  bool fill = a.generate > 0 || !a.gedcom.empty() || !a.script.empty();
  // A script alone also gets this folder, although runScript is not told its key; the script has
  // to name the folder's key itself.
  if (fill && folder == 0)
    folder = testdb::addFolder(connection, "Dossier test");
  if (a.generate > 0) {
    testdb::GenerateOptions options = a.generateOptions;
    options.individuals = a.generate;
    testdb::GenerateStats stats =
        testdb::generateFolder(connection, folder, options);
    std::cout << "folder " << folder << ": " << stats.individuals
              << " individuals, " << stats.rows() << " rows, "
              << stats.mediaBytes << " media bytes\n";
  }
  // When --generate is given too, the people of the file join the generated ones in the same
  // folder.
  if (!a.gedcom.empty()) {
    testdb::GedcomStats stats =
        testdb::loadGedcom(connection, folder, a.gedcom);
    std::cout << "folder " << folder << ": " << stats.individuals
              << " individuals, " << stats.unions << " unions from " << a.gedcom
              << "\n";
  }
  // Runs last, so the script can read and change the rows written before. Its file is opened only
  // now: if that fails, the database already exists with everything committed so far.
  if (!a.script.empty()) testdb::runScript(connection, readFile(a.script));
  connection.disconnect();
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  std::cout << "created " << a.path << " in " << seconds << " s\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The command line is read in full before run() starts, so a wrong option leaves no half-built
  // database behind.
  const Arguments arguments = commandline::readOrExit(
      "importation-testdb", [&] { return parse(argc, argv); });
  try {
    return run(arguments);
  } catch (const std::exception& e) {
    // Failures of the work itself end here, with the message on stderr and exit code 1. The
    // connection is a local of run() and is already destroyed at this point.
    std::cerr << "importation-testdb: " << e.what() << "\n";
    return 1;
  }
}
