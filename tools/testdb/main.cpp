// importation-testdb: makes genealogy databases for tests, benches and demos.

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "TestDatabase.h"
#include "database/Connection.h"
#include "database/Error.h"

namespace {

// Goes to standard error, like the error messages, which keeps it out of the output of the schema
// command.
void usage() {
  std::cerr
      << "usage: importation-testdb create PATH [--older] [--version V]\n"
         "         [--no-mapping-index] [--no-tag-procedure] "
         "[--forced-writes]\n"
         "         [--folder NAME]...\n"
         "         [--generate N] [--media-bytes B] [--total-media-bytes B]\n"
         "         [--seed S] [--gedcom FILE] [--script FILE]\n"
         "         [--demo-origin | --demo-destination]\n"
         "       importation-testdb schema [--older] [--no-mapping-index]\n"
         "         [--no-tag-procedure]\n"
         "PATH is a file (embedded) or host:path (through that server).\n"
         "--generate, --gedcom and --script fill the last --folder (one named\n"
         "\"Dossier test\" is made when none is given).\n";
}

// Binary mode and no conversion: the bytes reach runScript as they are in the file, so a script
// file has to be in ISO8859_1 already.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The parsed command line. An empty gedcom or script, or a generate of 0, means the step was not
// asked for. generateOptions.individuals is not read from here: run() replaces it with generate.
struct Arguments {
  std::string command;
  std::string path;
  testdb::Options options;
  // Lets --older, which replaces the options, keep a version given before it.
  bool versionGiven = false;
  std::vector<std::string> folders;
  int generate = 0;
  testdb::GenerateOptions generateOptions;
  std::string gedcom;
  std::string script;
  bool demoOrigin = false;
  bool demoDestination = false;
};

// Throws on a bad command line, and the number conversions throw on text that is no number or out
// of range; main() turns these into the usage text and exit code 2.
Arguments parse(int argc, char** argv) {
  Arguments a;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) throw std::invalid_argument("no command");
  a.command = args[0];
  size_t i = 1;
  // Moves i onto the value, so the loop's own ++i then steps past it. With "--seed 7" at i = 2 it
  // returns args[3] and leaves i at 3.
  auto value = [&](const std::string& option) {
    if (i + 1 >= args.size())
      throw std::invalid_argument(option + " needs a value");
    return args[++i];
  };
  if (a.command == "create") {
    if (args.size() < 2) throw std::invalid_argument("create needs a PATH");
    a.path = args[1];
    i = 2;
  } else if (a.command != "schema") {
    throw std::invalid_argument("unknown command " + a.command);
  }
  for (; i < args.size(); ++i) {
    const std::string& o = args[i];
    if (o == "--older") {
      // "--version 4.1 --older" keeps 4.1 through this copy; in the other order --version simply
      // overwrites the older default.
      std::string version = a.options.version;
      a.options = testdb::olderOptions();
      if (a.versionGiven) a.options.version = version;
    } else if (o == "--version") {
      a.options.version = value(o);
      a.versionGiven = true;
    } else if (o == "--no-mapping-index") {
      a.options.mappingIndex = false;
    } else if (o == "--forced-writes") {
      a.options.forcedWrites = true;
    } else if (o == "--no-tag-procedure") {
      a.options.withTagProcedure = false;
    } else if (o == "--folder") {
      a.folders.push_back(value(o));
    } else if (o == "--generate") {
      a.generate = std::stoi(value(o));
    } else if (o == "--media-bytes") {
      a.generateOptions.mediaBytes = std::stoi(value(o));
    } else if (o == "--total-media-bytes") {
      a.generateOptions.totalMediaBytes = std::stoll(value(o));
    } else if (o == "--seed") {
      a.generateOptions.seed = static_cast<std::uint32_t>(std::stoul(value(o)));
    } else if (o == "--gedcom") {
      a.gedcom = value(o);
    } else if (o == "--script") {
      a.script = value(o);
    } else if (o == "--demo-origin") {
      a.demoOrigin = true;
    } else if (o == "--demo-destination") {
      a.demoDestination = true;
    } else {
      throw std::invalid_argument("unknown option " + o);
    }
  }
  if (a.demoOrigin && a.demoDestination)
    throw std::invalid_argument(
        "--demo-origin and --demo-destination exclude each other");
  return a;
}

int run(const Arguments& a) {
  // Needs no database: the statements are only printed, before any connection is made.
  if (a.command == "schema") {
    for (const std::string& statement : testdb::schemaStatements(a.options))
      std::cout << statement << ";\n\n";
    return 0;
  }
  auto start = std::chrono::steady_clock::now();
  database::Connection connection;
  connection.setDatabaseName(a.path);
  // Leaves the connection attached to the new database, which the steps below rely on.
  testdb::createDatabase(connection, a.options);
  if (a.demoOrigin) testdb::makeDemoOrigin(connection);
  if (a.demoDestination) testdb::makeDemoDestination(connection);

  // Ends up as the key of the last --folder: with "--folder A --folder B --generate 10" the people
  // go into B. 0 means none was named.
  int folder = 0;
  for (const std::string& name : a.folders)
    folder = testdb::addFolder(connection, name);
  bool fill = a.generate > 0 || !a.gedcom.empty() || !a.script.empty();
  // Demo folders do not set the variable, so --demo-origin with --generate still adds a "Dossier
  // test" of its own.
  if (fill && folder == 0)
    folder = testdb::addFolder(connection, "Dossier test");
  if (a.generate > 0) {
    // A copy, because the arguments are const.
    testdb::GenerateOptions options = a.generateOptions;
    options.individuals = a.generate;
    testdb::GenerateStats stats =
        testdb::generateFolder(connection, folder, options);
    std::cout << "folder " << folder << ": " << stats.individuals
              << " individuals, " << stats.rows() << " rows, "
              << stats.mediaBytes << " media bytes\n";
  }
  // Runs after the generator and into the same folder, so one folder can hold both kinds of
  // content.
  if (!a.gedcom.empty()) {
    testdb::GedcomStats stats =
        testdb::loadGedcom(connection, folder, a.gedcom);
    std::cout << "folder " << folder << ": " << stats.individuals
              << " individuals, " << stats.unions << " unions from " << a.gedcom
              << "\n";
  }
  // Comes last, so its statements can refer to rows made above. No folder key is passed; the
  // script has to write the keys it uses.
  if (!a.script.empty()) testdb::runScript(connection, readFile(a.script));
  // Before the clock is read, so the time shown includes detaching.
  connection.disconnect();
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  std::cout << "created " << a.path << " in " << seconds << " s\n";
  return 0;
}

}  // namespace

// Two separate try blocks give two exit codes: 2 with the usage text for a wrong command line, 1
// without it when the work itself fails.
int main(int argc, char** argv) {
  Arguments arguments;
  try {
    arguments = parse(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "importation-testdb: " << e.what() << "\n";
    usage();
    return 2;
  }
  try {
    return run(arguments);
  } catch (const std::exception& e) {
    std::cerr << "importation-testdb: " << e.what() << "\n";
    return 1;
  }
}
