/*
 * Finds the runs of a folder again from their marker texts, and reduces database names to a form
 * that can be compared. runsInFolder selects markers with broad SQL patterns, then decides in
 * code: unfinishedPrefix recognises an unfinished run, and readFinished takes a finished run's
 * text apart from its end. The accented marks are turned into ISO8859_1 first, because they are
 * compared with the stored bytes. databaseIdentity is independent of the markers: partsOf splits a
 * name into server and path, and isThisMachine decides whether the path is looked up on the local
 * disk.
 */
#include "import/record/RunMarkers.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "database/LocalFile.h"
#include "database/Query.h"
#include "database/Text.h"

namespace importing {
namespace {

namespace fs = std::filesystem;

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  // Taking each byte as unsigned char keeps those above 0x7F within the range std::tolower
  // accepts.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return lower;
}

// Empty text is refused, so a marker with nothing where the origin folder's key belongs is not
// read as finished.
bool isDecimal(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  // The size is tested first because the subtraction would wrap around for a text shorter than the
  // suffix.
  return text.size() >= suffix.size() &&
         text.substr(text.size() - suffix.size()) == suffix;
}

// A marker's text up to " dans dossier F": the origin's name and folder,
// as the run wrote them (" dossier " and the origin folder's key last).
bool readFinished(std::string_view text, std::string_view folder,
                  RunMarker& run) {
  // The space before the key keeps folders apart: a marker ending in " dans dossier 12" does not
  // match folder 2.
  const std::string suffix = " dans dossier " + std::string(folder);
  if (!endsWith(text, suffix)) return false;
  std::string_view origin = text.substr(0, text.size() - suffix.size());
  const std::string merged = mergedMark();
  // The merge mark stands between the origin folder's key and the suffix, so it has to come off
  // before the key can be read as digits.
  if (endsWith(origin, merged)) {
    origin.remove_suffix(merged.size());
    run.merged = true;
  }
  // The last occurrence is the one that counts, since a database name may contain " dossier "
  // itself. With 9 as the length of that word and its spaces, "/d/a.fdb dossier 3" gives
  // "/d/a.fdb" and "3".
  const std::size_t at = origin.rfind(" dossier ");
  if (at == std::string_view::npos || !isDecimal(origin.substr(at + 9)))
    return false;
  run.finished = true;
  run.originDatabase = database::fromLatin1(origin.substr(0, at));
  run.originFolder = std::string(origin.substr(at + 9));
  return true;
}

struct Parts {
  std::string host;  // empty: a plain path
  std::string path;
};

// "host:path", "host/port:path" and "inet://host[:port]/path" go through
// that server; anything else (a drive letter included) is a plain path.
Parts partsOf(std::string_view name) {
  for (std::string_view scheme : {"inet://", "inet4://", "inet6://"}) {
    if (!startsWith(lowerCase(name.substr(0, scheme.size())), scheme)) continue;
    const std::string_view rest = name.substr(scheme.size());
    const std::size_t slash = rest.find('/');
    std::string_view host = rest.substr(0, slash);
    // A bracketed address contains colons, so cutting at the first one would destroy it:
    // "[::1]:3050" has its closing bracket at 4, and the 3 characters from position 1 give "::1".
    if (!host.empty() && host.front() == '[')
      host = host.substr(1, host.find(']') - 1);
    else
      host = host.substr(0, host.find(':'));
    return {std::string(host), slash == std::string_view::npos
                                   ? std::string()
                                   : std::string(rest.substr(slash + 1))};
  }
  if (database::isPlainPath(std::string(name))) return {{}, std::string(name)};
  const std::size_t colon = name.find(':');
  const std::string_view host = name.substr(0, colon);
  // A port written after the host is dropped: "srv/3050:/d/a.fdb" gives "srv" and "/d/a.fdb".
  return {std::string(host.substr(0, host.find('/'))),
          std::string(name.substr(colon + 1))};
}

bool isThisMachine(const std::string& host) {
  const std::string lower = lowerCase(host);
  if (lower == "localhost" || lower == "127.0.0.1" || lower == "::1")
    return true;
  // The zeroed last byte is never offered to gethostname, so the name ends in a null even when it
  // is cut.
  char own[256] = {};
  return ::gethostname(own, sizeof own - 1) == 0 && lower == lowerCase(own);
}

}  // namespace

// The " : " closes the key, so the prefix for folder 1 does not match a marker of folder 12.
std::string unfinishedPrefix(const std::string& destinationFolder) {
  return database::toLatin1("Importation non terminée dans dossier ") +
         destinationFolder + " : ";
}

std::string mergedMark() { return database::toLatin1(" fusionné"); }

std::string folderName(database::Connection& connection, int folder) {
  database::Query query(connection);
  query.setText("select NOM_DOSSIER from DOSSIER where CLE_DOSSIER=:folder");
  query.param("folder").setInteger(folder);
  query.open();
  std::string name = query.eof() || query.field(0).isNull()
                         ? std::string()
                         : query.field(0).asText();
  query.close();
  return name;
}

std::vector<RunMarker> runsInFolder(database::Connection& destination,
                                    int folder) {
  const std::string f = std::to_string(folder);
  const std::string unfinished = unfinishedPrefix(f);
  database::Query query(destination);
  query.add("select g.IG_ID, g.IG_PATH, (select count(*) from INDIVIDU i ");
  query.add("where i.ID_IMPORT_GEDCOM=g.IG_ID and i.KLE_DOSSIER=" + f +
            "), case when exists(select 1 from MULTIMEDIA m where ");
  query.add("m.ID_IMPORT_GEDCOM=g.IG_ID and m.MULTI_DOSSIER=" + f +
            ") then 1 else 0 end");
  query.add("from T_IMPORT_GEDCOM g where g.IG_PATH like :finished");
  query.add(" or g.IG_PATH starting with :unfinished order by g.IG_ID desc");
  query.param("finished").setText("% dossier % dans dossier " + f);
  query.param("unfinished").setText(unfinished);
  std::vector<RunMarker> runs;
  for (query.open(); !query.eof(); query.next()) {
    RunMarker run;
    run.key = query.field(0).asInteger();
    run.text = query.field(1).asText();
    run.individuals = query.field(2).asInt64();
    // Media count on their own: a run whose individuals are all gone still holds rows while one of
    // its multimedia rows remains.
    run.holdsRows = run.individuals > 0 || query.field(3).asInteger() != 0;
    // An unfinished marker ends like a finished one: its prefix decides.
    if (startsWith(run.text, unfinished)) {
      // Only the merge mark is read here; `finished` stays false and the origin fields stay empty.
      run.merged =
          run.text.find(mergedMark() + " dans dossier ") != std::string::npos;
      runs.push_back(std::move(run));
    } else if (readFinished(run.text, f, run)) {
      runs.push_back(std::move(run));
    }
  }
  query.close();
  return runs;
}

std::string databaseIdentity(std::string_view name) {
  const Parts parts = partsOf(name);
  if (parts.host.empty() || isThisMachine(parts.host)) {
    const fs::path file(parts.path);
    // With an error code, a missing or unreachable file does not throw; the path is then tidied as
    // text, without following links.
    std::error_code error;
    const fs::path canonical = fs::canonical(file, error);
    return "file:" + (error ? file.lexically_normal() : canonical).string();
  }
  std::string path = parts.path;
  // Where the local system treats a backslash as an ordinary character, lexically_normal would not
  // resolve ".." in "C:\a\..\b.fdb". The server's name is lower-cased below, but the path keeps
  // its case.
  std::replace(path.begin(), path.end(), '\\', '/');
  return "server:" + lowerCase(parts.host) + ":" +
         fs::path(path).lexically_normal().string();
}

void holdMarker(database::Connection& destination, int markerKey) {
  database::Query query(destination);
  // Setting the column to itself leaves the text unchanged; the update is made for the row lock
  // that comes with it. A key without a row locks nothing.
  query.setText("update T_IMPORT_GEDCOM set IG_PATH=IG_PATH where IG_ID=" +
                std::to_string(markerKey));
  query.execute();
  query.close();
}

}  // namespace importing
