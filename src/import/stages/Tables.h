#pragma once

// Each genealogy table the import copies, described once: its key, its
// folder column, the columns through which its rows refer to others and what
// each refers to, which origin rows of a folder each of its copies reads,
// and why the others of the folder are left out. The counts of what is left
// out, the preview's survey of a table and the rows a take-back without a
// record reads as a run's are derived from these entries. The copies keep
// their own statements, written as the genealogy application's tools write
// them; they select what the entries say, and a test holds the two together.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/record/RowKinds.h"

namespace importing {

// Why the import leaves rows of the origin folder out, as its report says.
inline constexpr std::string_view kIndividualOutside =
    "individu absent du dossier d'origine";
inline constexpr std::string_view kSpouseOutside =
    "conjoint hors du dossier d'origine";
inline constexpr std::string_view kNoSpouse = "union sans conjoint";
inline constexpr std::string_view kIndividualOrEventOutside =
    "individu ou événement hors du dossier d'origine";
inline constexpr std::string_view kAssociateOutside =
    "associé hors du dossier d'origine";
inline constexpr std::string_view kUnknownAssociation =
    "sorte d'association inconnue";
inline constexpr std::string_view kEventOutside =
    "événement hors du dossier d'origine";
inline constexpr std::string_view kUnknownSource = "sorte de source inconnue";
inline constexpr std::string_view kIndividualOrMediaOutside =
    "individu ou média hors du dossier d'origine, ou sorte de lien inconnue";
inline constexpr std::string_view kNameChanged =
    "nom qui n'est plus celui de l'individu";

// The rows of the origin folder a rule may name: its individuals, the events
// of its individuals, its media.
enum class FolderSet { Individuals, IndividualEvents, Media };

// The kind of key that names the rows of a set.
MappingKind kindOf(FolderSet set);

// A condition on one origin row of a table.
struct Rule {
  enum class Op {
    True,
    All,               // every part
    Any,               // one part at least
    None,              // no part (true where a part is false or null)
    InFolder,          // the table's folder column names the origin folder
    IsNull,            // `column` is null
    NotNull,           // `column` is not null
    Is,                // `column` is the text `literal`
    In,                // `column` holds the key of a row of `set`
    NamedAsIndividual  // the name in `other` is still the surname of the
                       // individual of the folder `column` names
  };
  Op op = Op::True;
  std::string_view column = {};
  std::string_view literal = {};
  std::string_view other = {};
  FolderSet set = FolderSet::Individuals;
  std::vector<Rule> parts = {};
};

Rule always();
Rule all(std::vector<Rule> parts);
Rule any(std::vector<Rule> parts);
Rule none(std::vector<Rule> parts);
Rule inFolder();
Rule isNull(std::string_view column);
Rule notNull(std::string_view column);
Rule is(std::string_view column, std::string_view literal);
Rule in(std::string_view column, FolderSet set);
Rule namedAsIndividual(std::string_view individual, std::string_view name);

// One column that holds the key of a row of `target`.
struct Reference {
  std::string_view table;
  std::string_view column;
  RowKind target;
  // For which rows the column has that meaning: SQL on the row "r"; empty
  // for every row.
  std::string_view when;
  // The import writes a translated key there (rather than a value of its
  // own, such as MULTI_INDIVIDU's 0).
  bool translated = true;
};

// Rows of the folder left out, and why, as the report says it.
struct LeftOut {
  std::string_view reason;
  Rule rows;
  // The report names each of these rows with what it takes along (a union
  // without a spouse: its family events and their sources).
  bool named = false;
};

// How an import that merges finds an origin row already in the destination:
// among the destination folder's rows whose owners (the rows its translated
// references name) are the rows its own owners became, one that is the same
// by the rule. A row whose owners are not all such rows is copied.
struct Sameness {
  enum class Rule {
    People,        // the pairs of people the user checked
    Owners,        // the same owners, in either order (the same spouses)
    Columns,       // the same owners and the same `columns`
    Event,         // the same owner and type (`columns`: type, written
                   // date, place), and the same date, or the same place
                   // when neither is dated; `single` types once per owner
    FamilySource,  // the destination's own family source of the event
    Content,       // the same content (`columns`: the media, its path)
  };
  Rule rule = Rule::Columns;
  std::vector<std::string_view> columns = {};
  // Types an owner has once (a birth, a death): the origin's becomes the
  // destination's even where they differ, which the report then names.
  std::vector<std::string_view> single = {};
  // Columns of a row found there that the run fills where they are null.
  std::vector<std::string_view> fillable = {};
  // Columns on which the two rows may differ: the report names them.
  std::vector<std::string_view> compared = {};
};

struct TableDescription {
  std::string_view table;
  std::string_view keyColumn;  // empty: the rows have no key of their own
  std::string_view folderColumn;
  std::vector<Reference> references = {};
  // Which origin rows each of the table's copies reads, in stage order.
  std::vector<Rule> copies = {};
  std::vector<LeftOut> leftOut = {};
  // For each copy (one entry: every copy), how an import that merges finds
  // its rows in the destination.
  std::vector<Sameness> same = {};

  const Sameness& sameness(std::size_t copy) const {
    return same[same.size() == 1 ? 0 : copy];
  }
};

// The tables, in the order of the import's stages.
const std::vector<TableDescription>& tables();
const TableDescription& tableDescription(std::string_view table);

// Every reference of every table, in stage order.
const std::vector<Reference>& references();

// A rule as SQL on the origin's rows of `table` (which a correlated
// sub-select names by the table's own name), `folder` the origin folder's
// key. "None" is true where its parts are false or null, as in memory.
std::string originSql(const Rule& rule, const TableDescription& table,
                      const std::string& folder);

// The text columns a table's rules compare with literals, each with its
// literals in the order they first appear: read as codes 1, 2... (0 for
// another text, null for null) so that the engine's comparisons stay its own.
struct CodedColumn {
  std::string_view column;
  std::vector<std::string_view> literals;
};
const std::vector<CodedColumn>& codedColumns(const TableDescription& table);
// The code of a literal of a coded column; 0 when it has none.
int codeOf(const CodedColumn& column, std::string_view literal);

// The integer columns the table's rules read as they are, in order.
std::vector<std::string_view> ruleColumns(const TableDescription& table);

// The kinds of keys a table's rules ask the run about.
std::vector<MappingKind> consultedKinds(const TableDescription& table);

// A row of a table as a rule reads it in memory.
class RuleRow {
 public:
  virtual ~RuleRow() = default;
  virtual std::optional<int> value(std::string_view column) const = 0;
  // The code of a coded column (see codedColumns), null when the text is.
  virtual std::optional<int> code(std::string_view column) const = 0;
  virtual bool namedAsIndividual() const = 0;
  // Whether the key is one of a row of the set that the run takes.
  virtual bool taken(FolderSet set, std::optional<int> key) const = 0;
};

// Whether a row meets a rule of `table`, `folder` the origin folder.
bool holds(const Rule& rule, const TableDescription& table, int folder,
           const RuleRow& row);

}  // namespace importing
