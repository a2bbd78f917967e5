#include "import/copy/BlockStatement.h"

#include <algorithm>

#include "database/Lookups.h"

namespace importing {

int rowsPerBlock(database::Route route) {
  return route == database::Route::Embedded ? 8 : 64;
}

bool bindsValue(Source source) {
  return source == Source::Copied || source == Source::Optional ||
         source == Source::Translated || source == Source::TranslatedWhenKnown;
}

Block::Block(const StageDefinition& stage, const BlockTarget& target)
    : stage_(stage), keys_(target.keys), markerKey_(target.markerKey) {
  for (std::size_t j = 0; j < stage.columns.size(); ++j)
    if (bindsValue(stage.columns[j].source)) valueSlot_.push_back(j);
  // Each row's values, then its origin key where a mapping is recorded,
  // and a family source's event and made key.
  for (const std::size_t j : valueSlot_)
    layout_.inputs.push_back("type of column " + targetTable() + "." +
                             std::string(stage.columns[j].column));
  if (bindsOriginKey()) layout_.inputs.push_back("integer");
  if (stage.familySource) {
    layout_.inputs.push_back("integer");
    layout_.inputs.push_back("integer");
  }
  if (returnsKeys()) layout_.outputs.push_back("integer");
  if (returnsKeys() && stage.triggered) layout_.outputs.push_back("integer");
  layout_.declarations = "declare k integer; declare s integer; ";
  layout_.statements = [this](int, const std::vector<std::string>& inputs,
                              const std::vector<std::string>& outputs) {
    return rowStatements(inputs, outputs);
  };

  int contexts = 1;
  if (stage.newKey) contexts = 3;  // the key, the insert, the mapping
  // Two look-ups (by its key, by its event), the mapping, the update (2).
  if (stage.familySource) contexts = 5;
  for (const Column& column : stage.columns)
    if (column.source == Source::ServerKey ||
        column.source == Source::SurnameOf)
      ++contexts;
  if (stage.triggered) {
    ++contexts;  // the look-up of the trigger's row
    database::Query query(target.destination);
    if (const auto index = database::indexLeadingWith(
            query, std::string(stage.triggered->table),
            std::string(stage.triggered->linkColumn)))
      triggeredPlan_ = " plan sort (" + std::string(stage.triggered->table) +
                       " index (" + *index + "))";
  }
  rows_ = std::min(rowsPerBlock(target.destination.route()),
                   kBlockContexts / contexts);
}

std::string Block::mappingInsert(MappingKind kind, const std::string& originKey,
                                 const std::string& newKey) const {
  return "insert into TQ_CONSANG (ID,INDI,DECUJUS) values(" +
         std::to_string(static_cast<int>(kind)) + "," + originKey + "," +
         newKey + ");\n";
}

// What column j of a row writes: `values` names the row's bound values.
std::string Block::expression(std::size_t j,
                              const std::vector<std::string>& values) const {
  const auto valueOf = [&](std::size_t column) {
    const auto at = std::find(valueSlot_.begin(), valueSlot_.end(), column);
    return values[static_cast<std::size_t>(at - valueSlot_.begin())];
  };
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
      return valueOf(j);
    case Source::Literal:
      return column.literal;
    case Source::Marker:
      return std::to_string(markerKey_);
    case Source::SurnameOf:
      for (std::size_t r = 0; r < stage_.columns.size(); ++r)
        if (stage_.columns[r].column == column.field)
          return "(select NOM from INDIVIDU where CLE_FICHE=" + valueOf(r) +
                 ")";
      break;
  }
  return "null";
}

std::string Block::rowStatements(
    const std::vector<std::string>& inputs,
    const std::vector<std::string>& outputs) const {
  const std::string originKey =
      bindsOriginKey() ? inputs[valueSlot_.size()] : std::string();
  std::string sql;
  if (stage_.familySource) {
    // The row the destination made for the event is found by its key, which
    // the run learnt when it wrote the event: a path that does not depend on
    // the optimiser's view of the indexes (whose statistics may be those of
    // an empty table). By the event only where that key is unknown.
    const FamilySourceUpdate& f = *stage_.familySource;
    const std::string key(f.keyColumn);
    const std::string& event = inputs[valueSlot_.size() + 1];
    const std::string& made = inputs[valueSlot_.size() + 2];
    const std::string where = f.where(event, keys_.destinationText());
    sql += "k = null;\nif (" + made + " is not null) then select " + key +
           " from " + targetTable() + where + " and " + key + "=" + made +
           " into :k;\n";
    sql += "if (k is null) then select first 1 " + key + " from " +
           targetTable() + where + " into :k;\n";
    sql += "if (k is not null) then begin\n" +
           mappingInsert(MappingKind::Source, originKey, ":k");
    sql += "update " + targetTable() + " set ";
    for (std::size_t j = 0; j < stage_.columns.size(); ++j) {
      if (j) sql += ',';
      sql +=
          std::string(stage_.columns[j].column) + "=" + expression(j, inputs);
    }
    sql += " where " + key + "=:k;\nend\n" + outputs[0] + " = :k;\n";
    return sql;
  }
  const std::optional<NewKey>& key = stage_.newKey;
  if (key) {
    sql += "select CLE_UNIQUE from PROC_GET_CLEF_UNIQUE('" +
           std::string(key->table) + "') into :k;\n";
    if (key->recordBeforeInsert)
      sql += mappingInsert(key->kind, originKey, ":k");
  }
  sql += "insert into " + targetTable() + " (";
  for (std::size_t j = 0; j < stage_.columns.size(); ++j) {
    if (j) sql += ',';
    sql += stage_.columns[j].column;
  }
  sql += ") values(";
  for (std::size_t j = 0; j < stage_.columns.size(); ++j) {
    if (j) sql += ',';
    sql += expression(j, inputs);
  }
  sql += ")";
  // A key the destination gives inside the insert comes back from it.
  if (!key && returnsKeys())
    sql += " returning " + std::string(stage_.keyColumn()) + " into :k";
  sql += ";\n";
  if (key && !key->recordBeforeInsert)
    sql += mappingInsert(key->kind, originKey, ":k");
  if (const std::optional<TriggeredRow>& made = stage_.triggered) {
    // The newest, should an older row name the new key too; found through
    // the index of the column that names it, whatever the statistics say.
    sql += "s = null;\nselect first 1 " + std::string(made->keyColumn) +
           " from " + std::string(made->table) + " where " +
           std::string(made->linkColumn) + "=:k and " +
           std::string(made->folderColumn) + "=" + keys_.destinationText() +
           " and " + made->condition() + triggeredPlan_ + " order by " +
           std::string(made->keyColumn) + " desc into :s;\n" + outputs[1] +
           " = :s;\n";
  }
  if (returnsKeys()) sql += outputs[0] + " = :k;\n";
  return sql;
}

}  // namespace importing
