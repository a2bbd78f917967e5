/*
 * Turns databases and the output of import runs into plain texts that tests can compare. Selects
 * go through rows() for direct checks or through load() for folderGraph(), which replaces keys,
 * whose numbers differ from one database to another, with labels built from the rows they name.
 * The labels are built in dependency order: people first, then their events and unions, then what
 * hangs on those. The remaining functions work on the lines a run printed and need no database.
 * Nothing is kept between calls except constant tables.
 */
#include "ImportSupport.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "database/Query.h"
#include "database/Text.h"

namespace importtest {
namespace {

// Blobs are recognised by column name alone, whatever the table. A blob column that load() or
// rows() is to show must be listed here, otherwise show() takes it through asText().
const std::set<std::string, std::less<>> kBlobColumns = {
    "SOURCE",        "COMMENT",        "MULTI_MEDIA",   "MULTI_MEMO",
    "MULTI_REDUITE", "ADR_ADRESSE",    "ADR_TEL",       "ADR_MEMO",
    "EV_IND_SOURCE", "EV_IND_COMMENT", "EV_FAM_SOURCE", "EV_FAM_COMMENT",
    "ASSOC_NOTES",   "ASSOC_SOURCES",  "AUTH",          "TITL",
    "PUBL",          "TEXTE",          "USER_REF",      "CHANGE_NOTE"};

// The caller lends `blob` as a buffer so that one string serves a whole result set. Null is tested
// first, which keeps a null blob ("∅") distinct from an empty one ("blob[0]"). The size counts the
// bytes as stored, before any conversion to UTF-8.
std::string show(const database::Field& field, std::string& blob) {
  if (field.isNull()) return "∅";
  if (kBlobColumns.count(field.name())) {
    field.readBlob(blob);
    return "blob[" + std::to_string(blob.size()) + "]" + blob;
  }
  return field.asText();
}

// One table's rows of a folder: the row's key, the keys it refers to and
// its content columns shown as one text.
struct Row {
  // A null key is held as nullopt, so that a missing reference stays distinct from a reference to
  // a row that was not loaded.
  std::map<std::string, std::optional<int>> keys;
  std::string content;
};

// Reads the rows of `table` that meet `where`, with both column lists joined into one select; the
// names and the condition enter the SQL as given. Unlike rows(), it leaves the text in the
// database's own bytes, so its results are meant to be compared with each other. `asImported`
// changes just two individual event columns, the type and the title.
std::vector<Row> load(database::Connection& connection,
                      const std::string& table, const std::string& where,
                      const std::vector<std::string>& keys,
                      const std::vector<std::string>& content,
                      bool asImported = false) {
  database::Query query(connection);
  std::string columns;
  for (const auto& list : {keys, content})
    for (const std::string& name : list)
      columns += (columns.empty() ? "" : ",") + name;
  query.add("select " + columns + " from " + table + " where " + where);
  query.open();
  std::vector<Row> result;
  std::string blob;
  for (; !query.eof(); query.next()) {
    Row row;
    for (const std::string& key : keys) {
      const database::Field field = query.field(key);
      row.keys[key] =
          field.isNull() ? std::nullopt : std::optional<int>(field.asInteger());
    }
    for (const std::string& name : content) {
      std::string text = show(query.field(name), blob);
      if (asImported && name == "EV_IND_TYPE") {
        // These origin types are shown under their converted names: an event "TITR" reads "TITL",
        // which is how it must compare with the destination. Types not in the map stay as they
        // are.
        static const std::map<std::string, std::string> converted = {
            {"TITR", "TITL"},
            {"INHU", "BURI"},
            {"BENE", "BLES"},
            {"DIPL", "GRAD"}};
        if (auto it = converted.find(text); it != converted.end())
          text = it->second;
      }
      if (asImported && name == "EV_IND_TITRE_EVENT" && text != "∅" &&
          text.size() > 25)
        text.resize(25);
      // folderGraph() searches this "NAME=text;" form for values such as "ASSOC_TABLE=U;", so the
      // separators and the column order given by the caller matter there.
      row.content += name + "=" + text + ";";
    }
    result.push_back(std::move(row));
  }
  query.close();
  return result;
}

using Labels = std::map<int, std::string>;

// A null key counts as unknown, so filters that must let a null through test for it themselves.
bool known(const Labels& labels, const std::optional<int>& key) {
  return key && labels.count(*key);
}

// A dangling key keeps its number in the text, as in "(inconnu 42)". Two graphs therefore differ
// if such a key was renumbered, while a null reads "(aucun)" in both.
std::string labelOf(const Labels& labels, const std::optional<int>& key) {
  if (!key) return "(aucun)";
  auto it = labels.find(*key);
  return it == labels.end() ? "(inconnu " + std::to_string(*key) + ")"
                            : it->second;
}

}  // namespace

// The caller owns the connection, which is already attached on return.
std::unique_ptr<database::Connection> open(const std::string& path) {
  auto connection = std::make_unique<database::Connection>();
  connection->setDatabaseName(path);
  connection->connect();
  return connection;
}

std::vector<std::string> rows(database::Connection& connection,
                              const std::string& sql) {
  database::Query query(connection);
  query.add(sql);
  query.open();
  std::vector<std::string> result;
  std::string blob;
  for (; !query.eof(); query.next()) {
    std::string line;
    for (int i = 0; i < query.fieldCount(); ++i) {
      const database::Field field = query.field(i);
      // The null mark is already UTF-8, so it must bypass the Latin-1 conversion, which would
      // garble it. That is why null is tested here as well as in show().
      line += (i ? " | " : "") +
              (field.isNull() ? "∅" : database::fromLatin1(show(field, blob)));
    }
    result.push_back(line);
  }
  query.close();
  return result;
}

// Further rows are ignored, and several columns would come back joined. "(no row)" tells an empty
// result from a null value, which reads "∅".
std::string value(database::Connection& connection, const std::string& sql) {
  const auto result = rows(connection, sql);
  return result.empty() ? "(no row)" : result.front();
}

// The order matters: a side's database is named before its folder is selected, and the click comes
// last. The text ends with a newline, so more commands can be appended.
std::string importScript(const std::string& origin, int originFolder,
                         const std::string& destination,
                         int destinationFolder) {
  return "origin " + origin + "\nselect-origin " +
         std::to_string(originFolder) + "\ndestination " + destination +
         "\nselect-destination " + std::to_string(destinationFolder) +
         "\nclick Importer\n";
}

// Lines before the exact starting status are dropped, including earlier status lines; the starting
// line itself is kept because the flag is set before the test. A run that never started gives an
// empty list.
std::vector<std::string> runLines(const std::vector<std::string>& lines) {
  std::vector<std::string> result;
  bool started = false;
  for (const std::string& line : lines) {
    if (line == "status: Importation en cours....") started = true;
    if (!started) continue;
    for (std::string_view prefix : {"status:", "message:", "error:"})
      if (line.rfind(prefix, 0) == 0) result.push_back(line);
  }
  return result;
}

// With `asImported`, rows the import would not copy are skipped and get no label either. The
// omission thus spreads: a union left out takes its family events with it, and those take their
// sources, associations and media links.
std::vector<std::string> folderGraph(database::Connection& connection,
                                     int folder, bool asImported) {
  const std::string f = std::to_string(folder);
  std::vector<std::string> out;

  Labels people;
  const auto individuals = load(
      connection, "INDIVIDU", "KLE_DOSSIER=" + f,
      {"CLE_FICHE", "CLE_PERE", "CLE_MERE"},
      {"PREFIXE", "NOM", "PRENOM", "SURNOM", "SUFFIXE", "SEXE", "SOURCE",
       "COMMENT", "FILLIATION", "MODIF_PAR_QUI", "NCHI", "NMR", "CLE_FIXE"});
  // Labels for the whole folder are filled before any line is written, since a parent may come
  // after the child in the result. A label holds the person's own columns and not the parents, so
  // it does not grow with the ancestry. The row's own key is dereferenced unchecked and must not
  // be null.
  for (const Row& row : individuals)
    people[*row.keys.at("CLE_FICHE")] = "{" + row.content + "}";
  for (const Row& row : individuals)
    out.push_back("INDIVIDU " + people[*row.keys.at("CLE_FICHE")] + " père " +
                  labelOf(people, row.keys.at("CLE_PERE")) + " mère " +
                  labelOf(people, row.keys.at("CLE_MERE")));

  for (const Row& row :
       load(connection, "ADRESSES_IND", "ADR_KLE_DOSSIER=" + f, {"ADR_KLE_IND"},
            {"ADR_TYPE", "ADR_ADRESSE", "ADR_CP", "ADR_VILLE", "ADR_DEPT",
             "ADR_REGION", "ADR_PAYS", "ADR_TEL", "ADR_MAIL", "ADR_DATE_WRITEN",
             "ADR_INSEE", "ADR_PHOTO", "ADR_WEB", "ADR_MEMO", "ADR_SUBD",
             "ADR_LATITUDE", "ADR_LONGITUDE"}))
    out.push_back("ADRESSE de " + labelOf(people, row.keys.at("ADR_KLE_IND")) +
                  " " + row.content);

  Labels events;
  for (const Row& row :
       load(connection, "EVENEMENTS_IND", "EV_IND_KLE_DOSSIER=" + f,
            {"EV_IND_CLEF", "EV_IND_KLE_FICHE"},
            {"EV_IND_TYPE",        "EV_IND_DATE_WRITEN", "EV_IND_ADRESSE",
             "EV_IND_CP",          "EV_IND_VILLE",       "EV_IND_DEPT",
             "EV_IND_PAYS",        "EV_IND_CAUSE",       "EV_IND_SOURCE",
             "EV_IND_COMMENT",     "EV_IND_TYPEANNEE",   "EV_IND_DESCRIPTION",
             "EV_IND_REGION",      "EV_IND_SUBD",        "EV_IND_ACTE",
             "EV_IND_INSEE",       "EV_IND_ORDRE",       "EV_IND_HEURE",
             "EV_IND_TITRE_EVENT", "EV_IND_LATITUDE",    "EV_IND_LONGITUDE"},
            asImported)) {
    // The owner's label is part of the event's label, so identical births of two people stay
    // distinct wherever a source or link refers to them.
    const std::string label = "[" + row.content + " de " +
                              labelOf(people, row.keys.at("EV_IND_KLE_FICHE")) +
                              "]";
    events[*row.keys.at("EV_IND_CLEF")] = label;
    out.push_back("EVENEMENT " + label);
  }

  Labels unions;
  for (const Row& row : load(connection, "T_UNION", "KLE_DOSSIER=" + f,
                             {"UNION_CLEF", "UNION_MARI", "UNION_FEMME"},
                             {"UNION_TYPE", "SOURCE", "COMMENT"})) {
    // One null spouse does not exclude a union: husband 10 in the folder with a null wife is kept,
    // while two nulls, or a spouse outside the folder, drop it.
    const auto& husband = row.keys.at("UNION_MARI");
    const auto& wife = row.keys.at("UNION_FEMME");
    // The import copies a union only when every spouse is of the folder.
    if (asImported &&
        ((!husband && !wife) || (husband && !people.count(*husband)) ||
         (wife && !people.count(*wife))))
      continue;
    const std::string label = "<" + row.content + " mari " +
                              labelOf(people, row.keys.at("UNION_MARI")) +
                              " femme " +
                              labelOf(people, row.keys.at("UNION_FEMME")) + ">";
    unions[*row.keys.at("UNION_CLEF")] = label;
    out.push_back("UNION " + label);
  }

  Labels familyEvents;
  for (const Row& row :
       load(connection, "EVENEMENTS_FAM", "EV_FAM_KLE_DOSSIER=" + f,
            {"EV_FAM_CLEF", "EV_FAM_KLE_FAMILLE"},
            {"EV_FAM_TYPE",        "EV_FAM_DATE_WRITEN", "EV_FAM_ADRESSE",
             "EV_FAM_CP",          "EV_FAM_VILLE",       "EV_FAM_DEPT",
             "EV_FAM_PAYS",        "EV_FAM_SOURCE",      "EV_FAM_COMMENT",
             "EV_FAM_REGION",      "EV_FAM_SUBD",        "EV_FAM_ACTE",
             "EV_FAM_INSEE",       "EV_FAM_ORDRE",       "EV_FAM_HEURE",
             "EV_FAM_TITRE_EVENT", "EV_FAM_LATITUDE",    "EV_FAM_LONGITUDE",
             "EV_FAM_DESCRIPTION", "EV_FAM_CAUSE"})) {
    if (asImported && !known(unions, row.keys.at("EV_FAM_KLE_FAMILLE")))
      continue;
    const std::string label =
        "[" + row.content + " de " +
        labelOf(unions, row.keys.at("EV_FAM_KLE_FAMILLE")) + "]";
    familyEvents[*row.keys.at("EV_FAM_CLEF")] = label;
    out.push_back("EVENEMENT_FAM " + label);
  }

  for (const Row& row :
       load(connection, "T_ASSOCIATIONS", "ASSOC_KLE_DOSSIER=" + f,
            {"ASSOC_KLE_IND", "ASSOC_KLE_ASSOCIE", "ASSOC_EVENEMENT"},
            {"ASSOC_NOTES", "ASSOC_SOURCES", "ASSOC_TYPE", "ASSOC_TABLE"})) {
    // The kind is read back from the content text and decides which map resolves the event key.
    // Individual and family events come from separate tables, so the same number may occur in
    // both.
    const bool family = row.content.find("ASSOC_TABLE=U;") != std::string::npos;
    // A family association needs just its event to be known; an individual one needs its event and
    // its person. The associate is not tested, so one from outside the folder shows as "(inconnu
    // N)".
    if (asImported &&
        !(family ? known(familyEvents, row.keys.at("ASSOC_EVENEMENT"))
                 : known(events, row.keys.at("ASSOC_EVENEMENT")) &&
                       known(people, row.keys.at("ASSOC_KLE_IND"))))
      continue;
    // A family association names its family event in both columns.
    out.push_back(
        "ASSOCIATION " + row.content + " associé " +
        labelOf(people, row.keys.at("ASSOC_KLE_ASSOCIE")) +
        (family
             ? " événement " +
                   labelOf(familyEvents, row.keys.at("ASSOC_EVENEMENT")) +
                   " individu " +
                   labelOf(familyEvents, row.keys.at("ASSOC_KLE_IND"))
             : " événement " + labelOf(events, row.keys.at("ASSOC_EVENEMENT")) +
                   " individu " +
                   labelOf(people, row.keys.at("ASSOC_KLE_IND"))));
  }

  Labels sources;
  for (const Row& row : load(
           connection, "SOURCES_RECORD", "KLE_DOSSIER=" + f, {"ID", "DATA_ID"},
           {"SOURCE_PAGE", "EVEN", "EVEN_ROLE", "DATA_EVEN", "DATA_EVEN_PERIOD",
            "DATA_EVEN_PLAC", "DATA_AGNC", "QUAY", "AUTH", "TITL", "ABR",
            "PUBL", "TEXTE", "USER_REF", "RIN", "CHANGE_NOTE", "TYPE_TABLE"})) {
    const bool family = row.content.find("TYPE_TABLE=F;") != std::string::npos;
    if (asImported &&
        !known(family ? familyEvents : events, row.keys.at("DATA_ID")))
      continue;
    const std::string label =
        "(" + row.content + " sur " +
        labelOf(family ? familyEvents : events, row.keys.at("DATA_ID")) + ")";
    // Sources are labelled for the media links below, which may point at them.
    sources[*row.keys.at("ID")] = label;
    out.push_back("SOURCE " + label);
  }

  Labels media;
  for (const Row& row :
       load(connection, "MULTIMEDIA", "MULTI_DOSSIER=" + f, {"MULTI_CLEF"},
            {"MULTI_INFOS", "MULTI_MEDIA", "MULTI_DATE_MODIF", "MULTI_MEMO",
             "MULTI_REDUITE", "MULTI_IMAGE_RTF", "MULTI_PATH"})) {
    media[*row.keys.at("MULTI_CLEF")] = "{" + row.content + "}";
    out.push_back("MULTIMEDIA " + media[*row.keys.at("MULTI_CLEF")]);
  }

  // Media links exist only in the current layout.
  if (!rows(connection,
            "select 1 from RDB$RELATIONS where RDB$RELATION_NAME="
            "'MEDIA_POINTEURS'")
           .empty()) {
    for (const Row& row :
         load(connection, "MEDIA_POINTEURS", "MP_KLE_DOSSIER=" + f,
              {"MP_MEDIA", "MP_CLE_INDIVIDU", "MP_POINTE_SUR"},
              {"MP_IDENTITE", "MP_TABLE", "MP_TYPE_IMAGE"})) {
      // The image type tells what MP_POINTE_SUR refers to: "A" an event, "F" a source, any other
      // value a person. For an event, MP_TABLE then chooses between family and individual events.
      const bool onEvent =
          row.content.find("MP_TYPE_IMAGE=A;") != std::string::npos;
      const bool onSource =
          row.content.find("MP_TYPE_IMAGE=F;") != std::string::npos;
      const bool onFamily =
          row.content.find("MP_TABLE=F;") != std::string::npos;
      const auto& target = row.keys.at("MP_POINTE_SUR");
      // The target is tested just for links on sources and events. For other links it is enough
      // that the medium and the individual are known.
      if (asImported &&
          (!known(media, row.keys.at("MP_MEDIA")) ||
           !known(people, row.keys.at("MP_CLE_INDIVIDU")) ||
           (onSource && !known(sources, target)) ||
           (onEvent && !known(onFamily ? familyEvents : events, target))))
        continue;
      // A link on a source gets "F" whatever table its origin named.
      std::string content = row.content;
      if (asImported && onSource) {
        // 9 is the length of "MP_TABLE=". In "MP_IDENTITE=0;MP_TABLE=I;MP_TYPE_IMAGE=F;" the name
        // starts at 14, so the value starts at 23 and ends before the ";" at 24: "I" becomes "F".
        // Searching for the ";" also replaces a longer value whole, such as the three bytes of
        // "∅".
        const std::size_t table = content.find("MP_TABLE=") + 9;
        content.replace(table, content.find(';', table) - table, "F");
      }
      const std::string pointsOn =
          onSource  ? labelOf(sources, target)
          : onEvent ? labelOf(onFamily ? familyEvents : events, target)
                    : labelOf(people, target);
      out.push_back("MEDIA_POINTEUR " + content + " média " +
                    labelOf(media, row.keys.at("MP_MEDIA")) + " individu " +
                    labelOf(people, row.keys.at("MP_CLE_INDIVIDU")) + " sur " +
                    pointsOn);
    }
    // Loaded again with NOM alone, so that the content is exactly "NOM=DURAND;" and can be
    // compared as a whole with the text rebuilt from the attachment.
    Labels surnames;
    for (const Row& row : load(connection, "INDIVIDU", "KLE_DOSSIER=" + f,
                               {"CLE_FICHE"}, {"NOM"}))
      surnames[*row.keys.at("CLE_FICHE")] = row.content;
    for (const Row& row :
         load(connection, "NOM_ATTACHEMENT", "KLE_DOSSIER=" + f, {"ID_INDI"},
              {"NOM", "NOM_INDI"})) {
      // Copied only while the attachment carries its individual's surname.
      const std::string surname =
          "NOM=" + row.content.substr(row.content.find(";NOM_INDI=") + 10);
      // From "NOM=DURANT;NOM_INDI=DURAND;" the text after the 10 characters of ";NOM_INDI=" is
      // "DURAND;", giving "NOM=DURAND;". A null surname is excluded on its own, because two "∅"
      // would compare equal as texts.
      if (asImported && (surname == "NOM=∅;" ||
                         labelOf(surnames, row.keys.at("ID_INDI")) != surname))
        continue;
      out.push_back("NOM_ATTACHEMENT " + row.content + " de " +
                    labelOf(people, row.keys.at("ID_INDI")));
    }
  }

  // Rows come in no set order, so sorting is what makes two graphs comparable. Duplicates are
  // kept, so a row copied twice shows up.
  std::sort(out.begin(), out.end());
  return out;
}

// Reads the report from top to bottom, with `current` holding the table of the last heading.
// Indented counts below it are added to that table's rows left out. Counts are parsed with
// std::stoll, which throws when the text does not start with a number.
std::map<std::string, ReportedTable> reportedTables(
    const std::vector<std::string>& lines) {
  std::map<std::string, ReportedTable> tables;
  std::string current;
  for (const std::string& line : lines) {
    if (line.rfind("report: ", 0) != 0) continue;
    const std::string text = line.substr(8);
    const auto colon = text.find(" : ");
    if (colon == std::string::npos) continue;
    // The rows left out by name, below their count: not a count.
    if (text.rfind("    ", 0) == 0) continue;
    // In "  12 : reason" the separator is at 4, so the two characters from position 2, "12", are
    // the count. Several reasons under one table add up.
    if (text.rfind("  ", 0) == 0) {
      if (!current.empty())
        tables[current].leftOut += std::stoll(text.substr(2, colon - 2));
    } else if (text.find(" copi", colon) != std::string::npos) {
      // "Individus (INDIVIDU)": the table is in the brackets.
      current = text.substr(0, colon);
      // For "Individus (INDIVIDU)", " (" is at 9 and the length is 20, so 8 characters from
      // position 11 give "INDIVIDU". A heading without brackets is used whole as the table's name.
      if (const auto open = current.rfind(" (");
          open != std::string::npos && current.back() == ')')
        current = current.substr(open + 2, current.size() - open - 3);
      // Parsing stops at the first character that is not a digit, so "3 copiés, 3 déjà présents"
      // gives 3.
      tables[current].copied = std::stoll(text.substr(colon + 3));
    } else {
      // Another heading ends the table, so the indented lines below it are neither counted for
      // that table nor parsed as numbers.
      current.clear();
    }
  }
  return tables;
}

std::vector<std::string> tableCounts(database::Connection& connection) {
  std::vector<std::string> out;
  // Relation names are padded with blanks in the catalogue, hence the trim. A null system flag is
  // taken as 0, so such relations are counted with the user's own.
  for (const std::string& table :
       rows(connection,
            "select trim(RDB$RELATION_NAME) from RDB$RELATIONS where "
            "coalesce(RDB$SYSTEM_FLAG,0)=0 order by 1"))
    out.push_back(table + ": " +
                  value(connection, "select count(*) from " + table));
  return out;
}

namespace {

// Removes the prefix but keeps the indentation after it, by which reportFigures() tells headings
// from the lines below them.
std::vector<std::string> reportLines(const std::vector<std::string>& lines) {
  const std::string prefix = "report: ";
  std::vector<std::string> out;
  for (const std::string& line : lines)
    if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
  return out;
}

}  // namespace

std::vector<std::string> previewFigures(const std::vector<std::string>& lines) {
  std::vector<std::string> planned = reportLines(lines);
  // Cuts the list at the first line starting with "Personnes". Without such a line find_if returns
  // the end and the whole list is kept.
  planned.resize(std::find_if(planned.begin(), planned.end(),
                              [](const std::string& line) {
                                return line.rfind("Personnes", 0) == 0;
                              }) -
                 planned.begin());
  return planned;
}

std::vector<std::string> reportFigures(const std::vector<std::string>& lines) {
  // The last two lines go first, while positions are still those of the full report. A report of
  // fewer than two lines gives an empty list.
  std::vector<std::string> done = reportLines(lines);
  // Without how the run ended and how long it took.
  done.resize(done.size() >= 2 ? done.size() - 2 : 0);
  // The rows left out by name: the report's own.
  std::erase_if(
      done, [](const std::string& line) { return line.rfind("    ", 0) == 0; });
  for (std::string& line : done) {
    // "INDIVIDU : 3 copiés, 3 déjà présents" becomes "INDIVIDU : 3 à copier": the plural and
    // whatever follows are dropped, to match the preview's wording. Indented lines stay as they
    // are, even if they contain " copié".
    const std::size_t at = line.find(" copié");
    if (line.rfind("  ", 0) != 0 && at != std::string::npos)
      line = line.substr(0, at) + " à copier";
  }
  return done;
}

}  // namespace importtest
