/*
 * Builds the text of one EXECUTE BLOCK that writes up to rows() rows of a stage. The constructor
 * fixes the layout: which columns are bound, how many parameters a row takes and how many rows fit
 * the context limit. text() declares the parameters in the order the class's index methods count
 * on, and rowStatements() writes each row as an insert or, for a family source, as an update of a
 * row the destination already made. The current row's key travels in the variable k, which feeds
 * the mapping and the outputs.
 */
#include "import/BlockStatement.h"

#include <algorithm>

#include "database/Lookups.h"

namespace importing {

int rowsPerBlock(database::Route route) {
  return route == database::Route::Embedded ? 8 : 64;
}

int rowsPerBlock(const RunContext& run) {
  return rowsPerBlock(run.destination.route());
}

bool bindsValue(Source source) {
  return source == Source::Copied || source == Source::Optional ||
         source == Source::Translated || source == Source::TranslatedWhenKnown;
}

// Keeps references to run and stage, which must both outlive the block: text() reads them again.
Block::Block(RunContext& run, const StageDefinition& stage, int maxRows)
    : run_(run), stage_(stage) {
  for (std::size_t j = 0; j < stage.columns.size(); ++j)
    if (bindsValue(stage.columns[j].source)) valueSlot_.push_back(j);
  // Must match what text() declares after n: bound values, then the origin key, then d and m. With
  // six bound values and an origin key a row takes 7 parameters, so row 2 starts at 1 + 2 * 7 =
  // 15.
  perRow_ = static_cast<int>(valueSlot_.size()) + (bindsOriginKey() ? 1 : 0) +
            (stage.familySource ? 2 : 0);
  int contexts = 1;
  if (stage.newKey) contexts = 3;  // the key, the insert, the mapping
  // Two look-ups (by its key, by its event), the mapping, the update (2).
  if (stage.familySource) contexts = 5;
  // Either source puts a select of its own inside the row's statement, hence one more context for
  // such a column.
  for (const Column& column : stage.columns)
    if (column.source == Source::ServerKey ||
        column.source == Source::SurnameOf)
      ++contexts;
  if (stage.triggered) {
    ++contexts;  // the look-up of the trigger's row
    database::Query query(run.destination);
    if (const auto index = database::indexLeadingWith(
            query, std::string(stage.triggered->table),
            std::string(stage.triggered->linkColumn)))
      triggeredPlan_ = " plan sort (" + std::string(stage.triggered->table) +
                       " index (" + *index + "))";
  }
  // The division rounds down, so the block stays within the budget: a family source at 5 contexts
  // gets 250 / 5 = 50 rows even when maxRows is 64.
  rows_ = std::min(maxRows, kBlockContexts / contexts);
}

std::string Block::text() const {
  std::string sql = "execute block (n integer = ?";
  for (int i = 0; i < rows_; ++i) {
    for (std::size_t v = 0; v < valueSlot_.size(); ++v) {
      const Column& column = stage_.columns[valueSlot_[v]];
      sql += ", " + value(i, v) + " type of column " + targetTable() + "." +
             std::string(column.column) + " = ?";
    }
    if (bindsOriginKey()) sql += ", o" + std::to_string(i) + " integer = ?";
    if (stage_.familySource)
      sql += ", d" + std::to_string(i) + " integer = ?, m" + std::to_string(i) +
             " integer = ?";
  }
  sql += ")";
  if (returnsKeys()) {
    sql += " returns (";
    for (int i = 0; i < rows_; ++i) {
      sql += (i ? ", k" : "k") + std::to_string(i) + " integer";
      if (stage_.triggered) sql += ", s" + std::to_string(i) + " integer";
    }
    sql += ")";
  }
  // k and s are shared by all the rows, and a select that finds nothing leaves its variable
  // unchanged, so look-ups that may find nothing start from null.
  sql += " as declare k integer; declare s integer; begin\n";
  for (int i = 0; i < rows_; ++i) {
    // One text also serves a batch that is not full: with n = 3, rows 0 to 2 run and the outputs
    // of the others stay null.
    sql += "if (n > " + std::to_string(i) + ") then begin\n";
    sql += rowStatements(i);
    sql += "end\n";
  }
  // Sends back the single row of outputs; without it the caller would receive no keys.
  if (returnsKeys()) sql += "suspend;\n";
  sql += "end";
  return sql;
}

std::string Block::value(int row, std::size_t v) const {
  return "r" + std::to_string(row) + "_" + std::to_string(v);
}

// The parameter that holds column j of row i.
std::string Block::parameterOf(int row, std::size_t j) const {
  // Column j must take a bound value. With valueSlot_ {0, 2, 5}, column 5 of row 3 is :r3_2.
  const auto at = std::find(valueSlot_.begin(), valueSlot_.end(), j);
  return ":" + value(row, static_cast<std::size_t>(at - valueSlot_.begin()));
}

// Later inserts turn an origin key into the destination's by reading DECUJUS where ID and INDI
// match.
std::string Block::mappingInsert(MappingKind kind, const std::string& originKey,
                                 const std::string& newKey) const {
  return "insert into TQ_CONSANG (ID,INDI,DECUJUS) values(" +
         std::to_string(static_cast<int>(kind)) + "," + originKey + "," +
         newKey + ");\n";
}

std::string Block::expression(int row, std::size_t j) const {
  const Column& column = stage_.columns[j];
  switch (column.source) {
    case Source::NewKey:
      return ":k";
    case Source::ServerKey:
      return "(select CLE_UNIQUE from PROC_GET_CLEF_UNIQUE('" + targetTable() +
             "'))";
    case Source::Copied:
    case Source::Optional:
    case Source::Translated:
    case Source::TranslatedWhenKnown:
      return parameterOf(row, j);
    case Source::Literal:
      return column.literal;
    case Source::Marker:
      return std::to_string(run_.markerKey);
    case Source::SurnameOf:
      // The column that field names binds the person's key; when the stage has no such column the
      // value is null.
      for (std::size_t r = 0; r < stage_.columns.size(); ++r)
        if (stage_.columns[r].column == column.field)
          return "(select NOM from INDIVIDU where CLE_FICHE=" +
                 parameterOf(row, r) + ")";
      break;
  }
  return "null";
}

std::string Block::rowStatements(int row) const {
  const std::string i = std::to_string(row);
  std::string sql;
  if (stage_.familySource) {
    // The row the destination made for the event is found by its key, which
    // the run learnt when it wrote the event: a path that does not depend on
    // the optimiser's view of the indexes (whose statistics may be those of
    // an empty table). By the event only where that key is unknown.
    const FamilySourceUpdate& f = *stage_.familySource;
    const std::string key(f.keyColumn);
    const std::string where = f.where(":d" + i, run_.destinationText());
    sql += "k = null;\nif (:m" + i + " is not null) then select " + key +
           " from " + targetTable() + where + " and " + key + "=:m" + i +
           " into :k;\n";
    sql += "if (k is null) then select first 1 " + key + " from " +
           targetTable() + where + " into :k;\n";
    // An event whose row was not found gets no mapping and no update, and its output key is null.
    sql += "if (k is not null) then begin\n" +
           mappingInsert(MappingKind::Source, ":o" + i, ":k");
    sql += "update " + targetTable() + " set ";
    for (std::size_t j = 0; j < stage_.columns.size(); ++j)
      sql += (j ? "," : "") + std::string(stage_.columns[j].column) + "=" +
             expression(row, j);
    sql += " where " + key + "=:k;\nend\nk" + i + " = :k;\n";
    return sql;
  }
  const std::optional<NewKey>& key = stage_.newKey;
  if (key) {
    sql += "select CLE_UNIQUE from PROC_GET_CLEF_UNIQUE('" +
           std::string(key->table) + "') into :k;\n";
    // Recorded here, the mapping can already be read while the insert runs.
    if (key->recordBeforeInsert)
      sql += mappingInsert(key->kind, ":o" + i, ":k");
  }
  sql += "insert into " + targetTable() + " (";
  for (std::size_t j = 0; j < stage_.columns.size(); ++j)
    sql += (j ? "," : "") + std::string(stage_.columns[j].column);
  sql += ") values(";
  for (std::size_t j = 0; j < stage_.columns.size(); ++j)
    sql += (j ? "," : "") + expression(row, j);
  sql += ")";
  // A key the destination gives inside the insert comes back from it.
  if (!key && returnsKeys())
    sql += " returning " + std::string(stage_.keyColumn()) + " into :k";
  sql += ";\n";
  if (key && !key->recordBeforeInsert)
    sql += mappingInsert(key->kind, ":o" + i, ":k");
  if (const std::optional<TriggeredRow>& made = stage_.triggered) {
    // The newest, should an older row name the new key too; found through
    // the index of the column that names it, whatever the statistics say.
    sql += "s = null;\nselect first 1 " + std::string(made->keyColumn) +
           " from " + std::string(made->table) + " where " +
           std::string(made->linkColumn) + "=:k and " +
           std::string(made->folderColumn) + "=" + run_.destinationText() +
           " and " + made->condition() + triggeredPlan_ + " order by " +
           std::string(made->keyColumn) + " desc into :s;\ns" + i + " = :s;\n";
  }
  if (returnsKeys()) sql += "k" + i + " = :k;\n";
  return sql;
}

}  // namespace importing
