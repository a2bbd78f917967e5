// A deterministic family tree of any size: people with parents, events,
// couples with their events, sources, associations, media with their links,
// addresses and name attachments. Everything it writes is what an import of
// the folder copies: no stray rows.

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "Schema.h"
#include "TestDatabase.h"
#include "Writer.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "database/Text.h"

namespace testdb {

using detail::CommitPacer;
using detail::Inserter;
using detail::Random;
using detail::SchemaInfo;

// Adds up the row counters alone; the folder key and mediaBytes stay out because neither is a
// number of rows. A counter added for a new table has to be added here too, or the total will fall
// short.
std::int64_t GenerateStats::rows() const {
  return individuals + individualEvents + unions + familyEvents + associations +
         individualSources + familySources + multimedia + mediaLinks +
         addresses + nameAttachments;
}

namespace {

// Plain literals in the source encoding. postcode and insee are both strings of digits, so
// swapping them in an initializer would still compile; keep the order of the fields.
struct Place {
  const char* town;
  const char* postcode;
  const char* department;
  const char* region;
  const char* insee;
  double latitude;
  double longitude;
};

// Rows are picked by an index modulo the size of the table, so adding or removing a place moves
// the towns of nearly all generated events and addresses.
const Place kPlaces[] = {
    {"Paris", "75000", "Seine", "Île-de-France", "75056", 48.8566, 2.3522},
    {"Lyon", "69000", "Rhône", "Auvergne-Rhône-Alpes", "69123", 45.764, 4.8357},
    {"Besançon", "25000", "Doubs", "Bourgogne-Franche-Comté", "25056", 47.2378,
     6.0241},
    {"Nîmes", "30000", "Gard", "Occitanie", "30189", 43.8367, 4.3601},
    {"Orléans", "45000", "Loiret", "Centre-Val de Loire", "45234", 47.9029,
     1.9093},
    {"Rouen", "76000", "Seine-Maritime", "Normandie", "76540", 49.4432, 1.0999},
    {"Angoulême", "16000", "Charente", "Nouvelle-Aquitaine", "16015", 45.6484,
     0.1562},
    {"Saint-Étienne", "42000", "Loire", "Auvergne-Rhône-Alpes", "42218",
     45.4397, 4.3872},
    {"Brest", "29200", "Finistère", "Bretagne", "29019", 48.3904, -4.4861},
    {"Reims", "51100", "Marne", "Grand Est", "51454", 49.2583, 4.0317},
    {"Tours", "37000", "Indre-et-Loire", "Centre-Val de Loire", "37261",
     47.3941, 0.6848},
    {"Pézenas", "34120", "Hérault", "Occitanie", "34199", 43.4592, 3.4233},
};

// Person::surname is an index into this list, and children copy the index rather than the text.
// The length feeds the random draw, so a longer list changes the whole tree made from a given
// seed.
const char* const kSurnames[] = {
    "Martin",   "Bernard",  "Dubois",  "Thomas",   "Robert",    "Richard",
    "Petit",    "Durand",   "Leroy",   "Moreau",   "Simon",     "Laurent",
    "Lefèvre",  "Michel",   "Garnier", "David",    "Bertrand",  "Roux",
    "Vincent",  "Fournier", "Morel",   "Girard",   "André",     "Mercier",
    "Dupont",   "Lambert",  "Bonnet",  "François", "Légaré",    "Chevalier",
    "Gauthier", "Béranger", "Noël",    "Périn",    "Châtelain", "Ménard"};

const char* const kMaleNames[] = {
    "Jean",    "Pierre", "Jacques", "Louis",     "François", "André",
    "Étienne", "Joseph", "Henri",   "Antoine",   "Michel",   "Noël",
    "Benoît",  "Jérôme", "Honoré",  "Théophile", "Désiré",   "Aimé"};

const char* const kFemaleNames[] = {
    "Marie",     "Jeanne",     "Anne",      "Françoise", "Louise",
    "Catherine", "Marguerite", "Élisabeth", "Geneviève", "Madeleine",
    "Thérèse",   "Hélène",     "Cécile",    "Agnès",     "Renée",
    "Zoé",       "Joséphine",  "Adèle"};

const char* const kOccupations[] = {
    "cultivateur", "tisserand", "notaire",  "maréchal-ferrant",
    "instituteur", "boulanger", "vigneron", "sage-femme"};

// Individual event codes besides birth and death; the first four are the
// codes the import converts.
const char* const kOtherEvents[] = {"TITR", "INHU", "BENE", "DIPL", "BAPM",
                                    "CHR",  "CONF", "OCCU", "RESI", "GRAD",
                                    "BURI", "TITL", "EVEN"};

// Positions matter here: Plan gives code 0 the couple's base year, code 1 its own likelihood, and
// generateFolder writes a cause for code 2. Reordering the list would shift those cases to other
// event types.
const char* const kFamilyEvents[] = {"MARR", "ENGA", "DIV", "MARB", "MARC"};

// Titles: none, short, exactly 25 characters, longer than 25.
const char* const kTitles[] = {nullptr, "Acte de naissance",
                               "Acte passé devant notaire",
                               "Cérémonie célébrée en l'église paroissiale"};

// Binds to real arrays only, so passing a pointer fails to compile instead of giving a wrong
// length. The result is an int to match the int indexes used in the draws.
template <typename T, size_t N>
constexpr int count(const T (&)[N]) {
  return static_cast<int>(N);
}

// One planned person, linked by positions in Plan's vectors and not by database keys. Events
// firstEvent to firstEvent + events - 1 belong to this person. children and unions are running
// totals that are complete only once Plan::make has gone through everybody.
struct Person {
  int father = -1, mother = -1;  // indexes into the people
  bool male = false;
  int surname = 0, given = 0;
  int birthYear = 1800;
  int children = 0, unions = 0;
  int firstEvent = 0, events = 0;
  // Position of the earliest couple this person is in, or -1 for none; a man may have a second
  // couple that is not recorded here.
  int firstUnion = -1;
};

// A union with one or two known spouses; -1 marks the unknown one. Its family events form one
// contiguous run in Plan::familyEvents, which may be empty.
struct Couple {
  int husband = -1, wife = -1;
  int firstEvent = 0, events = 0;
};

struct IndEvent {
  int person;
  int code;  // -1 birth, -2 death, else an index into kOtherEvents
  int year;
  // A position in sourcedEvents, or -1 for none. The two point at each other:
  // sourcedEvents[events[e].source] is e.
  int source = -1;  // index of its individual source
};

struct FamEvent {
  int couple;
  // Index into kFamilyEvents; unlike IndEvent there are no negative codes.
  int code;
  int year;
};

struct Media {
  int owner;
  // Zero is a case of its own: it gives an empty blob, which is not the same as the null one.
  int bytes;  // -1: null blob
};

struct Link {
  int media;
  int person;
  char kind;  // 'I' individual, 'N' individual with a null type, 'A'
              // individual event, 'U' family event, 'S' individual source,
              // 'F' family source
  int target;
};

// event indexes familyEvents when family is true and events otherwise; person is -1 in the family
// case.
struct Association {
  bool family;
  int event;
  int person;  // the event's person (individual events)
  int associate;
};

// Works out the whole tree in memory, without touching the database. make runs once and fills the
// public vectors, whose positions then serve as identities: generateFolder turns a position into a
// key by adding a base. All random choices come from one stream, so adding, removing or reordering
// a single draw changes everything drawn after it for the same seed.
class Plan {
 public:
  // Keeps a reference to the options, so they must outlive the plan. Seed 0 starts the generator
  // at 1 and seed 1 at 7920.
  Plan(const GenerateOptions& o) : options_(o), random_(o.seed * 7919ull + 1) {}

  // People and couples grow together in the first loop; events follow once the couples are final.
  // Associations need both event lists, and media need the event ranges and sources, so the order
  // of these steps is fixed.
  void make() {
    const int n = std::max(0, options_.individuals);
    // Men waiting for a wife, oldest first, as positions in people.
    std::deque<int> openMen;
    people.reserve(n);
    for (int i = 0; i < n; ++i) {
      Person p;
      p.male = random_.chance(50);
      p.given = random_.below(p.male ? count(kMaleNames) : count(kFemaleNames));
      // The first person finds no couples and so has no parents. Later ones without parents start
      // new branches. Because a couple holds people already added, parents have lower positions
      // than their children, and their rows are written first.
      if (!couples.empty() && random_.chance(85)) {
        // Parents come from the 60 newest couples, which makes the generations advance instead of
        // piling children on the earliest ones. With 200 couples the candidates are 199 down to
        // 140; with 3 they are 2 down to 0.
        int window = std::min<int>(60, static_cast<int>(couples.size()));
        int c = static_cast<int>(couples.size()) - 1 - random_.below(window);
        const Couple& couple = couples[c];
        p.father = couple.husband;
        p.mother = couple.wife;
        // Also a lower bound: a father born in 1650 and a mother in 1710 give 1710, and two
        // parents born before 1700 count as 1700. The child is then born 20 to 38 years after
        // that.
        int parentYear = 1700;
        if (p.father >= 0) {
          parentYear = std::max(parentYear, people[p.father].birthYear);
          ++people[p.father].children;
        }
        if (p.mother >= 0) {
          parentYear = std::max(parentYear, people[p.mother].birthYear);
          ++people[p.mother].children;
        }
        p.birthYear = parentYear + random_.between(20, 38);
      } else {
        p.birthYear = random_.between(1650, 1900);
      }
      // The name follows the father. With only a mother known it is drawn afresh, not taken from
      // her.
      p.surname = p.father >= 0 ? people[p.father].surname
                                : random_.below(count(kSurnames));
      // The person must be in the list before addCouple is called below, because that updates the
      // union counters through people[i].
      people.push_back(p);
      if (p.male) {
        openMen.push_back(i);
        // Caps the queue at 50, so a 51st man pushes out the one who has waited longest. This
        // keeps spouses fairly close in the order of creation.
        if (openMen.size() > 50) openMen.pop_front();
        // The man stays in the queue after this, so he can still be matched later and end up with
        // two unions.
        if (random_.chance(3)) addCouple(i, -1);  // husband only
      } else if (!openMen.empty() && random_.chance(75)) {
        addCouple(openMen.front(), i);
        openMen.pop_front();
      } else if (random_.chance(5)) {
        addCouple(-1, i);  // wife only
      }
    }
    // One person at a time, which is what keeps the events of a person next to each other.
    for (int i = 0; i < n; ++i) addIndividualEvents(i);
    for (int c = 0; c < static_cast<int>(couples.size()); ++c)
      addFamilyEvents(c);
    addAssociations();
    addMedia();
  }

  std::vector<Person> people;
  std::vector<Couple> couples;
  std::vector<IndEvent> events;
  std::vector<FamEvent> familyEvents;
  // Positions in events, in the order in which the source rows get their keys.
  std::vector<int> sourcedEvents;  // individual events with a source
  std::vector<Association> associations;
  std::vector<Media> media;
  std::vector<Link> links;

 private:
  // Either argument may be -1 for an unknown spouse. Both known spouses must already be in people.
  void addCouple(int husband, int wife) {
    Couple c;
    c.husband = husband;
    c.wife = wife;
    // Taken before the push, so it is the position the new couple will get.
    int index = static_cast<int>(couples.size());
    for (int spouse : {husband, wife}) {
      if (spouse < 0) continue;
      ++people[spouse].unions;
      // Set on the first union only; media links later hang on that one.
      if (people[spouse].firstUnion < 0) people[spouse].firstUnion = index;
    }
    couples.push_back(c);
  }

  void addIndividualEvents(int i) {
    Person& p = people[i];
    // Start of this person's run. Nothing else may add to events until the count is taken below.
    p.firstEvent = static_cast<int>(events.size());
    // Birth comes first for everyone, so no person is without events and firstEvent is the birth.
    events.push_back({i, -1, p.birthYear});
    // People born in 1950 or later get no death, and for them the second draw is not made at all.
    if (p.birthYear < 1950 && random_.chance(60))
      events.push_back({i, -2, p.birthYear + random_.between(1, 90)});
    // Gives zero, one or two further events, as the two draws are independent.
    int others = random_.chance(90) ? 1 : 0;
    if (random_.chance(50)) ++others;
    // The braces guarantee that the code is drawn before the year; the arguments of an ordinary
    // call could be evaluated in another order and give another tree.
    for (int k = 0; k < others; ++k)
      events.push_back({i, random_.below(count(kOtherEvents)),
                        p.birthYear + random_.between(0, 60)});
    p.events = static_cast<int>(events.size()) - p.firstEvent;
    // Goes over the finished run and gives some events a source, linking both ways: the event
    // stores its place in sourcedEvents, and sourcedEvents stores the event.
    for (int e = p.firstEvent; e < p.firstEvent + p.events; ++e)
      if (random_.chance(30)) {
        events[e].source = static_cast<int>(sourcedEvents.size());
        sourcedEvents.push_back(e);
      }
  }

  void addFamilyEvents(int c) {
    Couple& couple = couples[c];
    couple.firstEvent = static_cast<int>(familyEvents.size());
    // The couple's year is when the younger known spouse turns 20, and at least 1700. Spouses born
    // in 1800 and 1812 give 1832.
    int year = 1700;
    for (int spouse : {couple.husband, couple.wife})
      if (spouse >= 0) year = std::max(year, people[spouse].birthYear + 20);
    // The marriage takes the base year itself, while the other types fall 0 to 20 years after it.
    // As each type has its own draw, a couple may have a divorce without a marriage, or no events.
    if (random_.chance(90)) familyEvents.push_back({c, 0, year});
    for (int code = 1; code < count(kFamilyEvents); ++code)
      if (random_.chance(code == 1 ? 20 : 8))
        familyEvents.push_back({c, code, year + random_.between(0, 20)});
    couple.events = static_cast<int>(familyEvents.size()) - couple.firstEvent;
  }

  void addAssociations() {
    const int n = static_cast<int>(people.size());
    // With a single person nobody else could be the associate, and the step to the next person
    // below would lead back to the same one.
    if (n < 2) return;
    for (int e = 0; e < static_cast<int>(events.size()); ++e)
      if (random_.chance(5)) {
        int associate = random_.below(n);
        // Nobody is associated with an event of their own: a hit moves on to the next person, and
        // the last one wraps round to 0.
        if (associate == events[e].person) associate = (associate + 1) % n;
        associations.push_back({false, e, events[e].person, associate});
      }
    for (int e = 0; e < static_cast<int>(familyEvents.size()); ++e)
      if (random_.chance(12))
        associations.push_back({true, e, -1, random_.below(n)});
  }

  void addMedia() {
    const int n = static_cast<int>(people.size());
    // A zero or negative setting turns media off and also keeps the division below from dividing
    // by zero.
    if (options_.individualsPerMedia <= 0 || n == 0) return;
    // Rounds up, so a small folder still gets one: 25 people at 10 per medium give 3.
    int m =
        (n + options_.individualsPerMedia - 1) / options_.individualsPerMedia;
    // Counts the media that will carry real bytes. The test must mirror the choice of bytes in the
    // loop below, or the total would be shared out over the wrong number.
    int withBytes = 0;
    for (int k = 0; k < m; ++k)
      if (k % 11 != 10 && k % 7 != 6) ++withBytes;
    // A total, when given, replaces the size per medium. The division drops the remainder: 1000
    // bytes over 3 media make 333 each, 999 in all.
    std::int64_t size = options_.mediaBytes;
    if (options_.totalMediaBytes > 0 && withBytes > 0)
      size = options_.totalMediaBytes / withBytes;
    // The upper bound is 1 GiB, which keeps the later cast to int in range.
    size = std::clamp<std::int64_t>(size, 0, 1 << 30);
    for (int k = 0; k < m; ++k) {
      // Spreads the owners evenly; with 10 per medium they are 0, 10, 20 and so on. Since the
      // count was rounded up, the last product stays below n, so no person owns two. The product
      // is made in 64 bits to avoid overflow.
      int owner = static_cast<int>(
          (static_cast<std::int64_t>(k) * options_.individualsPerMedia) % n);
      // Null is tested before empty, so a medium that meets both conditions, such as k = 76, gets
      // a null blob.
      int bytes = k % 11 == 10 ? -1 : k % 7 == 6 ? 0 : static_cast<int>(size);
      media.push_back({owner, bytes});
      const Person& p = people[owner];
      // Every medium is linked to its owner; each fifth one has the kind that is written without a
      // type.
      links.push_back({k, owner, k % 5 == 4 ? 'N' : 'I', owner});
      // Picks an event by rotation: with k = 4 and three events starting at 10, the target is 11.
      // The test on the count protects the modulo.
      if (k % 2 == 0 && p.events > 0)
        links.push_back({k, owner, 'A', p.firstEvent + k % p.events});
      if (k % 3 == 0 && p.firstUnion >= 0 && couples[p.firstUnion].events > 0)
        links.push_back({k, owner, 'U', couples[p.firstUnion].firstEvent});
      // Links the first of the owner's events that has a source, if there is one, and then stops.
      if (k % 4 == 0) {
        for (int e = p.firstEvent; e < p.firstEvent + p.events; ++e)
          if (events[e].source >= 0) {
            links.push_back({k, owner, 'S', events[e].source});
            break;
          }
      }
      // The target is the family event, as for kind U; generateFolder looks up the source row that
      // belongs to it.
      if (k % 8 == 0 && p.firstUnion >= 0 && couples[p.firstUnion].events > 0)
        links.push_back({k, owner, 'F', couples[p.firstUnion].firstEvent});
    }
  }

  const GenerateOptions& options_;
  Random random_;
};

// Texts of the generator, in ISO8859_1.
struct Words {
  explicit Words(bool french) : french(french) {
    for (const char* s : kSurnames) surnames.push_back(database::toLatin1(s));
    for (const char* s : kMaleNames) men.push_back(database::toLatin1(s));
    for (const char* s : kFemaleNames) women.push_back(database::toLatin1(s));
    for (const char* s : kOccupations)
      occupations.push_back(database::toLatin1(s));
    // The null title becomes an empty string here; the event loop tests for that and leaves the
    // column unset.
    for (const char* s : kTitles)
      titles.push_back(s ? database::toLatin1(s) : std::string());
    // Postcode and insee are plain digits, the same in both encodings, so they are copied as they
    // are.
    for (const Place& p : kPlaces)
      places.push_back({database::toLatin1(p.town), p.postcode,
                        database::toLatin1(p.department),
                        database::toLatin1(p.region), p.insee, p.latitude,
                        p.longitude});
  }
  struct LatinPlace {
    std::string town, postcode, department, region, insee;
    double latitude, longitude;
  };
  // The plain variant numbers the names by index, so relatives who share a surname in the plan
  // still share it.
  std::string surname(int i) const {
    return french ? surnames[i] : "Nom" + std::to_string(i);
  }
  // The plain variant uses the person's position instead of the index, so each given name is
  // unique and tells which person a row came from.
  std::string given(bool male, int i, int person) const {
    if (!french) return "Prenom" + std::to_string(person);
    return male ? men[i] : women[i];
  }
  bool french;
  std::vector<std::string> surnames, men, women, occupations, titles;
  std::vector<LatinPlace> places;
};

// The generator's own texts are written in UTF-8; the database holds
// ISO8859_1.
std::string L(std::string_view utf8) { return database::toLatin1(utf8); }

// Spreads dates by salt, which must not be negative. The day stays within 1 to 28, so it exists in
// each month. Salt 30 with year 1850 gives 03/02/1850, and the pattern repeats after 336 salts.
std::string date(int year, int salt) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", 1 + salt % 28,
                1 + (salt / 28) % 12, year);
  return text;
}

// Filler that depends on the index and the size alone, not on the seed of the tree. The size must
// not be negative, so the caller leaves out null media first.
std::string mediaBytes(int index, int size) {
  std::string bytes(static_cast<size_t>(size), '\0');
  Random r(0x6d656469ull + index);
  // Each draw yields eight bytes, lowest first by shifting, so the result does not depend on the
  // byte order of the machine. A size of 13 takes eight bytes from the first draw and five from
  // the second.
  for (size_t i = 0; i < bytes.size(); i += 8) {
    std::uint64_t v = r.next();
    for (size_t k = 0; k < 8 && i + k < bytes.size(); ++k)
      bytes[i + k] = static_cast<char>(v >> (8 * k));
  }
  return bytes;
}

}  // namespace

// Plans the tree, reserves key blocks for the main tables, then writes table by table in that
// planned order. The optional columns follow the row number by modulo rather than by chance, so
// each mix of null and filled values recurs predictably without disturbing the random stream. It
// commits on the caller's connection, so work pending there is committed with it.
GenerateStats generateFolder(database::Connection& connection, int folderKey,
                             const GenerateOptions& options) {
  Plan plan(options);
  plan.make();
  const Words words(options.frenchNames);
  const SchemaInfo schema(connection);
  // These two tables are optional: when one is absent, its section is skipped and its counter is
  // left alone.
  const bool hasLinks = schema.hasTable("MEDIA_POINTEURS");
  const bool hasAttachments = schema.hasTable("NOM_ATTACHEMENT");
  // Shared by all the inserters and by the hand-written update of the family sources, so that the
  // rows of every section go through one pacer.
  CommitPacer pacer(connection, options.commitEvery);
  GenerateStats stats;
  stats.folder = folderKey;

  syncGenerators(connection);
  const int n = static_cast<int>(plan.people.size());
  // Blocks are reserved before the first insert, so a row's key is its base plus its position in
  // the plan. A row can thus name a row of another table that is not yet written. This relies on
  // the keys of a block being consecutive.
  const int personBase = detail::reserveKeys(connection, kKeyGenerator, n);
  const int eventBase = detail::reserveKeys(
      connection, kKeyGenerator, static_cast<int>(plan.events.size()));
  const int coupleBase = detail::reserveKeys(
      connection, kKeyGenerator, static_cast<int>(plan.couples.size()));
  const int famEventBase = detail::reserveKeys(
      connection, kKeyGenerator, static_cast<int>(plan.familyEvents.size()));
  const int sourceBase = detail::reserveKeys(
      connection, kKeyGenerator, static_cast<int>(plan.sourcedEvents.size()));
  const int mediaBase = detail::reserveKeys(
      connection, kKeyGenerator, static_cast<int>(plan.media.size()));
  // Turns a position into a key. Test for -1 first: it would yield the key just before the block.
  auto person = [&](int i) { return personBase + i; };
  const std::string folderText = std::to_string(folderKey);
  const std::string author = "testdb";

  // Individuals.
  {
    // The loops set optional columns on some rows only, so they count on a value not carrying over
    // from one execute to the next.
    Inserter ins(connection, schema, "INDIVIDU",
                 {"CLE_FICHE", "KLE_DOSSIER", "CLE_PERE", "CLE_MERE", "PREFIXE",
                  "NOM", "PRENOM", "SURNOM", "SUFFIXE", "SEXE", "SOURCE",
                  "COMMENT", "FILLIATION", "MODIF_PAR_QUI", "NCHI", "NMR",
                  "CLE_FIXE", "ANNEE_NAISSANCE", "NUM_SOSA"},
                 &pacer);
    for (int i = 0; i < n; ++i) {
      const Person& p = plan.people[i];
      ins.setInt("CLE_FICHE", person(i));
      ins.setInt("KLE_DOSSIER", folderKey);
      // An unknown parent stays null, as key 0 would look like a reference.
      if (p.father >= 0) ins.setInt("CLE_PERE", person(p.father));
      if (p.mother >= 0) ins.setInt("CLE_MERE", person(p.mother));
      if (i % 23 == 5) ins.setText("PREFIXE", "de");
      ins.setText("NOM", words.surname(p.surname));
      ins.setText("PRENOM", words.given(p.male, p.given, i));
      if (i % 17 == 3) ins.setText("SURNOM", "dit le Jeune");
      if (i % 41 == 7) ins.setText("SUFFIXE", "fils");
      ins.setInt("SEXE", p.male ? 1 : 2);
      if (i % 9 == 0)
        ins.setBlob("SOURCE", "Registres paroissiaux, vue " +
                                  std::to_string(i % 300 + 1));
      // Covers three states: rows 0, 26 and 52 get an empty blob, rows 13 and 39 a text, and rows
      // that are not multiples of 13 a null.
      if (i % 13 == 0)
        ins.setBlob("COMMENT",
                    i % 26 == 0 ? std::string()
                                : "Note sur la personne " + std::to_string(i));
      // Written only for people with at least one known parent.
      if (p.father >= 0 || p.mother >= 0)
        ins.setText("FILLIATION", i % 31 == 0 ? "naturelle" : L("légitime"));
      ins.setText("MODIF_PAR_QUI", author);
      // The totals are already final, since the plan was finished before the first row was
      // written.
      ins.setInt("NCHI", p.children);
      ins.setInt("NMR", p.unions);
      // Two thirds of the people leave this null; the others carry their own key in it.
      if (i % 3 == 0) ins.setInt("CLE_FIXE", person(i));
      ins.setInt("ANNEE_NAISSANCE", p.birthYear);
      ins.execute();
    }
    stats.individuals = ins.rows();
  }

  // Multimedia.
  {
    Inserter ins(
        connection, schema, "MULTIMEDIA",
        {"MULTI_CLEF", "MULTI_INDIVIDU", "MULTI_INFOS", "MULTI_MEDIA",
         "MULTI_DOSSIER", "MULTI_DATE_MODIF", "MULTI_MEMO", "MULTI_REDUITE",
         "MULTI_IMAGE_RTF", "MULTI_PATH", "MULTI_TAILLE"},
        &pacer);
    for (int k = 0; k < static_cast<int>(plan.media.size()); ++k) {
      const Media& m = plan.media[k];
      ins.setInt("MULTI_CLEF", mediaBase + k);
      ins.setInt("MULTI_INDIVIDU", person(m.owner));
      ins.setText("MULTI_INFOS",
                  "Photo " + std::to_string(k + 1) + " de " +
                      words.given(plan.people[m.owner].male,
                                  plan.people[m.owner].given, m.owner));
      // A medium without a blob also leaves the reduced copy and the size null. A size of 0 enters
      // the branch and writes empty blobs and a 0.
      if (m.bytes >= 0) {
        std::string bytes = mediaBytes(k, m.bytes);
        ins.setBlob("MULTI_MEDIA", bytes);
        // The reduced copy is just the first tenth of the bytes, not a scaled picture; below 10
        // bytes it is empty.
        ins.setBlob("MULTI_REDUITE",
                    std::string_view(bytes).substr(0, bytes.size() / 10));
        ins.setInt("MULTI_TAILLE", m.bytes);
        // Counts the main blob only; the reduced copy comes on top of it in the database.
        stats.mediaBytes += m.bytes;
      }
      ins.setInt("MULTI_DOSSIER", folderKey);
      ins.setTimestamp(
          "MULTI_DATE_MODIF",
          database::Timestamp::fromParts(2020 + k % 5, 1 + k % 12, 1 + k % 28,
                                         k % 24, k % 60, k % 60));
      if (k % 3 == 0)
        ins.setBlob("MULTI_MEMO",
                    L("Mémo de l'image ") + std::to_string(k + 1));
      ins.setInt("MULTI_IMAGE_RTF", k % 2);
      char path[64];
      std::snprintf(path, sizeof path, "C:\\Photos\\image%05d.jpg", k + 1);
      ins.setText("MULTI_PATH", path);
      ins.execute();
    }
    stats.multimedia = ins.rows();
  }

  // Addresses.
  {
    Inserter ins(
        connection, schema, "ADRESSES_IND",
        {"ADR_CLEF",        "ADR_TYPE",  "ADR_KLE_DOSSIER", "ADR_KLE_IND",
         "ADR_ADRESSE",     "ADR_CP",    "ADR_VILLE",       "ADR_DEPT",
         "ADR_REGION",      "ADR_PAYS",  "ADR_TEL",         "ADR_MAIL",
         "ADR_DATE_WRITEN", "ADR_INSEE", "ADR_PHOTO",       "ADR_WEB",
         "ADR_MEMO",        "ADR_SUBD",  "ADR_LATITUDE",    "ADR_LONGITUDE"},
        &pacer);
    // The owners are collected first because the number of keys to reserve must be known. They are
    // the people at 2, 7, 12 and so on.
    std::vector<int> owners;
    for (int i = 0; i < n; ++i)
      if (i % 5 == 2) owners.push_back(i);
    const int base = detail::reserveKeys(connection, kKeyGenerator,
                                         static_cast<int>(owners.size()));
    for (size_t k = 0; k < owners.size(); ++k) {
      int i = owners[k];
      const auto& place = words.places[i % words.places.size()];
      ins.setInt("ADR_CLEF", base + static_cast<int>(k));
      ins.setInt("ADR_TYPE", static_cast<int>(k % 3));
      ins.setInt("ADR_KLE_DOSSIER", folderKey);
      ins.setInt("ADR_KLE_IND", person(i));
      // The escapes are already ISO8859_1 bytes, so this text must not go through L, which expects
      // UTF-8.
      ins.setBlob("ADR_ADRESSE",
                  std::to_string(1 + i % 120) + " rue de l'" +
                      (i % 2 ? std::string("\xc9glise") : "H\xf4pital"));
      ins.setText("ADR_CP", place.postcode);
      ins.setText("ADR_VILLE", place.town);
      ins.setText("ADR_DEPT", place.department);
      ins.setText("ADR_REGION", place.region);
      ins.setText("ADR_PAYS", "France");
      // Borrows the day part of date for the last two digits, so they run from 01 to 28.
      if (k % 2 == 0)
        ins.setBlob("ADR_TEL", "01 23 45 67 " + date(0, i).substr(0, 2));
      if (k % 4 == 0)
        ins.setText("ADR_MAIL", "personne" + std::to_string(i) + "@exemple.fr");
      ins.setText("ADR_DATE_WRITEN", date(plan.people[i].birthYear + 25, i));
      ins.setText("ADR_INSEE", place.insee);
      if (k % 5 == 0) ins.setText("ADR_PHOTO", "maison.jpg");
      if (k % 6 == 0) ins.setText("ADR_WEB", "https://exemple.fr/");
      if (k % 7 == 0) ins.setBlob("ADR_MEMO", "Ancienne adresse");
      if (k % 3 == 0)
        ins.setText("ADR_SUBD", "Quartier " + std::to_string(k % 9));
      // Latitude and longitude are set together or not at all, so no address has half a position.
      if (k % 2 == 1) {
        ins.setDouble("ADR_LATITUDE", place.latitude);
        ins.setDouble("ADR_LONGITUDE", place.longitude);
      }
      ins.execute();
    }
    stats.addresses = ins.rows();
  }

  // Individual events.
  {
    Inserter ins(
        connection, schema, "EVENEMENTS_IND",
        {"EV_IND_CLEF",        "EV_IND_KLE_FICHE",   "EV_IND_KLE_DOSSIER",
         "EV_IND_TYPE",        "EV_IND_DATE_WRITEN", "EV_IND_ADRESSE",
         "EV_IND_CP",          "EV_IND_VILLE",       "EV_IND_DEPT",
         "EV_IND_PAYS",        "EV_IND_CAUSE",       "EV_IND_SOURCE",
         "EV_IND_COMMENT",     "EV_IND_TYPEANNEE",   "EV_IND_DESCRIPTION",
         "EV_IND_REGION",      "EV_IND_SUBD",        "EV_IND_ACTE",
         "EV_IND_INSEE",       "EV_IND_ORDRE",       "EV_IND_HEURE",
         "EV_IND_TITRE_EVENT", "EV_IND_LATITUDE",    "EV_IND_LONGITUDE",
         "EV_IND_DATE_YEAR"},
        &pacer);
    for (int e = 0; e < static_cast<int>(plan.events.size()); ++e) {
      const IndEvent& ev = plan.events[e];
      // Mixing the person into the index keeps neighbouring rows of different people from simply
      // following the list of places.
      const auto& place = words.places[(ev.person + e) % words.places.size()];
      ins.setInt("EV_IND_CLEF", eventBase + e);
      ins.setInt("EV_IND_KLE_FICHE", person(ev.person));
      ins.setInt("EV_IND_KLE_DOSSIER", folderKey);
      // The negative codes have to be handled before the array is indexed.
      const char* code = ev.code == -1   ? "BIRT"
                         : ev.code == -2 ? "DEAT"
                                         : kOtherEvents[ev.code];
      ins.setText("EV_IND_TYPE", code);
      ins.setText("EV_IND_DATE_WRITEN", date(ev.year, e));
      if (e % 11 == 0) ins.setText("EV_IND_ADRESSE", "La Grange-aux-Bois");
      ins.setText("EV_IND_CP", place.postcode);
      ins.setText("EV_IND_VILLE", place.town);
      ins.setText("EV_IND_DEPT", place.department);
      ins.setText("EV_IND_PAYS", "France");
      // A cause is given to deaths alone, and only when the row number is a multiple of 4.
      if (ev.code == -2 && e % 4 == 0) ins.setText("EV_IND_CAUSE", L("fièvre"));
      if (e % 10 == 0)
        ins.setBlob("EV_IND_SOURCE", "AD, registre " + std::to_string(e % 97));
      if (e % 15 == 0) ins.setBlob("EV_IND_COMMENT", L("Témoins présents"));
      ins.setInt("EV_IND_TYPEANNEE", e % 4);
      // The code is wrapped in a string because comparing two char pointers would compare
      // addresses, not text.
      if (ev.code >= 0 && std::string(code) == "OCCU")
        ins.setText("EV_IND_DESCRIPTION",
                    words.occupations[e % words.occupations.size()]);
      else if (ev.code >= 0 &&
               (std::string(code) == "TITR" || std::string(code) == "TITL"))
        ins.setText("EV_IND_DESCRIPTION", "Seigneur de " + place.town);
      ins.setText("EV_IND_REGION", place.region);
      if (e % 6 == 0) ins.setText("EV_IND_SUBD", "Paroisse Saint-Martin");
      ins.setInt("EV_IND_ACTE", e % 3);
      ins.setText("EV_IND_INSEE", place.insee);
      // Position within the person's own events, from 1: event 12 of a person whose run starts at
      // 10 gets 3, and a birth gets 1.
      ins.setInt("EV_IND_ORDRE", e - plan.people[ev.person].firstEvent + 1);
      // Only the hour and minute vary; the date part is a fixed carrier.
      if (e % 5 == 0)
        ins.setTimestamp("EV_IND_HEURE", database::Timestamp::fromParts(
                                             1900, 1, 1, e % 24, e % 60));
      const std::string& title = words.titles[e % words.titles.size()];
      // One title in the list stands for none, so every fourth event has a null title.
      if (!title.empty()) ins.setText("EV_IND_TITRE_EVENT", title);
      if (e % 2 == 0) {
        ins.setDouble("EV_IND_LATITUDE", place.latitude);
        ins.setDouble("EV_IND_LONGITUDE", place.longitude);
      }
      ins.setInt("EV_IND_DATE_YEAR", ev.year);
      ins.execute();
    }
    stats.individualEvents = ins.rows();
  }

  // Couples.
  {
    Inserter ins(connection, schema, "T_UNION",
                 {"UNION_CLEF", "UNION_MARI", "UNION_FEMME", "KLE_DOSSIER",
                  "UNION_TYPE", "SOURCE", "COMMENT"},
                 &pacer);
    for (int c = 0; c < static_cast<int>(plan.couples.size()); ++c) {
      const Couple& couple = plan.couples[c];
      ins.setInt("UNION_CLEF", coupleBase + c);
      // An unknown spouse leaves the column null, which gives the import unions with one partner.
      if (couple.husband >= 0) ins.setInt("UNION_MARI", person(couple.husband));
      if (couple.wife >= 0) ins.setInt("UNION_FEMME", person(couple.wife));
      ins.setInt("KLE_DOSSIER", folderKey);
      // Every tenth union has no type; the others rotate through 0, 1 and 2.
      if (c % 10 != 9) ins.setInt("UNION_TYPE", c % 3);
      if (c % 7 == 0) ins.setBlob("SOURCE", "Contrat de mariage");
      if (c % 9 == 0) ins.setBlob("COMMENT", "Union " + std::to_string(c + 1));
      ins.execute();
    }
    stats.unions = ins.rows();
  }

  // Family events; the schema's trigger adds their family source rows.
  {
    Inserter ins(
        connection, schema, "EVENEMENTS_FAM",
        {"EV_FAM_CLEF",        "EV_FAM_KLE_FAMILLE", "EV_FAM_KLE_DOSSIER",
         "EV_FAM_TYPE",        "EV_FAM_DATE_WRITEN", "EV_FAM_ADRESSE",
         "EV_FAM_CP",          "EV_FAM_VILLE",       "EV_FAM_DEPT",
         "EV_FAM_PAYS",        "EV_FAM_SOURCE",      "EV_FAM_COMMENT",
         "EV_FAM_REGION",      "EV_FAM_SUBD",        "EV_FAM_ACTE",
         "EV_FAM_INSEE",       "EV_FAM_ORDRE",       "EV_FAM_HEURE",
         "EV_FAM_TITRE_EVENT", "EV_FAM_LATITUDE",    "EV_FAM_LONGITUDE",
         "EV_FAM_DESCRIPTION", "EV_FAM_CAUSE",       "EV_FAM_DATE_YEAR"},
        &pacer);
    for (int e = 0; e < static_cast<int>(plan.familyEvents.size()); ++e) {
      const FamEvent& ev = plan.familyEvents[e];
      const auto& place = words.places[(ev.couple + e) % words.places.size()];
      ins.setInt("EV_FAM_CLEF", famEventBase + e);
      // The couple's row already exists at this point, because the unions are written first.
      ins.setInt("EV_FAM_KLE_FAMILLE", coupleBase + ev.couple);
      ins.setInt("EV_FAM_KLE_DOSSIER", folderKey);
      ins.setText("EV_FAM_TYPE", kFamilyEvents[ev.code]);
      ins.setText("EV_FAM_DATE_WRITEN", date(ev.year, e));
      if (e % 9 == 0) ins.setText("EV_FAM_ADRESSE", "Mairie");
      ins.setText("EV_FAM_CP", place.postcode);
      ins.setText("EV_FAM_VILLE", place.town);
      ins.setText("EV_FAM_DEPT", place.department);
      ins.setText("EV_FAM_PAYS", "France");
      if (e % 8 == 0) ins.setBlob("EV_FAM_SOURCE", "Registre des mariages");
      if (e % 12 == 0) ins.setBlob("EV_FAM_COMMENT", L("Bans publiés"));
      ins.setText("EV_FAM_REGION", place.region);
      if (e % 6 == 0) ins.setText("EV_FAM_SUBD", "Paroisse Notre-Dame");
      ins.setInt("EV_FAM_ACTE", e % 2);
      ins.setText("EV_FAM_INSEE", place.insee);
      // Numbered from 1 within the couple, in the same way as the individual events.
      ins.setInt("EV_FAM_ORDRE", e - plan.couples[ev.couple].firstEvent + 1);
      // As e is a multiple of 4 here, the hour is either 10 or 14.
      if (e % 4 == 0)
        ins.setTimestamp("EV_FAM_HEURE", database::Timestamp::fromParts(
                                             1900, 1, 1, 10 + e % 8, e % 60));
      // Family titles are never cut: some are long.
      if (e % 3 == 1)
        ins.setText("EV_FAM_TITRE_EVENT", words.titles[3] + " de " +
                                              place.town + " en " +
                                              std::to_string(ev.year));
      if (e % 2 == 0) {
        ins.setDouble("EV_FAM_LATITUDE", place.latitude);
        ins.setDouble("EV_FAM_LONGITUDE", place.longitude);
      }
      if (e % 5 == 0) ins.setText("EV_FAM_DESCRIPTION", "Mariage civil");
      if (ev.code == 2) ins.setText("EV_FAM_CAUSE", "Consentement mutuel");
      ins.setInt("EV_FAM_DATE_YEAR", ev.year);
      ins.execute();
    }
    stats.familyEvents = ins.rows();
  }

  // Family sources: the trigger's rows, filled in.
  std::vector<int> familySourceIds(plan.familyEvents.size(), 0);
  // The trigger chose the IDs of these rows, so they are read back and stored by the position of
  // the family event. An entry that stays 0 means no row was found; the update and the media links
  // both test for it.
  if (!plan.familyEvents.empty()) {
    database::Query read(connection);
    // The bounds are the first and last key of the reserved block. They also keep the subtraction
    // below within the vector.
    read.setText(
        "select ID, DATA_ID from SOURCES_RECORD where TYPE_TABLE='F' and "
        "KLE_DOSSIER=" +
        folderText + " and DATA_ID between " + std::to_string(famEventBase) +
        " and " +
        std::to_string(famEventBase +
                       static_cast<int>(plan.familyEvents.size()) - 1));
    read.setKeepRows(false);
    for (read.open(); !read.eof(); read.next())
      familySourceIds[read.field(1).asInteger() - famEventBase] =
          read.field(0).asInteger();
    read.close();
    database::Query update(connection);
    update.setText(
        "update SOURCES_RECORD set SOURCE_PAGE=:SOURCE_PAGE, EVEN=:EVEN, "
        "DATA_EVEN=:DATA_EVEN, DATA_EVEN_PLAC=:DATA_EVEN_PLAC, QUAY=:QUAY, "
        "TITL=:TITL, TEXTE=:TEXTE, RIN=:RIN where ID=:ID");
    update.prepare();
    for (int e = 0; e < static_cast<int>(plan.familyEvents.size()); ++e) {
      // Only the even rows are filled in; the odd ones stay as the trigger wrote them, so both
      // forms occur in the folder.
      if (e % 2 != 0 || familySourceIds[e] == 0) continue;
      const FamEvent& ev = plan.familyEvents[e];
      update.param("SOURCE_PAGE").setText("folio " + std::to_string(e % 200));
      update.param("EVEN").setText(kFamilyEvents[ev.code]);
      update.param("DATA_EVEN").setText(date(ev.year, e));
      update.param("DATA_EVEN_PLAC")
          .setText(words.places[e % words.places.size()].town);
      update.param("QUAY").setInteger(e % 4);
      update.param("TITL").setBlob("Registre des mariages");
      // The prepared statement is reused, so the null is set explicitly; otherwise the text of an
      // earlier row could be written again.
      if (e % 4 == 0)
        update.param("TEXTE").setBlob("Transcription de l'acte");
      else
        update.param("TEXTE").setNull();
      update.param("RIN").setText(std::to_string(e));
      update.param("ID").setInteger(familySourceIds[e]);
      update.execute();
      // No Inserter is involved here, so the pacer has to be told about the row by hand.
      pacer.row();
    }
    update.close();
    // Counts one source for each family event, including those that were not updated.
    stats.familySources = static_cast<std::int64_t>(plan.familyEvents.size());
  }

  // Individual sources.
  {
    Inserter ins(connection, schema, "SOURCES_RECORD",
                 {"ID",
                  "SOURCE_PAGE",
                  "EVEN",
                  "EVEN_ROLE",
                  "DATA_ID",
                  "DATA_EVEN",
                  "DATA_EVEN_PERIOD",
                  "DATA_EVEN_PLAC",
                  "DATA_AGNC",
                  "QUAY",
                  "AUTH",
                  "TITL",
                  "ABR",
                  "PUBL",
                  "TEXTE",
                  "USER_REF",
                  "RIN",
                  "CHANGE_DATE",
                  "CHANGE_NOTE",
                  "KLE_DOSSIER",
                  "TYPE_TABLE",
                  "SR_ORDRE"},
                 &pacer);
    for (int s = 0; s < static_cast<int>(plan.sourcedEvents.size()); ++s) {
      // s numbers the sources and e the events: the ID comes from s, while the link to the event
      // and the date come from e.
      int e = plan.sourcedEvents[s];
      const IndEvent& ev = plan.events[e];
      ins.setInt("ID", sourceBase + s);
      ins.setText("SOURCE_PAGE", "page " + std::to_string(1 + s % 400));
      ins.setText("EVEN", ev.code == -1   ? "BIRT"
                          : ev.code == -2 ? "DEAT"
                                          : kOtherEvents[ev.code]);
      if (s % 3 == 0) ins.setText("EVEN_ROLE", "principal");
      ins.setInt("DATA_ID", eventBase + e);
      // Same arguments as for the event's own date, so the two texts agree.
      ins.setText("DATA_EVEN", date(ev.year, e));
      if (s % 5 == 0) ins.setText("DATA_EVEN_PERIOD", "FROM 1800 TO 1900");
      ins.setText("DATA_EVEN_PLAC", words.places[e % words.places.size()].town);
      if (s % 4 == 0) ins.setText("DATA_AGNC", L("Archives départementales"));
      // QUAY holds an individual key now and then, a plain number otherwise.
      if (s % 3 == 1)
        ins.setInt("QUAY", person(ev.person));
      else if (s % 3 == 2)
        ins.setInt("QUAY", s % 4);
      if (s % 2 == 0) ins.setBlob("AUTH", L("Curé de la paroisse"));
      ins.setBlob("TITL", "Registre paroissial");
      if (s % 6 == 0) ins.setText("ABR", "RP");
      if (s % 7 == 0) ins.setBlob("PUBL", "Archives en ligne");
      if (s % 3 == 0)
        ins.setBlob("TEXTE",
                    "Le " + date(ev.year, e) + L(", a été baptisé..."));
      if (s % 11 == 0) ins.setBlob("USER_REF", "REF-" + std::to_string(s));
      ins.setText("RIN", std::to_string(s + 1));
      ins.setTimestamp("CHANGE_DATE", database::Timestamp::fromParts(
                                          2021, 1 + s % 12, 1 + s % 28));
      if (s % 8 == 0) ins.setBlob("CHANGE_NOTE", "Relu");
      ins.setInt("KLE_DOSSIER", folderKey);
      // Family and individual sources share this table; the letter tells them apart, and DATA_ID
      // refers to a different event table for each.
      ins.setText("TYPE_TABLE", "I");
      ins.execute();
    }
    stats.individualSources = ins.rows();
  }

  // Associations, on individual and on family events.
  {
    Inserter ins(connection, schema, "T_ASSOCIATIONS",
                 {"ASSOC_CLEF", "ASSOC_KLE_IND", "ASSOC_KLE_ASSOCIE",
                  "ASSOC_KLE_DOSSIER", "ASSOC_NOTES", "ASSOC_SOURCES",
                  "ASSOC_TYPE", "ASSOC_EVENEMENT", "ASSOC_TABLE"},
                 &pacer);
    // Reserved only here, since no other table refers to these keys.
    const int base = detail::reserveKeys(
        connection, kKeyGenerator, static_cast<int>(plan.associations.size()));
    for (int a = 0; a < static_cast<int>(plan.associations.size()); ++a) {
      const Association& as = plan.associations[a];
      ins.setInt("ASSOC_CLEF", base + a);
      if (as.family) {
        // A family event has no single person, so the event's key goes into the person column as
        // well.
        ins.setInt("ASSOC_KLE_IND", famEventBase + as.event);
        ins.setInt("ASSOC_EVENEMENT", famEventBase + as.event);
        ins.setText("ASSOC_TABLE", "U");
      } else {
        ins.setInt("ASSOC_KLE_IND", person(as.person));
        ins.setInt("ASSOC_EVENEMENT", eventBase + as.event);
        ins.setText("ASSOC_TABLE", "I");
      }
      ins.setInt("ASSOC_KLE_ASSOCIE", person(as.associate));
      ins.setInt("ASSOC_KLE_DOSSIER", folderKey);
      if (a % 3 == 0) ins.setBlob("ASSOC_NOTES", L("Témoin"));
      if (a % 4 == 0) ins.setBlob("ASSOC_SOURCES", "Acte");
      if (a % 5 != 4) ins.setInt("ASSOC_TYPE", a % 3);
      ins.execute();
    }
    stats.associations = ins.rows();
  }

  // Media links, the four kinds.
  if (hasLinks) {
    Inserter ins(
        connection, schema, "MEDIA_POINTEURS",
        {"MP_CLEF", "MP_MEDIA", "MP_CLE_INDIVIDU", "MP_POINTE_SUR", "MP_TABLE",
         "MP_IDENTITE", "MP_KLE_DOSSIER", "MP_TYPE_IMAGE", "MP_POSITION"},
        &pacer);
    const int base = detail::reserveKeys(connection, kKeyGenerator,
                                         static_cast<int>(plan.links.size()));
    // Counts the rows really written. The key uses it, so the keys stay consecutive when a link is
    // skipped, while l keeps counting the planned links.
    int written = 0;
    for (int l = 0; l < static_cast<int>(plan.links.size()); ++l) {
      const Link& link = plan.links[l];
      // Stays 0 when there is nothing to point at, which makes the loop skip the link below.
      int target = 0;
      const char* table = "I";
      const char* type = "I";
      switch (link.kind) {
        case 'I':
        case 'N':
          target = person(link.target);
          // A null pointer here means the type column is left unset further down.
          type = link.kind == 'N' ? nullptr : "I";
          break;
        case 'A':
          target = eventBase + link.target;
          type = "A";
          break;
        case 'U':
          target = famEventBase + link.target;
          table = "F";
          type = "A";
          break;
        case 'S':
          // The target is a position among the sourced events, which is also how the source keys
          // were given out.
          target = sourceBase + link.target;
          table = "I";  // any table letter: a source link is told by its type
          type = "F";
          break;
        case 'F':
          // A lookup rather than a base plus a position, because the trigger assigned these keys;
          // it may yield 0.
          target = familySourceIds[link.target];
          table = "F";
          type = "F";
          break;
      }
      if (target == 0) continue;
      ins.setInt("MP_CLEF", base + written++);
      ins.setInt("MP_MEDIA", mediaBase + link.media);
      ins.setInt("MP_CLE_INDIVIDU", person(link.person));
      ins.setInt("MP_POINTE_SUR", target);
      ins.setText("MP_TABLE", table);
      if (l % 3 != 2) ins.setInt("MP_IDENTITE", l % 3);
      ins.setInt("MP_KLE_DOSSIER", folderKey);
      if (type) ins.setText("MP_TYPE_IMAGE", type);
      // Takes the number of the planned link over the whole folder, so positions do not restart
      // for each medium and show a gap where a link was skipped.
      ins.setInt("MP_POSITION", l);
      ins.execute();
    }
    stats.mediaLinks = ins.rows();
  }

  // Name attachments.
  if (hasAttachments) {
    Inserter ins(connection, schema, "NOM_ATTACHEMENT",
                 {"ID_INDI", "NOM", "NOM_INDI", "KLE_DOSSIER"}, &pacer);
    for (int i = 0; i < n; ++i) {
      // Selects the people at 4, 24, 44, 64 and so on.
      if (i % 20 != 4) continue;
      const Person& p = plan.people[i];
      ins.setInt("ID_INDI", person(i));
      // Rows 4, 64 and 124 leave the name null. The others get the next surname in the list, with
      // the last index, 35, wrapping to 0.
      if (i % 60 != 4)
        ins.setText("NOM", words.surname((p.surname + 1) % count(kSurnames)));
      ins.setText("NOM_INDI", words.surname(p.surname));
      ins.setInt("KLE_DOSSIER", folderKey);
      ins.execute();
    }
    stats.nameAttachments = ins.rows();
  }

  syncGenerators(connection);
  // Makes permanent whatever was written since the pacer's last commit.
  connection.commit();
  return stats;
}

}  // namespace testdb
