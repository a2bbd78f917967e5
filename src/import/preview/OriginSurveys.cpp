#include "import/preview/OriginSurveys.h"

#include <algorithm>
#include <utility>

#include "import/stages/Stages.h"
#include "import/stages/Tables.h"

namespace importing {
namespace {

// A text column's value sorted out by the engine, so that its comparisons
// stay the engine's (blank padding, collation, null): its literal's code,
// 0 for another text, null for null.
std::string codeExpression(const CodedColumn& coded) {
  const std::string column(coded.column);
  std::string code = "case when " + column + " is null then null";
  for (const std::string_view literal : coded.literals)
    code += " when " + column + "='" + std::string(literal) + "' then " +
            std::to_string(codeOf(coded, literal));
  return code + " else 0 end";
}

bool namesIndividuals(const Rule& rule) {
  if (rule.op == Rule::Op::NamedAsIndividual) return true;
  return std::any_of(rule.parts.begin(), rule.parts.end(), namesIndividuals);
}

// Where a rule finds a row's values among a survey's columns.
class SurveyRow : public RuleRow {
 public:
  SurveyRow(const std::vector<std::string_view>& names,
            const SurveyValues& values, const Taken& taken)
      : names_(names), values_(values), taken_(taken) {}
  std::optional<int> value(std::string_view column) const override {
    return at(column);
  }
  std::optional<int> code(std::string_view column) const override {
    return at(column);
  }
  bool namedAsIndividual() const override { return at(kNamed) == 1; }
  bool taken(FolderSet set, std::optional<int> key) const override {
    return taken_(kindOf(set), key);
  }

  static constexpr std::string_view kNamed = "NAMED";

 private:
  std::optional<int> at(std::string_view column) const {
    for (std::size_t i = 0; i < names_.size(); ++i)
      if (names_[i] == column) return values_[i];
    return std::nullopt;
  }
  const std::vector<std::string_view>& names_;
  const SurveyValues& values_;
  const Taken& taken_;
};

// A column the survey reads, once.
void addColumn(OriginSurvey& survey, std::string_view name,
               std::string expression = {}) {
  if (!survey.columnIndex(name))
    survey.columns.push_back({name, std::move(expression)});
}

// What the table's copies keep of their rows and filter them by, then what
// its rules read: integers as they are, compared texts as their codes, and
// whether a name is still its individual's as the engine tells it.
void addColumnsRead(OriginSurvey& survey, const TableDescription& table,
                    const std::vector<StageDefinition>& copies,
                    const FolderKeys& keys) {
  if (!table.keyColumn.empty()) addColumn(survey, table.keyColumn);
  for (const StageDefinition& copy : copies)
    if (copy.table == table.table)
      for (const Filter& filter : copy.filters) addColumn(survey, filter.field);
  for (const std::string_view column : ruleColumns(table))
    addColumn(survey, column);
  for (const CodedColumn& coded : codedColumns(table))
    addColumn(survey, coded.column, codeExpression(coded));
  bool named = false;
  for (const Rule& rule : table.copies) named = named || namesIndividuals(rule);
  if (named)
    for (const Rule& rule : table.copies)
      if (rule.op == Rule::Op::NamedAsIndividual)
        addColumn(
            survey, SurveyRow::kNamed,
            "iif(" + originSql(rule, table, keys.originText()) + ", 1, 0)");
}

// Read by the first copy whose rule holds, else left out for the first
// reason that does, else not looked at: the row as the survey's columns
// hold it.
std::function<RowFate(const SurveyValues&, const Taken&)> fateOf(
    const TableDescription& table, int folder, const OriginSurvey& survey) {
  std::vector<std::string_view> names;
  for (const SurveyColumn& column : survey.columns)
    names.push_back(column.name);
  return [&table, folder, names = std::move(names)](const SurveyValues& values,
                                                    const Taken& taken) {
    const SurveyRow row(names, values, taken);
    for (std::size_t k = 0; k < table.copies.size(); ++k)
      if (holds(table.copies[k], table, folder, row)) return RowFate::readBy(k);
    for (std::size_t r = 0; r < table.leftOut.size(); ++r)
      if (holds(table.leftOut[r].rows, table, folder, row))
        return RowFate::leftOutFor(r);
    return RowFate{};
  };
}

OriginSurvey surveyOf(const TableDescription& table,
                      const std::vector<StageDefinition>& copies,
                      const FolderKeys& keys) {
  OriginSurvey survey;
  survey.table = table.table;
  addColumnsRead(survey, table, copies, keys);
  survey.consults = consultedKinds(table);
  for (const LeftOut& left : table.leftOut)
    survey.reasons.push_back(left.reason);
  survey.fate = fateOf(table, keys.originFolder, survey);
  return survey;
}

}  // namespace

std::optional<std::size_t> OriginSurvey::columnIndex(
    std::string_view name) const {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i].name == name) return i;
  return std::nullopt;
}

std::vector<OriginSurvey> originSurveys(const FolderKeys& keys) {
  const std::vector<StageDefinition> copies = rowCopies(keys);
  std::vector<OriginSurvey> surveys;
  // The tables whose copies leave rows of the folder out.
  for (const TableDescription& table : tables())
    if (!table.leftOut.empty())
      surveys.push_back(surveyOf(table, copies, keys));
  return surveys;
}

SurveyResult runSurvey(database::Query& query, const OriginSurvey& survey,
                       const Taken& taken,
                       const std::vector<std::vector<std::size_t>>& keep) {
  std::string select;
  for (const SurveyColumn& column : survey.columns)
    select += (select.empty() ? "select " : ", ") +
              (column.expression.empty() ? std::string(column.name)
                                         : column.expression);
  select += " from " + std::string(survey.table);

  SurveyResult result;
  result.read.assign(keep.size(), 0);
  result.kept.resize(keep.size());
  result.leftOut.assign(survey.reasons.size(), 0);
  SurveyValues row(survey.columns.size());
  query.setKeepRows(false);
  query.setText(select);
  for (query.open(); !query.eof(); query.next()) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      const database::Field field = query.field(static_cast<int>(i));
      row[i] = field.isNull() ? std::nullopt
                              : std::optional<std::int32_t>(field.asInteger());
    }
    const RowFate fate = survey.fate(row, taken);
    if (fate.kind == RowFate::Kind::Read) {
      ++result.read.at(fate.index);
      for (const std::size_t column : keep.at(fate.index))
        result.kept[fate.index].push_back(row[column]);
    } else if (fate.kind == RowFate::Kind::LeftOut) {
      ++result.leftOut.at(fate.index);
    }
  }
  query.close();
  return result;
}

}  // namespace importing
