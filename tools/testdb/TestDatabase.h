#pragma once

// Builds genealogy databases for tests, benches and demos: the schema (two
// layouts), folders, hand-written SQL fixtures, generated folders of any size
// and folders loaded from GEDCOM files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace database {
class Connection;
}

namespace testdb {

enum class Layout {
  Current,  // every table and column the import knows
  Older,    // without the optional columns, NOM_ATTACHEMENT, MEDIA_POINTEURS
            // and PROC_MAJ_TAGS
};

struct Options {
  Layout layout = Layout::Current;
  // The text of the one T_VERSION_BASE row.
  std::string version = "5.060";
  // Index on TQ_CONSANG (ID, INDI); a bench turns it off to show the cost.
  bool mappingIndex = true;
  // PROC_MAJ_TAGS (and its table T_TAGS). Never present in the older layout.
  bool withTagProcedure = true;
  // Page size of the new file.
  int pageSize = 8192;
  // Forced writes (synchronous page writes), on in a database the genealogy
  // application makes. Off by default: test databases build several times
  // faster, and a bench can turn them on to measure like the real thing.
  bool forcedWrites = false;
};

// Turns forced writes on or off through an attachment of its own (the
// database may be attached elsewhere in this process).
void setForcedWrites(const std::string& path, bool on);

// Options of the older layout with a version of its time.
Options olderOptions(std::string version = "4.052");

// The DDL statements of the schema, in the order they are run.
std::vector<std::string> schemaStatements(const Options& options);

// Creates the database (a plain path: embedded; "host:path": through that
// server), installs the schema and commits. No folder is created. Throws
// database::Error when the file exists or cannot be created.
void createDatabase(const std::string& path, const Options& options = {});

// The same on a connection whose database name is set and which is not
// connected yet; the connection stays attached to the new database.
void createDatabase(database::Connection& connection,
                    const Options& options = {});

// Adds a folder (DS_VERROU 0, the usual DS_INFOS text). Without a key the
// next GEN_DOSSIER value is used; with one, GEN_DOSSIER is moved past it.
// The name is UTF-8 and is stored in ISO8859_1. Commits. Returns the key.
int addFolder(database::Connection& connection, const std::string& name,
              std::optional<int> key = {});

// Splits a script into its statements: separated by ';' outside quoted
// literals, quoted identifiers and comments; blank statements dropped.
std::vector<std::string> splitScript(std::string_view sql);

// Runs every statement of the script (plain SQL; its text is ISO8859_1
// bytes: write accented letters as \xe9 and so on, or pass the script through
// database::toLatin1 first), then moves every key generator past the keys in
// use, and commits. A statement COMMIT commits what came before it; "SET TERM"
// changes the separator (for procedure bodies). On an error the connection's
// transaction is rolled back, so nothing since the last commit stays, and a
// database::StatementError naming the failing statement is thrown.
void runScript(database::Connection& connection, std::string_view sql);

// Moves GEN_DOSSIER and every key generator of PROC_GET_CLEF_UNIQUE past the
// greatest key of its table. Does not commit (generators are outside
// transactions anyway).
void syncGenerators(database::Connection& connection);

// The tables a folder's rows live in, with their folder column, in the order
// PROC_VIDE_DOSSIER empties them.
std::vector<std::pair<std::string, std::string>> folderTables(
    Layout layout = Layout::Current);

// Counts the rows of a table, optionally with a where-clause ("KLE_DOSSIER=3").
std::int64_t countRows(database::Connection& connection,
                       const std::string& table, const std::string& where = {});

// ---------------------------------------------------------------------------
// Generated folders.

struct GenerateOptions {
  int individuals = 1000;
  std::uint32_t seed = 1;
  // About one multimedia row per this many individuals (0: none).
  int individualsPerMedia = 10;
  // Size of the MULTI_MEDIA blobs in bytes. Every 7th is empty and every
  // 11th null; MULTI_REDUITE holds a tenth of it.
  int mediaBytes = 2048;
  // When set, the media blobs are sized so that all of them together make
  // about this many bytes (a bench's ~100 MB database); overrides mediaBytes.
  std::int64_t totalMediaBytes = 0;
  // French names and places (the demo) instead of plain generated ones.
  bool frenchNames = true;
  // Commit after this many inserted rows.
  int commitEvery = 5000;
};

struct GenerateStats {
  int folder = 0;
  std::int64_t individuals = 0;
  std::int64_t individualEvents = 0;
  std::int64_t unions = 0;
  std::int64_t familyEvents = 0;
  std::int64_t associations = 0;  // both kinds
  std::int64_t individualSources = 0;
  std::int64_t familySources = 0;  // rows written by the trigger, filled in
  std::int64_t multimedia = 0;
  std::int64_t mediaBytes = 0;
  std::int64_t mediaLinks = 0;  // all four variants
  std::int64_t addresses = 0;
  std::int64_t nameAttachments = 0;
  std::int64_t rows() const;
};

// Fills an existing folder with a family tree of the given size. The content
// depends only on the options (and the keys on the database's generators):
// the same options on a fresh database give the same database. Commits.
GenerateStats generateFolder(database::Connection& connection, int folderKey,
                             const GenerateOptions& options = {});

// A new database (createDatabase) with one folder, key 1, named `folder`,
// holding a generated tree of `individuals` people (none: an empty folder).
void createTree(const std::string& path, const std::string& folder,
                int individuals);

// ---------------------------------------------------------------------------
// GEDCOM.

struct GedcomStats {
  int folder = 0;
  std::int64_t individuals = 0;
  std::int64_t individualEvents = 0;
  std::int64_t unions = 0;
  std::int64_t familyEvents = 0;
  std::int64_t individualSources = 0;
  std::int64_t familySources = 0;
  std::int64_t multimedia = 0;
  std::int64_t mediaLinks = 0;
  std::int64_t associations = 0;
  std::int64_t nameAttachments = 0;
  std::int64_t addresses = 0;
};

// Loads a GEDCOM file (UTF-8, ANSI/ANSEL read as Latin-1) into an existing
// folder: individuals with parents, events, unions, family events, source
// citations, media, associations, aliases and addresses. Characters outside
// ISO8859_1 become '?'. One transaction, committed at the end.
GedcomStats loadGedcom(database::Connection& connection, int folderKey,
                       const std::string& gedcomPath);

// ---------------------------------------------------------------------------
// Demo databases of scripts/run.sh.

// Two folders: "Famille Durand" generated (~200 people, French names, media)
// and "Petit dossier" with a handful of people.
void makeDemoOrigin(database::Connection& connection);
// Two folders: "Dossier vide" and "Famille Martin" with a few people.
void makeDemoDestination(database::Connection& connection);

}  // namespace testdb
