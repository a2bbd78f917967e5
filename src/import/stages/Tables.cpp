/*
 * Turns one list of table descriptions into two forms of the same conditions: SQL text for the
 * origin database, and a test on a row already read. describeTables builds trees of rules with the
 * small builder functions, and tables() keeps the result for the whole run. originSql and holds
 * walk a tree recursively and have to agree on each operator, nulls included. Other helpers walk
 * the same trees to learn which text columns are read as codes, which integer columns are read and
 * which kinds of keys are consulted. A description passed to codedColumns must be the object
 * tables() owns, since it is recognised by address.
 */
#include "import/stages/Tables.h"

#include <algorithm>
#include <stdexcept>

namespace importing {

MappingKind kindOf(FolderSet set) {
  switch (set) {
    case FolderSet::Individuals:
      return MappingKind::Individual;
    case FolderSet::IndividualEvents:
      return MappingKind::IndividualEvent;
    case FolderSet::Media:
      return MappingKind::Multimedia;
  }
  // Reached only by a value outside the three enumerators.
  return MappingKind::Individual;
}

Rule always() { return {}; }
// The braces fill Rule by position: op, column, literal, other, set, parts. The three texts share
// a type, so changing their order in the struct would still compile and put names in the wrong
// field.
Rule all(std::vector<Rule> parts) {
  return {Rule::Op::All, {}, {}, {}, {}, std::move(parts)};
}
Rule any(std::vector<Rule> parts) {
  return {Rule::Op::Any, {}, {}, {}, {}, std::move(parts)};
}
Rule none(std::vector<Rule> parts) {
  return {Rule::Op::None, {}, {}, {}, {}, std::move(parts)};
}
Rule inFolder() { return {Rule::Op::InFolder}; }
// The rule keeps a view of the column name, not a copy, so the text must outlive the rule. The
// string literals used in the descriptions last as long as the program.
Rule isNull(std::string_view column) { return {Rule::Op::IsNull, column}; }
Rule notNull(std::string_view column) { return {Rule::Op::NotNull, column}; }
Rule is(std::string_view column, std::string_view literal) {
  return {Rule::Op::Is, column, literal};
}
Rule in(std::string_view column, FolderSet set) {
  return {Rule::Op::In, column, {}, {}, set};
}
// The name column goes to `other`, in fourth place; the third stays empty because no literal is
// compared.
Rule namedAsIndividual(std::string_view individual, std::string_view name) {
  return {Rule::Op::NamedAsIndividual, individual, {}, name};
}

namespace {

constexpr FolderSet kIndividuals = FolderSet::Individuals;
constexpr FolderSet kEvents = FolderSet::IndividualEvents;
constexpr FolderSet kMedia = FolderSet::Media;

// Order matters at two levels. The entries follow the stages, and within an entry `copies` and
// `same` are matched by index: `same` holds either one entry for all the copies or one per copy.
// SOURCES_RECORD has two of each, so its family sources (copy 0) are matched by FamilySource and
// its individual event sources (copy 1) by Columns. A copy added there needs its own `same` entry
// at the same index.
std::vector<TableDescription> describeTables() {
  using K = RowKind;
  std::vector<TableDescription> list;

  // The single copy reads exactly the rows of the folder, so there is no remainder to explain and
  // no leftOut. Both parent columns refer back to this same table.
  list.push_back({.table = "INDIVIDU",
                  .keyColumn = "CLE_FICHE",
                  .folderColumn = "KLE_DOSSIER",
                  .references = {{"INDIVIDU", "CLE_PERE", K::Individual, {}},
                                 {"INDIVIDU", "CLE_MERE", K::Individual, {}}},
                  .copies = {inFolder()},
                  .same = {{.rule = Sameness::Rule::People,
                            .fillable = {"CLE_PERE", "CLE_MERE", "SEXE"},
                            .compared = {"CLE_PERE", "CLE_MERE", "SEXE", "NOM",
                                         "PRENOM"}}}});

  // Selected by the folder column alone, hence no leftOut here either. The reference to an
  // individual takes no part in choosing the rows.
  list.push_back(
      {.table = "MULTIMEDIA",
       .keyColumn = "MULTI_CLEF",
       .folderColumn = "MULTI_DOSSIER",
       // The genealogy application may name a picture's individual.
       .references =
           {{"MULTIMEDIA", "MULTI_INDIVIDU", K::Individual, {}, false}},
       .copies = {inFolder()},
       .same = {{.rule = Sameness::Rule::Content,
                 .columns = {"MULTI_MEDIA", "MULTI_PATH"}}}});

  // Chosen by their individual, not by their own folder column.
  list.push_back(
      {.table = "ADRESSES_IND",
       .keyColumn = "ADR_CLEF",
       .folderColumn = "ADR_KLE_DOSSIER",
       .references = {{"ADRESSES_IND", "ADR_KLE_IND", K::Individual, {}}},
       .copies = {in("ADR_KLE_IND", kIndividuals)},
       .leftOut = {{kIndividualOutside,
                    all({inFolder(),
                         none({in("ADR_KLE_IND", kIndividuals)})})}},
       .same = {{.rule = Sameness::Rule::Columns,
                 .columns = {"ADR_ADRESSE", "ADR_CP", "ADR_VILLE", "ADR_DEPT",
                             "ADR_REGION", "ADR_PAYS"}}}});

  // The individual decides, not EV_IND_KLE_DOSSIER: an event filed under another folder is copied
  // when its individual belongs to this one. The left-out rule covers the reverse, an event filed
  // under the folder whose individual is elsewhere or null. Both test the same column in opposite
  // ways, so no row meets both, and a change to one calls for the same change to the other.
  list.push_back(
      {.table = "EVENEMENTS_IND",
       .keyColumn = "EV_IND_CLEF",
       .folderColumn = "EV_IND_KLE_DOSSIER",
       .references =
           {{"EVENEMENTS_IND", "EV_IND_KLE_FICHE", K::Individual, {}}},
       .copies = {in("EV_IND_KLE_FICHE", kIndividuals)},
       .leftOut = {{kIndividualOutside,
                    all({inFolder(),
                         none({in("EV_IND_KLE_FICHE", kIndividuals)})})}},
       .same = {
           {.rule = Sameness::Rule::Event,
            .columns = {"EV_IND_TYPE", "EV_IND_DATE_WRITEN", "EV_IND_VILLE"},
            .single = {"BIRT", "CHR", "BAPM", "DEAT", "BURI", "CREM"},
            .fillable = {"EV_IND_DATE_WRITEN", "EV_IND_VILLE", "EV_IND_CP",
                         "EV_IND_DEPT", "EV_IND_PAYS"},
            .compared = {"EV_IND_DATE_WRITEN", "EV_IND_VILLE"}}}});

  // A union is copied when it has a spouse and every spouse it has is of
  // the folder.
  const auto spouse = [](std::string_view column) {
    // The null test lets a union with one known spouse through: `in` alone does not hold for a
    // null column and would reject it.
    return any({isNull(column), in(column, kIndividuals)});
  };
  // notNull is needed because none() holds for a null column; without it an absent spouse would be
  // reported as one from another folder.
  const auto outside = [](std::string_view column) {
    return all({notNull(column), none({in(column, kIndividuals)})});
  };
  // The first any() of the copy rule keeps out unions with both spouses null, which the two
  // spouse() tests would accept. With a husband of the folder and no wife, the union is copied.
  // With a husband of the folder and a wife from elsewhere, spouse("UNION_FEMME") fails and the
  // union goes under kSpouseOutside, even if its own folder column names another folder. A union
  // with no tie to the folder is neither copied nor reported.
  list.push_back(
      {.table = "T_UNION",
       .keyColumn = "UNION_CLEF",
       .folderColumn = "KLE_DOSSIER",
       .references = {{"T_UNION", "UNION_MARI", K::Individual, {}},
                      {"T_UNION", "UNION_FEMME", K::Individual, {}}},
       .copies = {all({any({notNull("UNION_MARI"), notNull("UNION_FEMME")}),
                       spouse("UNION_MARI"), spouse("UNION_FEMME")})},
       .leftOut =
           {{kSpouseOutside,
             all({any({inFolder(), in("UNION_MARI", kIndividuals),
                       in("UNION_FEMME", kIndividuals)}),
                  any({outside("UNION_MARI"), outside("UNION_FEMME")})})},
            {kNoSpouse,
             all({inFolder(), isNull("UNION_MARI"), isNull("UNION_FEMME")}),
             true}},
       .same = {{.rule = Sameness::Rule::Owners}}});

  // Those of the unions the run copies: the copy's own filter says which.
  list.push_back(
      {.table = "EVENEMENTS_FAM",
       .keyColumn = "EV_FAM_CLEF",
       .folderColumn = "EV_FAM_KLE_DOSSIER",
       .references = {{"EVENEMENTS_FAM", "EV_FAM_KLE_FAMILLE", K::Union, {}}},
       .copies = {inFolder()},
       .same = {
           {.rule = Sameness::Rule::Event,
            .columns = {"EV_FAM_TYPE", "EV_FAM_DATE_WRITEN", "EV_FAM_VILLE"},
            .fillable = {"EV_FAM_DATE_WRITEN", "EV_FAM_VILLE", "EV_FAM_CP",
                         "EV_FAM_DEPT", "EV_FAM_PAYS"},
            .compared = {"EV_FAM_DATE_WRITEN", "EV_FAM_VILLE"}}}});

  // On individual events ("I"), then on family events ("U"), whose family
  // event the copy's filter wants copied. A family association names its
  // family event twice.
  const Rule individualOnes = all({in("ASSOC_KLE_IND", kIndividuals),
                                   in("ASSOC_KLE_ASSOCIE", kIndividuals),
                                   in("ASSOC_EVENEMENT", kEvents)});
  // ASSOC_TABLE decides what ASSOC_KLE_IND and ASSOC_EVENEMENT refer to, which is why each appears
  // twice among the references with a different `when`. The left-out rules split the folder's
  // remaining rows by that letter: "I" rows that fail individualOnes, "U" rows whose associate is
  // outside, and rows with another letter or a null one. None of them overlap, so a row is
  // reported under one reason.
  list.push_back(
      {.table = "T_ASSOCIATIONS",
       .keyColumn = "ASSOC_CLEF",
       .folderColumn = "ASSOC_KLE_DOSSIER",
       .references =
           {{"T_ASSOCIATIONS", "ASSOC_KLE_ASSOCIE", K::Individual, {}},
            {"T_ASSOCIATIONS", "ASSOC_KLE_IND", K::Individual,
             "r.ASSOC_TABLE='I'"},
            {"T_ASSOCIATIONS", "ASSOC_KLE_IND", K::FamilyEvent,
             "r.ASSOC_TABLE='U'"},
            {"T_ASSOCIATIONS", "ASSOC_EVENEMENT", K::IndividualEvent,
             "r.ASSOC_TABLE='I'"},
            {"T_ASSOCIATIONS", "ASSOC_EVENEMENT", K::FamilyEvent,
             "r.ASSOC_TABLE='U'"}},
       .copies = {all({is("ASSOC_TABLE", "I"), individualOnes}),
                  all({is("ASSOC_TABLE", "U"),
                       in("ASSOC_KLE_ASSOCIE", kIndividuals)})},
       .leftOut = {{kIndividualOrEventOutside,
                    all({inFolder(), is("ASSOC_TABLE", "I"),
                         none({individualOnes})})},
                   {kAssociateOutside,
                    all({inFolder(), is("ASSOC_TABLE", "U"),
                         none({in("ASSOC_KLE_ASSOCIE", kIndividuals)})})},
                   {kUnknownAssociation,
                    all({inFolder(), none({any({is("ASSOC_TABLE", "I"),
                                                is("ASSOC_TABLE", "U")})})})}},
       .same = {{.rule = Sameness::Rule::Columns,
                 .columns = {"ASSOC_TYPE", "ASSOC_TABLE"}}}});

  // The family sources of the folder, which the copy's filter wants of a
  // copied family event; the sources of the events of its individuals.
  list.push_back(
      {.table = "SOURCES_RECORD",
       .keyColumn = "ID",
       .folderColumn = "KLE_DOSSIER",
       .references = {{"SOURCES_RECORD", "DATA_ID", K::IndividualEvent,
                       "r.TYPE_TABLE='I'"},
                      {"SOURCES_RECORD", "DATA_ID", K::FamilyEvent,
                       "r.TYPE_TABLE='F'"}},
       .copies = {all({is("TYPE_TABLE", "F"), inFolder()}),
                  all({is("TYPE_TABLE", "I"), in("DATA_ID", kEvents)})},
       .leftOut = {{kEventOutside, all({inFolder(), is("TYPE_TABLE", "I"),
                                        none({in("DATA_ID", kEvents)})})},
                   {kUnknownSource,
                    all({inFolder(), none({any({is("TYPE_TABLE", "I"),
                                                is("TYPE_TABLE", "F")})})})}},
       .same = {{.rule = Sameness::Rule::FamilySource},
                {.rule = Sameness::Rule::Columns,
                 .columns = {"TYPE_TABLE", "SOURCE_PAGE", "EVEN", "EVEN_ROLE",
                             "DATA_EVEN", "DATA_EVEN_PERIOD", "DATA_EVEN_PLAC",
                             "DATA_AGNC", "QUAY", "AUTH", "TITL", "ABR", "PUBL",
                             "TEXTE", "USER_REF", "RIN"}}}});

  // The links of the folder's individuals to its media: on the individual,
  // on an individual event of the folder, on a family event, on a source.
  const Rule ofTheFolder =
      all({in("MP_CLE_INDIVIDU", kIndividuals), in("MP_MEDIA", kMedia)});
  // A null type counts as a link on the individual, as in the matching reference below, so such
  // rows are copied with the "I" ones.
  const Rule onIndividual =
      any({is("MP_TYPE_IMAGE", "I"), isNull("MP_TYPE_IMAGE")});
  // "A" alone does not settle the kind of event; MP_TABLE separates individual events from family
  // events.
  const Rule onIndividualEvent =
      all({is("MP_TYPE_IMAGE", "A"), is("MP_TABLE", "I")});
  const Rule onFamilyEvent =
      all({is("MP_TYPE_IMAGE", "A"), is("MP_TABLE", "F")});
  // "F" here means a source, while "F" in MP_TABLE means a family event. The two columns are coded
  // separately, so the letters do not mix.
  const Rule onSource = is("MP_TYPE_IMAGE", "F");
  // The four kinds exclude one another, so no link is read by two copies. The left-out rule
  // negates the four copies together, with ofTheFolder factored out: a kind added to `copies` must
  // be added there too, or its rows would be both copied and reported. A link of type "A" with a
  // null MP_TABLE fits no kind and is left out. Only links on individual events test
  // MP_POINTE_SUR.
  list.push_back(
      {.table = "MEDIA_POINTEURS",
       .keyColumn = "MP_CLEF",
       .folderColumn = "MP_KLE_DOSSIER",
       .references = {{"MEDIA_POINTEURS", "MP_MEDIA", K::Multimedia, {}},
                      {"MEDIA_POINTEURS", "MP_CLE_INDIVIDU", K::Individual, {}},
                      {"MEDIA_POINTEURS", "MP_POINTE_SUR", K::Individual,
                       "(r.MP_TYPE_IMAGE='I' or r.MP_TYPE_IMAGE is null)"},
                      {"MEDIA_POINTEURS", "MP_POINTE_SUR", K::IndividualEvent,
                       "r.MP_TYPE_IMAGE='A' and r.MP_TABLE='I'"},
                      {"MEDIA_POINTEURS", "MP_POINTE_SUR", K::FamilyEvent,
                       "r.MP_TYPE_IMAGE='A' and r.MP_TABLE='F'"},
                      {"MEDIA_POINTEURS", "MP_POINTE_SUR", K::Source,
                       "r.MP_TYPE_IMAGE='F'"}},
       .copies = {all({onIndividual, ofTheFolder}),
                  all({onIndividualEvent, ofTheFolder,
                       in("MP_POINTE_SUR", kEvents)}),
                  all({onFamilyEvent, ofTheFolder}),
                  all({onSource, ofTheFolder})},
       .leftOut =
           {{kIndividualOrMediaOutside,
             all({inFolder(),
                  none({all({ofTheFolder,
                             any({onIndividual, onSource, onFamilyEvent,
                                  all({onIndividualEvent,
                                       in("MP_POINTE_SUR", kEvents)})})})})})}},
       // Its owners say which kind of link it is: the copy writes the kind
       // letters anew.
       .same = {{.rule = Sameness::Rule::Columns}}});

  // Those still bearing their individual's surname.
  list.push_back(
      {.table = "NOM_ATTACHEMENT",
       .keyColumn = {},
       .folderColumn = "KLE_DOSSIER",
       .references = {{"NOM_ATTACHEMENT", "ID_INDI", K::Individual, {}}},
       .copies = {namedAsIndividual("ID_INDI", "NOM_INDI")},
       .leftOut = {{kNameChanged,
                    all({inFolder(),
                         none({namedAsIndividual("ID_INDI", "NOM_INDI")})})}},
       .same = {{.rule = Sameness::Rule::Columns, .columns = {"NOM"}}}});
  return list;
}

// Visits a rule before its parts, from left to right, and gathers the literals of its Is
// conditions by column. A literal's place in its list becomes its code, so reordering the rules
// renumbers the codes.
void addCoded(std::vector<CodedColumn>& coded, const Rule& rule) {
  if (rule.op == Rule::Op::Is) {
    auto at = std::find_if(
        coded.begin(), coded.end(),
        [&rule](const CodedColumn& c) { return c.column == rule.column; });
    if (at == coded.end()) {
      coded.push_back({rule.column, {}});
      // push_back may move the vector's elements and invalidate `at`, so it is taken again from
      // the end.
      at = coded.end() - 1;
    }
    // A literal met again keeps its first place; a second entry would shift the codes of those
    // after it.
    if (std::find(at->literals.begin(), at->literals.end(), rule.literal) ==
        at->literals.end())
      at->literals.push_back(rule.literal);
  }
  for (const Rule& part : rule.parts) addCoded(coded, part);
}

// Copies first, then left-out rows: this order fixes the numbering of the codes and the order of
// the columns and kinds gathered through it.
template <typename Each>
void eachRule(const TableDescription& table, Each each) {
  for (const Rule& rule : table.copies) each(rule);
  for (const LeftOut& left : table.leftOut) each(left.rows);
}

bool isCoded(const std::vector<CodedColumn>& coded, std::string_view column) {
  return std::any_of(
      coded.begin(), coded.end(),
      [column](const CodedColumn& c) { return c.column == column; });
}

// Collects the columns to read as integers. A null test on a coded column is skipped because holds
// answers it from the code; Is and NamedAsIndividual add nothing, since they go through code() and
// namedAsIndividual().
void addColumns(std::vector<std::string_view>& columns,
                const std::vector<CodedColumn>& coded,
                const TableDescription& table, const Rule& rule) {
  std::string_view column;
  if (rule.op == Rule::Op::In ||
      ((rule.op == Rule::Op::IsNull || rule.op == Rule::Op::NotNull) &&
       !isCoded(coded, rule.column)))
    column = rule.column;
  else if (rule.op == Rule::Op::InFolder)
    column = table.folderColumn;
  // An empty name means that this rule reads no integer column itself; its parts may still add
  // some.
  if (!column.empty() &&
      std::find(columns.begin(), columns.end(), column) == columns.end())
    columns.push_back(column);
  for (const Rule& part : rule.parts) addColumns(columns, coded, table, part);
}

// Only In conditions ask about keys; a kind is listed once, where it first appears.
void addKinds(std::vector<MappingKind>& kinds, const Rule& rule) {
  if (rule.op == Rule::Op::In &&
      std::find(kinds.begin(), kinds.end(), kindOf(rule.set)) == kinds.end())
    kinds.push_back(kindOf(rule.set));
  for (const Rule& part : rule.parts) addKinds(kinds, part);
}

// Returns a parenthesised sub-select, ready to follow IN. The events are found through their
// individuals and not through their own folder column, which matches the copy rule of
// EVENEMENTS_IND; the media go by their own folder column.
std::string setSql(FolderSet set, const std::string& folder) {
  const std::string individuals =
      "(SELECT CLE_FICHE FROM INDIVIDU WHERE KLE_DOSSIER=" + folder + ")";
  switch (set) {
    case FolderSet::Individuals:
      return individuals;
    case FolderSet::IndividualEvents:
      return "(SELECT EV_IND_CLEF FROM EVENEMENTS_IND WHERE EV_IND_KLE_FICHE "
             "IN " +
             individuals + ")";
    case FolderSet::Media:
      return "(SELECT MULTI_CLEF FROM MULTIMEDIA WHERE MULTI_DOSSIER=" +
             folder + ")";
  }
  return individuals;
}

// Joins the parts inside parentheses, so that an OR group nested in an AND keeps its meaning.
// Calls originSql back for each part, which handles any depth. At least one part is expected: an
// empty list would give "()", which is not a condition.
std::string joined(const std::vector<Rule>& parts, const char* by,
                   const TableDescription& table, const std::string& folder) {
  std::string text;
  for (const Rule& part : parts)
    text += (text.empty() ? "" : by) + originSql(part, table, folder);
  return "(" + text + ")";
}

}  // namespace

// Built on the first call and never changed afterwards, so references and addresses taken from the
// list stay valid for the rest of the run.
const std::vector<TableDescription>& tables() {
  static const std::vector<TableDescription> list = describeTables();
  return list;
}

// The name must match exactly, case included; an unknown one throws. The result is the element
// itself, so it can be handed to codedColumns, whereas a copy of it could not.
const TableDescription& tableDescription(std::string_view table) {
  for (const TableDescription& description : tables())
    if (description.table == table) return description;
  throw std::logic_error("no description of " + std::string(table));
}

const std::vector<Reference>& references() {
  static const std::vector<Reference> list = [] {
    std::vector<Reference> all;
    for (const TableDescription& table : tables())
      all.insert(all.end(), table.references.begin(), table.references.end());
    return all;
  }();
  return list;
}

// Most columns are written bare, but inside a sub-select on INDIVIDU the outer column is prefixed
// with the table's name to tie it to the outer row. The surrounding query must therefore expose
// the table under its own name, without an alias.
std::string originSql(const Rule& rule, const TableDescription& table,
                      const std::string& folder) {
  const std::string column(rule.column);
  switch (rule.op) {
    case Rule::Op::True:
      return "1=1";
    case Rule::Op::All:
      return joined(rule.parts, " AND ", table, folder);
    case Rule::Op::Any:
      return joined(rule.parts, " OR ", table, folder);
    // Both forms turn an unknown result into true. In the short one a null key matches no INDIVIDU
    // row, so "not exists" holds. In the general one RDB$DATABASE, Firebird's one-row table,
    // yields its row only if some part is true. A plain NOT would stay null and lose those rows.
    case Rule::Op::None:
      // An individual of the folder looked up by its key: a third quicker
      // than the folder's list on a large table.
      if (rule.parts.size() == 1 && rule.parts[0].op == Rule::Op::In &&
          rule.parts[0].set == FolderSet::Individuals)
        return "not exists (select 1 from INDIVIDU I where I.CLE_FICHE=" +
               std::string(table.table) + "." +
               std::string(rule.parts[0].column) +
               " and I.KLE_DOSSIER=" + folder + ")";
      // False or null: "not exists" of the condition.
      return "not exists (select 1 from RDB$DATABASE where " +
             joined(rule.parts, " OR ", table, folder) + ")";
    case Rule::Op::InFolder:
      return std::string(table.folderColumn) + "=" + folder;
    case Rule::Op::IsNull:
      return column + " IS NULL";
    case Rule::Op::NotNull:
      return column + " IS NOT NULL";
    case Rule::Op::Is:
      return column + "='" + std::string(rule.literal) + "'";
    case Rule::Op::In:
      return column + " IN " + setSql(rule.set, folder);
    // A null name on either side equals nothing, so the condition is false and none() around it
    // reports the row as left out.
    case Rule::Op::NamedAsIndividual:
      return "exists (select 1 from INDIVIDU I where I.CLE_FICHE=" +
             std::string(table.table) + "." + column +
             " and I.NOM=" + std::string(table.table) + "." +
             std::string(rule.other) + " and I.KLE_DOSSIER=" + folder + ")";
  }
  return "1=1";
}

// The outer list runs parallel to tables(), one entry per table at the same index.
const std::vector<CodedColumn>& codedColumns(const TableDescription& table) {
  // Once for every table: rows are read by the hundred thousand.
  static const std::vector<std::vector<CodedColumn>> all = [] {
    std::vector<std::vector<CodedColumn>> out;
    for (const TableDescription& each : tables()) {
      std::vector<CodedColumn> coded;
      eachRule(each, [&coded](const Rule& rule) { addCoded(coded, rule); });
      out.push_back(std::move(coded));
    }
    return out;
  }();
  // Compares addresses, not names: a copied description throws even if its contents are identical.
  const std::vector<TableDescription>& list = tables();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (&list[i] == &table) return all[i];
  throw std::logic_error("not a table description");
}

// The place in the list plus one, which keeps 0 free for texts no rule names. SOURCES_RECORD's
// rules meet "F" first and then "I", so for TYPE_TABLE "F" gives 1, "I" gives 2 and "X" gives 0.
int codeOf(const CodedColumn& column, std::string_view literal) {
  const auto at =
      std::find(column.literals.begin(), column.literals.end(), literal);
  return at == column.literals.end()
             ? 0
             : static_cast<int>(at - column.literals.begin()) + 1;
}

// For T_UNION this gives UNION_MARI and UNION_FEMME from the copy rule, then KLE_DOSSIER from the
// left-out rules. For MEDIA_POINTEURS, MP_TYPE_IMAGE is absent although it is tested for null,
// because it is coded.
std::vector<std::string_view> ruleColumns(const TableDescription& table) {
  const std::vector<CodedColumn>& coded = codedColumns(table);
  std::vector<std::string_view> columns;
  eachRule(table,
           [&](const Rule& rule) { addColumns(columns, coded, table, rule); });
  return columns;
}

// For T_ASSOCIATIONS the result is Individual, then IndividualEvent; the family events its
// references name are not consulted by its rules.
std::vector<MappingKind> consultedKinds(const TableDescription& table) {
  std::vector<MappingKind> kinds;
  eachRule(table, [&kinds](const Rule& rule) { addKinds(kinds, rule); });
  return kinds;
}

// The in-memory counterpart of originSql; an operator changed in one must change in the other.
// Comparisons with null give false here where SQL gives null, and the outcome is the same because
// All and Any need true parts and None only asks that no part be true. Evaluation stops at the
// first part that settles the answer, so later columns may not be read.
bool holds(const Rule& rule, const TableDescription& table, int folder,
           const RuleRow& row) {
  switch (rule.op) {
    case Rule::Op::True:
      return true;
    case Rule::Op::All:
      return std::all_of(
          rule.parts.begin(), rule.parts.end(),
          [&](const Rule& part) { return holds(part, table, folder, row); });
    case Rule::Op::Any:
      return std::any_of(
          rule.parts.begin(), rule.parts.end(),
          [&](const Rule& part) { return holds(part, table, folder, row); });
    case Rule::Op::None:
      return std::none_of(
          rule.parts.begin(), rule.parts.end(),
          [&](const Rule& part) { return holds(part, table, folder, row); });
    // An empty optional never equals a number, so a row without a folder is not in the folder.
    case Rule::Op::InFolder:
      return row.value(table.folderColumn) == folder;
    case Rule::Op::IsNull:
    case Rule::Op::NotNull: {
      // A text column the rules compare is read as its code.
      const bool coded = isCoded(codedColumns(table), rule.column);
      // Tests whether a value is present, not whether it is zero: code 0, a text no rule names,
      // counts as not null.
      const bool null =
          !(coded ? row.code(rule.column) : row.value(rule.column));
      return rule.op == Rule::Op::IsNull ? null : !null;
    }
    // Literals of the table's own rules have codes from 1 up, so a row's 0 matches none of them,
    // and neither does null. The final false is for a column that no rule of the table compares
    // with a literal.
    case Rule::Op::Is: {
      for (const CodedColumn& coded : codedColumns(table))
        if (coded.column == rule.column)
          return row.code(rule.column) == codeOf(coded, rule.literal);
      return false;
    }
    // A null key is passed on as it is; the row decides what it means.
    case Rule::Op::In:
      return row.taken(rule.set, row.value(rule.column));
    // The rule's two columns are not passed to the row, which answers for its own pair, so a table
    // can have only one such pair.
    case Rule::Op::NamedAsIndividual:
      return row.namedAsIndividual();
  }
  return false;
}

}  // namespace importing
