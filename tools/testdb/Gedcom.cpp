// Loads a real family tree from a GEDCOM file into a folder.

#include <cctype>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TestDatabase.h"
#include "Writer.h"
#include "database/Connection.h"
#include "database/Error.h"
#include "database/Query.h"

namespace testdb {

using detail::Inserter;
using detail::SchemaInfo;

namespace {

// One GEDCOM line with the lines nested below it. text() gives an empty string both for an absent
// child and for one without a value; code that must tell them apart calls child(), which returns
// the first match or null. That pointer leads into `children` and is lost when the vector grows.
struct Node {
  int level = 0;
  std::string xref;  // "@I1@" of a record, empty below
  std::string tag;
  std::string value;  // ISO8859_1, CONT/CONC joined
  std::vector<Node> children;

  const Node* child(std::string_view t) const {
    for (const Node& c : children)
      if (c.tag == t) return &c;
    return nullptr;
  }
  std::string text(std::string_view t) const {
    const Node* c = child(t);
    return c ? c->value : std::string();
  }
};

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace((unsigned char)s[b])) ++b;
  while (e > b && std::isspace((unsigned char)s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

// Cuts a text to a column's length (characters are bytes in ISO8859_1).
std::string fit(const std::string& text, size_t length) {
  return text.size() <= length ? text : text.substr(0, length);
}

// Builds the trees in one pass over the lines. `stack` holds the chain of open nodes from the
// record down to the latest one, with stack[n] at level n, so the parent of a level 2 line is
// stack[1]. Records and children keep the order of the file. Throws database::Error when the file
// cannot be opened.
std::vector<Node> parse(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw database::Error("cannot read " + path);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string content = buffer.str();
  // A byte order mark left in place would hide the digit that starts the first line. That line
  // would be skipped as having no level, and the lines nested under it would have no parent.
  if (content.compare(0, 3, "\xef\xbb\xbf") == 0) content.erase(0, 3);
  // The encoding has to be known before the loop, which converts each value as it reads it.
  // Without such a CHAR text the bytes are kept as they stand.
  const bool utf8 = content.find("CHAR UTF-8") != std::string::npos ||
                    content.find("CHAR UTF8") != std::string::npos;

  std::vector<Node> records;
  std::vector<Node*> stack;  // open nodes by level
  std::istringstream lines(content);
  std::string line;
  while (std::getline(lines, line)) {
    // With CRLF line ends the '\r' would stay in the value, and a pointer such as "@I1@" would no
    // longer match the xref of its record.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t p = 0;
    while (p < line.size() && std::isspace((unsigned char)line[p])) ++p;
    size_t q = p;
    while (q < line.size() && std::isdigit((unsigned char)line[q])) ++q;
    if (q == p) continue;
    Node node;
    node.level = std::stoi(line.substr(p, q - p));
    p = q;
    // Takes the next word from p on and leaves p at the blank behind it, or at the end of the
    // line, where further calls give an empty string.
    auto word = [&] {
      while (p < line.size() && line[p] == ' ') ++p;
      size_t start = p;
      while (p < line.size() && line[p] != ' ') ++p;
      return line.substr(start, p - start);
    };
    std::string first = word();
    // "0 @I1@ INDI" carries its xref before the tag. In "1 HUSB @I1@" the tag comes first, so the
    // pointer ends up in the value.
    if (!first.empty() && first[0] == '@') {
      node.xref = first;
      node.tag = word();
    } else {
      node.tag = first;
    }
    if (p < line.size()) ++p;  // the one blank before the value
    // Further blanks stay in the value, as a CONC line may start with one that belongs to the
    // text. A tag with nothing behind it gives an empty value.
    std::string value = line.substr(std::min(p, line.size()));
    node.value = utf8 ? detail::latin1Lossy(value) : value;
    for (char& c : node.tag)
      c = static_cast<char>(std::toupper((unsigned char)c));

    // push_back may move the earlier records, but the stack drops its old pointers at once and
    // restarts with the new record alone.
    if (node.level == 0) {
      records.push_back(std::move(node));
      stack.assign(1, &records.back());
      continue;
    }
    // Lines ahead of the first level 0 line have no record to belong to.
    if (stack.empty()) continue;
    // A level that jumps too deep is pulled up to one below the last open node: after a level 1
    // line the stack holds two nodes, so a level 5 line is treated as level 2. Without this the
    // resize below would fill the gap with null pointers.
    if (node.level > static_cast<int>(stack.size()))
      node.level = static_cast<int>(stack.size());
    // Closes the nodes at this level and deeper: with levels 0 to 3 open, a level 2 line keeps
    // stack[0] and stack[1] and goes under stack[1]. This also discards pointers to earlier
    // siblings, which the push_back on parent->children may invalidate. The level is at least 1
    // here, so a parent remains.
    stack.resize(node.level);
    Node* parent = stack.back();
    // Continuation lines extend the parent's value and are not pushed, so several in a row at one
    // level reach the same parent. CONT starts a new line; CONC joins directly, "ab" and "cd"
    // giving "abcd".
    if (node.tag == "CONT") {
      parent->value += "\n" + node.value;
      continue;
    }
    if (node.tag == "CONC") {
      parent->value += node.value;
      continue;
    }
    parent->children.push_back(std::move(node));
    stack.push_back(&parent->children.back());
  }
  return records;
}

// Individual event tags with the code stored in EV_IND_TYPE: the genealogy
// application writes title, burial, blessing and graduation its own way.
const std::map<std::string, std::string> kIndividualEvents = {
    {"BIRT", "BIRT"}, {"CHR", "CHR"},     {"DEAT", "DEAT"}, {"BURI", "INHU"},
    {"CREM", "CREM"}, {"ADOP", "ADOP"},   {"BAPM", "BAPM"}, {"BARM", "BARM"},
    {"BASM", "BASM"}, {"BLES", "BENE"},   {"CHRA", "CHRA"}, {"CONF", "CONF"},
    {"FCOM", "FCOM"}, {"ORDN", "ORDN"},   {"NATU", "NATU"}, {"EMIG", "EMIG"},
    {"IMMI", "IMMI"}, {"CENS", "CENS"},   {"PROB", "PROB"}, {"WILL", "WILL"},
    {"GRAD", "DIPL"}, {"RETI", "RETI"},   {"EVEN", "EVEN"}, {"OCCU", "OCCU"},
    {"RESI", "RESI"}, {"TITL", "TITR"},   {"EDUC", "EDUC"}, {"RELI", "RELI"},
    {"NATI", "NATI"}, {"CAST", "CAST"},   {"DSCR", "DSCR"}, {"PROP", "PROP"},
    {"FACT", "FACT"}, {"_MILT", "_MILT"}, {"_DEG", "_DEG"}};

// Family events are stored under their own tag, so a set is enough where individuals need a map.
// CENS, EVEN and RESI are in both: the record that holds the line decides which table it goes to.
const std::set<std::string> kFamilyEvents = {"MARR", "DIV",  "ENGA", "MARB",
                                             "MARC", "MARL", "MARS", "ANUL",
                                             "DIVF", "CENS", "EVEN", "RESI"};

// The last group of exactly four digits, or 0 when there is none. "BET 1850 AND 1860" gives 1860,
// since a later match replaces an earlier one; "18500" gives 0, because each window of four digits
// in it touches a fifth.
int yearOf(const std::string& date) {
  int year = 0;
  for (size_t i = 0; i + 4 <= date.size(); ++i) {
    bool digits = true;
    for (size_t k = 0; k < 4; ++k)
      digits = digits && std::isdigit((unsigned char)date[i + k]);
    bool alone =
        (i == 0 || !std::isdigit((unsigned char)date[i - 1])) &&
        (i + 4 == date.size() || !std::isdigit((unsigned char)date[i + 4]));
    if (digits && alone) year = std::stoi(date.substr(i, 4));
  }
  return year;
}

// Splits at commas and keeps empty parts between them, so that positions still count:
// "Paris,,France" gives "Paris", "" and "France". An empty text gives no parts.
std::vector<std::string> placeParts(const std::string& place) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(place);
  while (std::getline(in, part, ',')) parts.push_back(trim(part));
  return parts;
}

// Writes the parsed records into one folder. Keys are handed out first, so that rows can refer to
// people and couples that stand later in the file; then come the rows of individuals, the families
// with their events, and last the events and other details of individuals. The maps built on the
// way turn xrefs into keys or nodes, and the Inserters are shared by the methods that write to the
// same table.
class Loader {
 public:
  Loader(database::Connection& connection, int folder,
         std::vector<Node> records)
      : connection_(connection),
        folder_(folder),
        records_(std::move(records)),
        schema_(connection),
        key_(connection) {
    key_.setText("select CLE_UNIQUE from PROC_GET_CLEF_UNIQUE(:nomtable)");
    // The addresses are taken in records_, after the move into it. From here on records_ must not
    // grow or be reassigned, or byXref_ and childOf_ would point at freed nodes.
    for (const Node& r : records_)
      if (!r.xref.empty()) byXref_[r.xref] = &r;
  }

  // The order of the passes matters. individual() needs people_ and childOf_ complete, because a
  // parent may follow the child in the file, and the writing methods need makeInserters().
  // individualExtras() runs when the rows of individuals are written and surnames_ is filled,
  // which attach() reads.
  GedcomStats run() {
    stats_.folder = folder_;
    for (const Node& r : records_)
      if (r.tag == "INDI") people_[r.xref] = newKey("INDIVIDU");
    for (const Node& r : records_)
      if (r.tag == "FAM") couples_[r.xref] = newKey("T_UNION");
    // A child listed in several families gets its parents from the first one in the file, as an
    // individual has one father and one mother column.
    for (const Node& r : records_)
      if (r.tag == "FAM")
        for (const Node& c : r.children)
          if (c.tag == "CHIL" && !childOf_.count(c.value))
            childOf_[c.value] = &r;

    makeInserters();
    for (const Node& r : records_)
      if (r.tag == "INDI") individual(r);
    for (const Node& r : records_)
      if (r.tag == "FAM") family(r);
    for (const Node& r : records_)
      if (r.tag == "INDI") individualExtras(r);
    // The single commit of the load: an exception in an earlier pass leaves run() before reaching
    // it.
    connection_.commit();
    return stats_;
  }

 private:
  // Asks the database for the next key of `table`. One query serves the whole load, so the result
  // is read and the query closed before the next call sets the parameter again.
  int newKey(const std::string& table) {
    key_.param("nomtable").setText(table);
    key_.execute();
    int key = key_.field(0).asInteger();
    key_.close();
    return key;
  }

  // The key of an individual, or 0 for an xref that is empty or names no INDI record. Callers take
  // 0 as "nobody" and leave the column unset or skip the row.
  int person(const std::string& xref) const {
    auto it = people_.find(xref);
    return it == people_.end() ? 0 : it->second;
  }

  // The text of a NOTE: inline, or the note record it points to.
  std::string note(const Node& n) const {
    // A pointer to a record that is not in the file gives an empty text, not an error.
    if (!n.value.empty() && n.value[0] == '@') {
      auto it = byXref_.find(n.value);
      return it == byXref_.end() ? std::string() : it->second->value;
    }
    return n.value;
  }
  // Joins the NOTE lines directly below `n`, one per line and in file order; notes deeper down
  // belong to their own node.
  std::string notes(const Node& n) const {
    std::string out;
    for (const Node& c : n.children) {
      if (c.tag != "NOTE") continue;
      if (!out.empty()) out += '\n';
      out += note(c);
    }
    return out;
  }

  // Creates the Inserters, each with the columns it may fill. They are null until this has run, so
  // it comes before the first row is written.
  void makeInserters() {
    individuals_ = std::make_unique<Inserter>(
        connection_, schema_, "INDIVIDU",
        std::vector<std::string>{
            "CLE_FICHE", "KLE_DOSSIER", "CLE_PERE", "CLE_MERE", "PREFIXE",
            "NOM", "PRENOM", "SURNOM", "SUFFIXE", "SEXE", "SOURCE", "COMMENT",
            "MODIF_PAR_QUI", "NCHI", "NMR", "ANNEE_NAISSANCE"});
    events_ = std::make_unique<Inserter>(
        connection_, schema_, "EVENEMENTS_IND",
        std::vector<std::string>{
            "EV_IND_CLEF", "EV_IND_KLE_FICHE", "EV_IND_KLE_DOSSIER",
            "EV_IND_TYPE", "EV_IND_DATE_WRITEN", "EV_IND_ADRESSE", "EV_IND_CP",
            "EV_IND_VILLE", "EV_IND_DEPT", "EV_IND_PAYS", "EV_IND_CAUSE",
            "EV_IND_COMMENT", "EV_IND_DESCRIPTION", "EV_IND_REGION",
            "EV_IND_ORDRE", "EV_IND_TITRE_EVENT", "EV_IND_DATE_YEAR"});
    unions_ = std::make_unique<Inserter>(
        connection_, schema_, "T_UNION",
        std::vector<std::string>{"UNION_CLEF", "UNION_MARI", "UNION_FEMME",
                                 "KLE_DOSSIER", "UNION_TYPE", "COMMENT"});
    familyEvents_ = std::make_unique<Inserter>(
        connection_, schema_, "EVENEMENTS_FAM",
        std::vector<std::string>{
            "EV_FAM_CLEF", "EV_FAM_KLE_FAMILLE", "EV_FAM_KLE_DOSSIER",
            "EV_FAM_TYPE", "EV_FAM_DATE_WRITEN", "EV_FAM_ADRESSE", "EV_FAM_CP",
            "EV_FAM_VILLE", "EV_FAM_DEPT", "EV_FAM_PAYS", "EV_FAM_COMMENT",
            "EV_FAM_REGION", "EV_FAM_ORDRE", "EV_FAM_TITRE_EVENT",
            "EV_FAM_DESCRIPTION", "EV_FAM_CAUSE", "EV_FAM_DATE_YEAR"});
    sources_ = std::make_unique<Inserter>(
        connection_, schema_, "SOURCES_RECORD",
        std::vector<std::string>{
            "ID", "SOURCE_PAGE", "EVEN", "EVEN_ROLE", "DATA_ID", "DATA_EVEN",
            "QUAY", "AUTH", "TITL", "ABR", "PUBL", "TEXTE", "USER_REF", "RIN",
            "CHANGE_DATE", "CHANGE_NOTE", "KLE_DOSSIER", "TYPE_TABLE"});
    media_ = std::make_unique<Inserter>(
        connection_, schema_, "MULTIMEDIA",
        std::vector<std::string>{"MULTI_CLEF", "MULTI_INDIVIDU", "MULTI_INFOS",
                                 "MULTI_MEDIA", "MULTI_DOSSIER", "MULTI_MEMO",
                                 "MULTI_IMAGE_RTF", "MULTI_PATH"});
    // Not each schema has this table. Without it links_ stays null and link() stops after writing
    // the media row; attachments_ below works the same way for aliases.
    if (schema_.hasTable("MEDIA_POINTEURS"))
      links_ = std::make_unique<Inserter>(
          connection_, schema_, "MEDIA_POINTEURS",
          std::vector<std::string>{"MP_CLEF", "MP_MEDIA", "MP_CLE_INDIVIDU",
                                   "MP_POINTE_SUR", "MP_TABLE", "MP_IDENTITE",
                                   "MP_KLE_DOSSIER", "MP_TYPE_IMAGE"});
    associations_ = std::make_unique<Inserter>(
        connection_, schema_, "T_ASSOCIATIONS",
        std::vector<std::string>{"ASSOC_CLEF", "ASSOC_KLE_IND",
                                 "ASSOC_KLE_ASSOCIE", "ASSOC_KLE_DOSSIER",
                                 "ASSOC_NOTES", "ASSOC_TYPE", "ASSOC_EVENEMENT",
                                 "ASSOC_TABLE"});
    addresses_ = std::make_unique<Inserter>(
        connection_, schema_, "ADRESSES_IND",
        std::vector<std::string>{"ADR_CLEF", "ADR_TYPE", "ADR_KLE_DOSSIER",
                                 "ADR_KLE_IND", "ADR_ADRESSE", "ADR_CP",
                                 "ADR_VILLE", "ADR_DEPT", "ADR_PAYS", "ADR_TEL",
                                 "ADR_MAIL", "ADR_WEB", "ADR_DATE_WRITEN"});
    if (schema_.hasTable("NOM_ATTACHEMENT"))
      attachments_ = std::make_unique<Inserter>(
          connection_, schema_, "NOM_ATTACHEMENT",
          std::vector<std::string>{"ID_INDI", "NOM", "NOM_INDI",
                                   "KLE_DOSSIER"});
    familySource_.setText(
        "update SOURCES_RECORD set SOURCE_PAGE=:SOURCE_PAGE, EVEN=:EVEN, "
        "EVEN_ROLE=:EVEN_ROLE, DATA_EVEN=:DATA_EVEN, QUAY=:QUAY, AUTH=:AUTH, "
        "TITL=:TITL, ABR=:ABR, PUBL=:PUBL, TEXTE=:TEXTE, RIN=:RIN "
        "where ID=:ID");
    // Finds the source row that belongs to a family event: DATA_ID holds the event's key and
    // TYPE_TABLE 'F' keeps apart the rows of individuals' events, which individualSource() marks
    // 'I'.
    familySourceId_.setText(
        "select ID from SOURCES_RECORD where DATA_ID=:DATA_ID and "
        "TYPE_TABLE='F' and KLE_DOSSIER=:DOSSIER");
  }

  struct Name {
    std::string given, surname, prefix, suffix;
  };
  // Splits a NAME value at the slashes round the surname: "John /Doe/ Jr" has them at 5 and 9,
  // giving "John", "Doe" and "Jr". Without slashes the whole value is the given name; without the
  // closing one the surname runs to the end and there is no suffix.
  static Name name(const Node& n) {
    Name out;
    const std::string& v = n.value;
    size_t a = v.find('/');
    size_t b = a == std::string::npos ? a : v.find('/', a + 1);
    if (a == std::string::npos) {
      out.given = trim(v);
    } else {
      out.given = trim(v.substr(0, a));
      out.surname =
          trim(v.substr(a + 1, b == std::string::npos ? b : b - a - 1));
      if (b != std::string::npos) out.suffix = trim(v.substr(b + 1));
    }
    // The explicit parts below NAME win over those cut from its value.
    if (const Node* c = n.child("GIVN")) out.given = trim(c->value);
    if (const Node* c = n.child("SURN")) out.surname = trim(c->value);
    if (const Node* c = n.child("NPFX")) out.prefix = trim(c->value);
    if (const Node* c = n.child("NSFX")) out.suffix = trim(c->value);
    return out;
  }

  // Writes the individual's own row; events and the rest wait for individualExtras(). Columns the
  // record says nothing about are not set.
  void individual(const Node& r) {
    Inserter& ins = *individuals_;
    const int key = person(r.xref);
    ins.setInt("CLE_FICHE", key);
    ins.setInt("KLE_DOSSIER", folder_);
    // Each parent is looked up separately, so a family that names just one of them, or points at a
    // person not in the file, still gives the other.
    if (auto it = childOf_.find(r.xref); it != childOf_.end()) {
      if (int f = person(it->second->text("HUSB"))) ins.setInt("CLE_PERE", f);
      if (int m = person(it->second->text("WIFE"))) ins.setInt("CLE_MERE", m);
    }
    if (const Node* n = r.child("NAME")) {
      Name nm = name(*n);
      if (!nm.prefix.empty()) ins.setText("PREFIXE", fit(nm.prefix, 30));
      if (!nm.surname.empty()) ins.setText("NOM", fit(nm.surname, 60));
      if (!nm.given.empty()) ins.setText("PRENOM", fit(nm.given, 90));
      if (!nm.suffix.empty()) ins.setText("SUFFIXE", fit(nm.suffix, 30));
      if (const Node* nick = n->child("NICK"))
        ins.setText("SURNOM", fit(trim(nick->value), 120));
      // Kept cut to the column's length, because attach() later writes it beside each alias.
      surnames_[key] = fit(nm.surname, 60);
    }
    std::string sex = r.text("SEX");
    if (sex == "M") ins.setInt("SEXE", 1);
    if (sex == "F") ins.setInt("SEXE", 2);
    std::string comment = notes(r);
    if (!comment.empty()) ins.setBlob("COMMENT", comment);
    ins.setText("MODIF_PAR_QUI", "gedcom");
    // NMR counts the FAMS lines, NCHI the CHIL lines of the families they point to: two families
    // with 3 and 1 children give NMR 2 and NCHI 4. A FAMS without its record still counts as a
    // union but adds no children.
    int children = 0, unions = 0;
    for (const Node& c : r.children) {
      if (c.tag != "FAMS") continue;
      ++unions;
      if (auto it = byXref_.find(c.value); it != byXref_.end())
        for (const Node& f : it->second->children) children += f.tag == "CHIL";
    }
    ins.setInt("NCHI", children);
    ins.setInt("NMR", unions);
    // yearOf() gives 0 for a missing date or one without a four-digit year, and the column is then
    // not set.
    if (const Node* b = r.child("BIRT"))
      if (int y = yearOf(b->text("DATE"))) ins.setInt("ANNEE_NAISSANCE", y);
    ins.execute();
    ++stats_.individuals;
  }

  // Events, sources, media, associations, addresses and aliases of one
  // individual.
  void individualExtras(const Node& r) {
    const int key = person(r.xref);
    // Counts the events written, so EV_IND_ORDRE runs 1, 2, 3 in file order whatever other lines
    // stand between them.
    int order = 0;
    int firstEvent = 0;
    for (const Node& c : r.children) {
      auto code = kIndividualEvents.find(c.tag);
      if (code == kIndividualEvents.end()) continue;
      Inserter& ins = *events_;
      const int event = newKey("EVENEMENTS_IND");
      // Remembered for the sources and associations that stand on the individual itself and need
      // an event to hang on.
      if (!firstEvent) firstEvent = event;
      ins.setInt("EV_IND_CLEF", event);
      ins.setInt("EV_IND_KLE_FICHE", key);
      ins.setInt("EV_IND_KLE_DOSSIER", folder_);
      ins.setText("EV_IND_TYPE", code->second);
      std::string date = c.text("DATE");
      if (!date.empty()) ins.setText("EV_IND_DATE_WRITEN", fit(date, 100));
      place(ins, "EV_IND_", c.text("PLAC"));
      if (const Node* cause = c.child("CAUS"))
        ins.setText("EV_IND_CAUSE", fit(cause->value, 120));
      std::string comment = notes(c);
      if (!comment.empty()) ins.setBlob("EV_IND_COMMENT", comment);
      // In GEDCOM a "Y" behind an event tag just states that the event took place, so it is no
      // description. "1 OCCU Carpenter" does give one.
      if (!c.value.empty() && c.value != "Y")
        ins.setText("EV_IND_DESCRIPTION", fit(c.value, 255));
      ins.setInt("EV_IND_ORDRE", ++order);
      if (const Node* type = c.child("TYPE"))
        ins.setText("EV_IND_TITRE_EVENT", fit(type->value, 60));
      if (int y = yearOf(date)) ins.setInt("EV_IND_DATE_YEAR", y);
      // The event's row goes in before the sources, media links and associations that carry its
      // key.
      ins.execute();
      ++stats_.individualEvents;
      for (const Node& s : c.children)
        if (s.tag == "SOUR") individualSource(s, event, key);
      for (const Node& o : c.children)
        if (o.tag == "OBJE") link(o, key, "A", "I", event);
      for (const Node& a : c.children)
        if (a.tag == "ASSO") association(a, key, event, "I");
      // The event is passed as the owner, so its own phone, mail, web and date lines go with the
      // address.
      if (const Node* addr = c.child("ADDR")) address(*addr, c, key);
    }
    // Sources, media and associates named on the individual itself go on
    // its first event: the schema ties them to events.
    for (const Node& c : r.children) {
      // firstEvent is still 0 for an individual without events; such sources and associations are
      // then skipped.
      if (c.tag == "SOUR" && firstEvent) individualSource(c, firstEvent, key);
      // This link points at the individual's own key, not at an event, so it is written even when
      // there are no events.
      if (c.tag == "OBJE") link(c, key, "I", "I", key);
      if (c.tag == "ASSO" && firstEvent) association(c, key, firstEvent, "I");
      if (c.tag == "ADDR") address(c, r, key);
    }
    // Aliases: further NAMEs, ALIA and nicknames.
    if (attachments_) {
      // The first NAME is already in the individual's row and gives no alias, though its NICK
      // does. A later NAME gives its surname, or its given name when it has no surname. An ALIA
      // that starts with '@' points to a record and is passed over.
      bool first = true;
      for (const Node& c : r.children) {
        std::string alias;
        if (c.tag == "NAME") {
          if (!first) {
            Name nm = name(c);
            alias = nm.surname.empty() ? nm.given : nm.surname;
          }
          first = false;
          if (const Node* nick = c.child("NICK")) attach(key, nick->value);
        } else if (c.tag == "ALIA" && (c.value.empty() || c.value[0] != '@')) {
          alias = c.value;
        }
        if (!alias.empty()) attach(key, alias);
      }
    }
  }

  // Requires attachments_ to be set; individualExtras() checks that before it calls.
  void attach(int key, const std::string& alias) {
    Inserter& ins = *attachments_;
    ins.setInt("ID_INDI", key);
    ins.setText("NOM", fit(trim(alias), 60));
    auto it = surnames_.find(key);
    if (it != surnames_.end() && !it->second.empty())
      ins.setText("NOM_INDI", it->second);
    ins.setInt("KLE_DOSSIER", folder_);
    ins.execute();
    ++stats_.nameAttachments;
  }

  // Fills the place columns of either event table; `prefix` is "EV_IND_" or "EV_FAM_". The first
  // part is the town and the last the country, with department and region between: "Lyon, Rhone,
  // Auvergne, France" fills the four columns, "Lyon, France" just town and country, "Lyon" the
  // town alone. ADRESSE keeps the whole text, so with five or more parts those in between are
  // still found there.
  void place(Inserter& ins, const std::string& prefix,
             const std::string& where) {
    if (where.empty()) return;
    std::vector<std::string> parts = placeParts(where);
    ins.setText(prefix + "ADRESSE", fit(where, 255));
    if (!parts.empty()) ins.setText(prefix + "VILLE", fit(parts.front(), 90));
    if (parts.size() >= 3) ins.setText(prefix + "DEPT", fit(parts[1], 60));
    if (parts.size() >= 4) ins.setText(prefix + "REGION", fit(parts[2], 60));
    if (parts.size() >= 2) ins.setText(prefix + "PAYS", fit(parts.back(), 60));
  }

  // Writes one address of the individual `key`. `owner` is the node that holds the ADDR, an event
  // or the individual itself.
  void address(const Node& addr, const Node& owner, int key) {
    Inserter& ins = *addresses_;
    ins.setInt("ADR_CLEF", newKey("ADRESSES_IND"));
    ins.setInt("ADR_TYPE", 0);
    ins.setInt("ADR_KLE_DOSSIER", folder_);
    ins.setInt("ADR_KLE_IND", key);
    // ADR1 and ADR2 often repeat what ADDR itself says, so they are added only when the text does
    // not contain them yet: "1 High St" with the same ADR1 and "Flat 2" as ADR2 becomes "1 High
    // St" and "Flat 2" on two lines.
    std::string lines = addr.value;
    for (const char* t : {"ADR1", "ADR2"})
      if (const Node* a = addr.child(t))
        if (lines.find(a->value) == std::string::npos)
          lines += (lines.empty() ? "" : "\n") + a->value;
    if (!lines.empty()) ins.setBlob("ADR_ADRESSE", lines);
    if (const Node* n = addr.child("POST"))
      ins.setText("ADR_CP", fit(n->value, 20));
    if (const Node* n = addr.child("CITY"))
      ins.setText("ADR_VILLE", fit(n->value, 90));
    if (const Node* n = addr.child("STAE"))
      ins.setText("ADR_DEPT", fit(n->value, 60));
    if (const Node* n = addr.child("CTRY"))
      ins.setText("ADR_PAYS", fit(n->value, 60));
    // GEDCOM puts PHON, EMAIL and WWW beside ADDR, not below it, hence the lookup in `owner`.
    if (const Node* n = owner.child("PHON")) ins.setBlob("ADR_TEL", n->value);
    if (const Node* n = owner.child("EMAIL"))
      ins.setText("ADR_MAIL", fit(n->value, 120));
    if (const Node* n = owner.child("WWW"))
      ins.setText("ADR_WEB", fit(n->value, 255));
    std::string date = owner.text("DATE");
    if (!date.empty()) ins.setText("ADR_DATE_WRITEN", fit(date, 100));
    ins.execute();
    ++stats_.addresses;
  }

  // What a SOUR line and the source record it may point to say together, before it is cut to any
  // column. An empty text means nothing was given.
  struct Citation {
    std::string page, even, role, date, title, author, publication, abbr, text,
        rin, note;
    // Optional because 0 is a valid QUAY and must differ from none at all.
    std::optional<int> quality;
  };
  // Gathers a citation for both kinds of source rows. The value is either a pointer, whose record
  // supplies title, author, publication and the like, or the description itself, which becomes the
  // title. A pointer without its record leaves those fields empty, while page, role, date and
  // quality still come from the citation.
  Citation citation(const Node& s) const {
    Citation c;
    const Node* record = nullptr;
    if (!s.value.empty() && s.value[0] == '@') {
      auto it = byXref_.find(s.value);
      if (it != byXref_.end()) record = it->second;
    } else {
      c.title = s.value;
    }
    if (record) {
      c.title = record->text("TITL");
      c.author = record->text("AUTH");
      c.publication = record->text("PUBL");
      c.abbr = record->text("ABBR");
      c.text = record->text("TEXT");
      c.rin = record->text("RIN");
    }
    c.page = s.text("PAGE");
    if (const Node* e = s.child("EVEN")) {
      c.even = e->value;
      c.role = e->text("ROLE");
    }
    if (const Node* d = s.child("DATA")) {
      c.date = d->text("DATE");
      // Text quoted in the citation is closer to the event than the record's general text and
      // replaces it.
      if (const Node* t = d->child("TEXT")) c.text = t->value;
    }
    // The check for a leading digit keeps std::stoi from throwing on words; such a QUAY counts as
    // not given.
    std::string q = s.text("QUAY");
    if (!q.empty() && std::isdigit((unsigned char)q[0]))
      c.quality = std::stoi(q);
    c.note = notes(s);
    return c;
  }

  // Adds a source row for an event of an individual. `event` ties the row to that event, while
  // `owner`, the individual's key, is needed just for the media below the citation.
  void individualSource(const Node& s, int event, int owner) {
    Citation c = citation(s);
    Inserter& ins = *sources_;
    const int id = newKey("SOURCES_RECORD");
    ins.setInt("ID", id);
    if (!c.page.empty()) ins.setText("SOURCE_PAGE", fit(c.page, 255));
    if (!c.even.empty()) ins.setText("EVEN", fit(c.even, 15));
    if (!c.role.empty()) ins.setText("EVEN_ROLE", fit(c.role, 30));
    ins.setInt("DATA_ID", event);
    if (!c.date.empty()) ins.setText("DATA_EVEN", fit(c.date, 90));
    if (c.quality) ins.setInt("QUAY", *c.quality);
    if (!c.author.empty()) ins.setBlob("AUTH", c.author);
    if (!c.title.empty()) ins.setBlob("TITL", c.title);
    if (!c.abbr.empty()) ins.setText("ABR", fit(c.abbr, 60));
    if (!c.publication.empty()) ins.setBlob("PUBL", c.publication);
    if (!c.text.empty()) ins.setBlob("TEXTE", c.text);
    if (!c.rin.empty()) ins.setText("RIN", fit(c.rin, 12));
    if (!c.note.empty()) ins.setBlob("CHANGE_NOTE", c.note);
    ins.setInt("KLE_DOSSIER", folder_);
    ins.setText("TYPE_TABLE", "I");
    ins.execute();
    ++stats_.individualSources;
    // These links carry the source row's ID as their target, so they follow its insert.
    for (const Node& o : s.children)
      if (o.tag == "OBJE") link(o, owner, "F", "I", id);
  }

  // Writes the citation onto the family source row the schema made for the
  // family event; returns that row's ID (0 when there is none).
  int familySource(const Node& s, int event) {
    // The row is looked up by the event's key, so the event must have been inserted before this is
    // called.
    familySourceId_.param("DATA_ID").setInteger(event);
    familySourceId_.param("DOSSIER").setInteger(folder_);
    familySourceId_.open();
    const int id =
        familySourceId_.eof() ? 0 : familySourceId_.field(0).asInteger();
    familySourceId_.close();
    if (!id) return 0;
    Citation c = citation(s);
    // One statement serves all the citations. An absent value is therefore set to null explicitly,
    // so that nothing of the citation before it is carried over into this row.
    auto text = [&](const char* name, const std::string& v, size_t length) {
      if (v.empty())
        familySource_.param(name).setNull();
      else
        familySource_.param(name).setText(fit(v, length));
    };
    auto blob = [&](const char* name, const std::string& v) {
      if (v.empty())
        familySource_.param(name).setNull();
      else
        familySource_.param(name).setBlob(v);
    };
    text("SOURCE_PAGE", c.page, 255);
    text("EVEN", c.even, 15);
    text("EVEN_ROLE", c.role, 30);
    text("DATA_EVEN", c.date, 90);
    if (c.quality)
      familySource_.param("QUAY").setInteger(*c.quality);
    else
      familySource_.param("QUAY").setNull();
    blob("AUTH", c.author);
    blob("TITL", c.title);
    text("ABR", c.abbr, 60);
    blob("PUBL", c.publication);
    blob("TEXTE", c.text);
    text("RIN", c.rin, 12);
    familySource_.param("ID").setInteger(id);
    familySource_.execute();
    familySource_.close();
    ++stats_.familySources;
    return id;
  }

  // Writes the couple, then its events with their sources, media and associations, and last what
  // stands on the family itself. A spouse who is missing or not in the file leaves that column
  // unset.
  void family(const Node& r) {
    const int key = couples_[r.xref];
    const int husband = person(r.text("HUSB"));
    const int wife = person(r.text("WIFE"));
    Inserter& ins = *unions_;
    ins.setInt("UNION_CLEF", key);
    if (husband) ins.setInt("UNION_MARI", husband);
    if (wife) ins.setInt("UNION_FEMME", wife);
    ins.setInt("KLE_DOSSIER", folder_);
    ins.setInt("UNION_TYPE", r.child("MARR") ? 1 : 0);
    std::string comment = notes(r);
    if (!comment.empty()) ins.setBlob("COMMENT", comment);
    ins.execute();
    ++stats_.unions;

    // Media rows and links need an individual as owner. The husband is taken first, then the wife;
    // with neither, the family's media are skipped.
    const int spouse = husband ? husband : wife;
    int order = 0, firstEvent = 0, firstSource = 0;
    for (const Node& c : r.children) {
      if (!kFamilyEvents.count(c.tag)) continue;
      Inserter& ev = *familyEvents_;
      const int event = newKey("EVENEMENTS_FAM");
      if (!firstEvent) firstEvent = event;
      ev.setInt("EV_FAM_CLEF", event);
      ev.setInt("EV_FAM_KLE_FAMILLE", key);
      ev.setInt("EV_FAM_KLE_DOSSIER", folder_);
      ev.setText("EV_FAM_TYPE", c.tag);
      std::string date = c.text("DATE");
      if (!date.empty()) ev.setText("EV_FAM_DATE_WRITEN", fit(date, 100));
      place(ev, "EV_FAM_", c.text("PLAC"));
      std::string comment = notes(c);
      if (!comment.empty()) ev.setBlob("EV_FAM_COMMENT", comment);
      ev.setInt("EV_FAM_ORDRE", ++order);
      if (const Node* type = c.child("TYPE"))
        ev.setText("EV_FAM_TITRE_EVENT", fit(type->value, 255));
      if (!c.value.empty() && c.value != "Y")
        ev.setText("EV_FAM_DESCRIPTION", fit(c.value, 255));
      if (const Node* cause = c.child("CAUS"))
        ev.setText("EV_FAM_CAUSE", fit(cause->value, 120));
      if (int y = yearOf(date)) ev.setInt("EV_FAM_DATE_YEAR", y);
      ev.execute();
      ++stats_.familyEvents;
      // One family source row per event: the first citation fills it.
      int sourceId = 0;
      // The search goes on until a citation has found the row; familySource() returns 0 when there
      // is none to fill.
      for (const Node& s : c.children)
        if (s.tag == "SOUR" && !sourceId) sourceId = familySource(s, event);
      // Stays 0 until some event of this family has a filled source row.
      if (!firstSource) firstSource = sourceId;
      if (spouse)
        for (const Node& o : c.children)
          if (o.tag == "OBJE") link(o, spouse, "A", "F", event);
      for (const Node& a : c.children)
        if (a.tag == "ASSO") association(a, event, event, "U");
    }
    for (const Node& c : r.children) {
      // A citation on the family itself goes on the first event's row, and only if no event had a
      // citation written. Setting firstSource then stops a second one from overwriting the first.
      if (c.tag == "SOUR" && firstEvent && !firstSource)
        firstSource = familySource(c, firstEvent);
      // A family without events has nothing for the link to point at, so its media are left out.
      if (c.tag == "OBJE" && spouse && firstEvent)
        link(c, spouse, "A", "F", firstEvent);
    }
  }

  void association(const Node& a, int owner, int event, const char* table) {
    // Checked before a key is drawn: an ASSO whose person is not in the file gives no row.
    int associate = person(a.value);
    if (!associate) return;
    Inserter& ins = *associations_;
    ins.setInt("ASSOC_CLEF", newKey("T_ASSOCIATIONS"));
    ins.setInt("ASSOC_KLE_IND", owner);
    ins.setInt("ASSOC_KLE_ASSOCIE", associate);
    ins.setInt("ASSOC_KLE_DOSSIER", folder_);
    std::string relation = a.text("RELA");
    if (!relation.empty()) ins.setBlob("ASSOC_NOTES", relation);
    ins.setInt("ASSOC_EVENEMENT", event);
    ins.setText("ASSOC_TABLE", table);
    ins.execute();
    ++stats_.associations;
  }

  // The multimedia row of an OBJE (a record is written once), then its link.
  int mediaOf(const Node& o, int owner) {
    // An inline OBJE describes itself and gets a new row each time. One that points to a record
    // returns the key of the row already written for it, or 0 when the record is not in the file.
    const Node* record = &o;
    if (!o.value.empty() && o.value[0] == '@') {
      auto it = byXref_.find(o.value);
      if (it == byXref_.end()) return 0;
      record = it->second;
      if (auto m = mediaKeys_.find(o.value); m != mediaKeys_.end())
        return m->second;
    }
    // A title directly below OBJE is preferred; otherwise the one below FILE is used, as GEDCOM
    // files differ in where they put it.
    std::string file = record->text("FILE");
    std::string title = record->text("TITL");
    if (const Node* f = record->child("FILE"); f && title.empty())
      title = f->text("TITL");
    Inserter& ins = *media_;
    const int key = newKey("MULTIMEDIA");
    ins.setInt("MULTI_CLEF", key);
    ins.setInt("MULTI_INDIVIDU", owner);
    if (!title.empty()) ins.setText("MULTI_INFOS", fit(title, 255));
    // The file itself is not at hand: some bytes stand for it.
    std::string bytes = "GEDCOM media " + file + "\n";
    while (bytes.size() < 512) bytes += bytes;
    // The text is doubled until it has at least 512 bytes: for "a.jpg" it starts with 19 and grows
    // through 38, 76, 152 and 304 to 608.
    ins.setBlob("MULTI_MEDIA", bytes);
    ins.setInt("MULTI_DOSSIER", folder_);
    std::string memo = notes(*record);
    if (!memo.empty()) ins.setBlob("MULTI_MEMO", memo);
    ins.setInt("MULTI_IMAGE_RTF", 0);
    if (!file.empty()) ins.setText("MULTI_PATH", fit(file, 1024));
    ins.execute();
    ++stats_.multimedia;
    // Only a record reached by pointer is remembered, under its xref, so its row keeps the owner
    // that named it first.
    if (record != &o) mediaKeys_[o.value] = key;
    return key;
  }

  // Ties a medium to `target`, an event, a source row or the individual, as the caller chooses;
  // `type` and `table` go into the row as given.
  void link(const Node& o, int owner, const char* type, const char* table,
            int target) {
    // Comes before the test of links_, so the multimedia row is written even when the schema has
    // no table for links.
    const int media = mediaOf(o, owner);
    if (!media || !links_) return;
    Inserter& ins = *links_;
    ins.setInt("MP_CLEF", newKey("MEDIA_POINTEURS"));
    ins.setInt("MP_MEDIA", media);
    ins.setInt("MP_CLE_INDIVIDU", owner);
    ins.setInt("MP_POINTE_SUR", target);
    ins.setText("MP_TABLE", table);
    ins.setInt("MP_IDENTITE", 0);
    ins.setInt("MP_KLE_DOSSIER", folder_);
    ins.setText("MP_TYPE_IMAGE", type);
    ins.execute();
    ++stats_.mediaLinks;
  }

  // Declared first because schema_ and the queries below are initialised from it, and members are
  // initialised in the order of declaration.
  database::Connection& connection_;
  const int folder_;
  // Owns the nodes that byXref_ and childOf_ point into; it stays unchanged after construction.
  std::vector<Node> records_;
  SchemaInfo schema_;
  database::Query key_;
  database::Query familySource_{connection_};
  database::Query familySourceId_{connection_};
  std::map<std::string, const Node*> byXref_;
  // From xref to database key: individuals, families, and media records already written. run()
  // fills the first two before any row goes in, mediaOf() fills the last as it goes.
  std::map<std::string, int> people_, couples_, mediaKeys_;
  // From a child's xref to the FAM record that gives its parents.
  std::map<std::string, const Node*> childOf_;
  // From an individual's key to the surname as stored, possibly empty.
  std::map<int, std::string> surnames_;
  // links_ and attachments_ may stay null after makeInserters(); the others are set by it.
  std::unique_ptr<Inserter> individuals_, events_, unions_, familyEvents_,
      sources_, media_, links_, associations_, addresses_, attachments_;
  GedcomStats stats_;
};

}  // namespace

// The file is read and parsed in full before the Loader exists, so one that cannot be opened
// throws before this load sends anything to the database.
GedcomStats loadGedcom(database::Connection& connection, int folderKey,
                       const std::string& gedcomPath) {
  Loader loader(connection, folderKey, parse(gedcomPath));
  return loader.run();
}

}  // namespace testdb
