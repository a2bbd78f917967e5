/*
 * Copies the origin rows that one stage selects into the destination, many rows per statement.
 * Block builds an EXECUTE BLOCK text for a fixed number of rows and tells where each value sits
 * among its parameters. BatchCopy reads and filters the origin rows, binds each one into the next
 * free slot, and flushes when the slots are full or the rows end; the keys the block returns then
 * feed the mapping and the summary. updateByKey sets one column by key with the same technique.
 * Both use the run's single writer, so neither may start while the other is under way.
 */
#include "import/RowCopy.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace importing {

// kIndividual merely fills the mapping slot here: bindColumns() reads the mapping for Translated
// columns alone.
Column copied(std::string_view column, Kind kind, Conversion conversion) {
  return {column, Source::Copied, {}, kind, kIndividual, true, conversion};
}

Column optional(std::string_view column, Kind kind, Conversion conversion) {
  return {column, Source::Optional, {}, kind, kIndividual, true, conversion};
}

// With nullTested, a null origin value is bound as null without a look-up; otherwise the field is
// read as an integer and looked up whatever it holds.
Column translated(std::string_view column, MappingKind mapping,
                  std::string_view field, bool nullTested) {
  return {column,  Source::Translated, field, Kind::Integer,
          mapping, nullTested};
}

// The text enters the statement as it stands, so it must be a valid SQL expression: a folder
// number can be given bare, a string needs its SQL quotes.
Column literal(std::string_view column, std::string text) {
  Column c{column, Source::Literal};
  c.literal = std::move(text);
  return c;
}

namespace {

// A block holds the statements of many rows. The engine allows 256 contexts
// per statement: each insert and each select is one, an update two; through
// a server a block is one exchange, embedded one call. Moderate blocks run
// fastest embedded; a server gains little beyond a few dozen rows.
constexpr int kBlockContexts = 250;
constexpr int kMaxBlockRows = 64;

// The four event codes that arrive under their GEDCOM tag.
void convertEventType(std::string& type) {
  if (type == "TITR")
    type = "TITL";
  else if (type == "INHU")
    type = "BURI";
  else if (type == "BENE")
    type = "BLES";
  else if (type == "DIPL")
    type = "GRAD";
}

void bindValue(const Column& column, const database::Field& field,
               database::Parameter& parameter, std::string& blobBuffer) {
  // Null is settled before the kind is looked at, so the typed reads below only meet real values.
  if (field.isNull()) {
    parameter.setNull();
    return;
  }
  switch (column.kind) {
    case Kind::Integer:
      parameter.setInteger(field.asInteger());
      break;
    case Kind::Text: {
      std::string text = field.asText();
      if (column.conversion == Conversion::EventType) convertEventType(text);
      // ISO8859_1 holds one byte per character.
      if (column.conversion == Conversion::Cut25 && text.size() > 25)
        text.resize(25);
      parameter.setText(text);
      break;
    }
    case Kind::Double:
      parameter.setDouble(field.asDouble());
      break;
    case Kind::DateTime:
      parameter.setTimestamp(field.asTimestamp());
      break;
    case Kind::Blob:
      field.readBlob(blobBuffer);
      parameter.setBlob(blobBuffer);
      break;
  }
}

// These sources take a parameter; expression() writes the others straight into the block's text.
// The two must agree, because parameterOf() would name an undeclared parameter for a column that
// has no slot here.
bool bindsValue(Source source) {
  return source == Source::Copied || source == Source::Optional ||
         source == Source::Translated;
}

// The statement of one batch: an EXECUTE BLOCK whose input holds the number
// of rows written, then every row's values; each row's statements are those
// the stage's rows need, in their order; keys come back as outputs.
class Block {
 public:
  Block(RunContext& run, const StageDefinition& stage)
      : run_(run), stage_(stage) {
    for (std::size_t j = 0; j < stage.columns.size(); ++j)
      if (bindsValue(stage.columns[j].source)) valueSlot_.push_back(j);
    perRow_ = static_cast<int>(valueSlot_.size()) + (returnsKeys() ? 1 : 0) +
              (stage.familySource ? 1 : 0);
    // Counts the contexts one row costs, to see how many rows fit. A plain insert costs 1, and 250
    // is capped at 64 rows. A new key costs 3, which gives 83, again capped at 64. A new key with
    // one SurnameOf column costs 4, and so does a family source: 250 / 4 leaves 62 rows.
    int contexts = 1;
    if (stage.newKey) contexts = 3;        // the key, the insert, the mapping
    if (stage.familySource) contexts = 4;  // look-up, mapping, update (2)
    for (const Column& column : stage.columns)
      if (column.source == Source::ServerKey ||
          column.source == Source::SurnameOf)
        ++contexts;
    rows_ = std::min(kMaxBlockRows, kBlockContexts / contexts);
  }

  int rows() const { return rows_; }
  bool returnsKeys() const {
    return stage_.newKey.has_value() || stage_.familySource.has_value();
  }

  // The block's text, for rows_ rows.
  std::string text() const {
    std::string sql = "execute block (n integer = ?";
    for (int i = 0; i < rows_; ++i) {
      for (std::size_t v = 0; v < valueSlot_.size(); ++v) {
        const Column& column = stage_.columns[valueSlot_[v]];
        // Taking the type from the target column spares this code from knowing its length or
        // character set. Row 0's third value is named r0_2.
        sql += ", " + value(i, v) + " type of column " + targetTable() + "." +
               std::string(column.column) + " = ?";
      }
      // Within a row the order is values, origin key (o), event key (d). valueParameter(),
      // originKeyParameter() and eventParameter() compute positions from that order, so both sides
      // must change together.
      if (returnsKeys()) sql += ", o" + std::to_string(i) + " integer = ?";
      if (stage_.familySource)
        sql += ", d" + std::to_string(i) + " integer = ?";
    }
    sql += ")";
    if (returnsKeys()) {
      sql += " returns (";
      // One output column per row, k0, k1 and so on, so that a single record brings back the whole
      // batch's keys.
      for (int i = 0; i < rows_; ++i)
        sql += (i ? ", k" : "k") + std::to_string(i) + " integer";
      sql += ")";
    }
    sql += " as declare k integer; begin\n";
    for (int i = 0; i < rows_; ++i) {
      // The text is prepared once for rows_ rows, and n switches off the slots a short batch
      // leaves empty: with 64 slots and 10 pending rows, n is 10 and only rows 0 to 9 run.
      sql += "if (n > " + std::to_string(i) + ") then begin\n";
      sql += rowStatements(i);
      sql += "end\n";
    }
    // Without suspend the block would return no record, and flush() could not read the keys.
    if (returnsKeys()) sql += "suspend;\n";
    sql += "end";
    return sql;
  }

  // The parameter of value v of row i (v: an index into the bound values).
  int valueParameter(int row, std::size_t v) const {
    // Parameter 0 is n, hence the 1. With 5 bound values and an origin key perRow_ is 6, so value
    // 3 of row 2 is parameter 1 + 12 + 3 = 16 and that row's origin key is 1 + 12 + 5 = 18.
    return 1 + row * perRow_ + static_cast<int>(v);
  }
  int originKeyParameter(int row) const {
    return 1 + row * perRow_ + static_cast<int>(valueSlot_.size());
  }
  // Valid only for a stage with a familySource; in other stages this position belongs to the next
  // row or lies past the end.
  int eventParameter(int row) const { return originKeyParameter(row) + 1; }
  const std::vector<std::size_t>& valueSlots() const { return valueSlot_; }

 private:
  std::string targetTable() const { return std::string(stage_.table); }

  std::string value(int row, std::size_t v) const {
    return "r" + std::to_string(row) + "_" + std::to_string(v);
  }

  // The parameter that holds column j of row i.
  std::string parameterOf(int row, std::size_t j) const {
    const auto at = std::find(valueSlot_.begin(), valueSlot_.end(), j);
    return ":" + value(row, static_cast<std::size_t>(at - valueSlot_.begin()));
  }

  // The kind goes into ID, the origin key into INDI and the destination key into DECUJUS, whatever
  // those column names suggest.
  std::string mappingInsert(int kind, const std::string& originKey,
                            const std::string& newKey) const {
    return "insert into TQ_CONSANG (ID,INDI,DECUJUS) values(" +
           std::to_string(kind) + "," + originKey + "," + newKey + ");\n";
  }

  std::string expression(int row, std::size_t j) const {
    const Column& column = stage_.columns[j];
    switch (column.source) {
      case Source::NewKey:
        return ":k";
      case Source::ServerKey:
        return "(select CLE_UNIQUE from PROC_GET_CLEF_UNIQUE('" +
               targetTable() + "'))";
      case Source::Copied:
      case Source::Optional:
      case Source::Translated:
        return parameterOf(row, j);
      case Source::Literal:
        return column.literal;
      case Source::Marker:
        return std::to_string(run_.markerKey);
      case Source::SurnameOf:
        // Finds the stage column that holds the individual's key and reuses its parameter. For
        // nom_indi with field id_indi that is the translated key, so the surname comes from the
        // copied individual. The named column must itself take a bound value; if no column has
        // that name, the result is null.
        for (std::size_t r = 0; r < stage_.columns.size(); ++r)
          if (stage_.columns[r].column == column.field)
            return "(select NOM from INDIVIDU where CLE_FICHE=" +
                   parameterOf(row, r) + ")";
        break;
    }
    return "null";
  }

  std::string rowStatements(int row) const {
    const std::string i = std::to_string(row);
    std::string sql;
    // A family source is not inserted: its row is expected in the destination already, so the
    // block looks it up by event, folder and type 'F', records its mapping and updates it.
    if (stage_.familySource) {
      const FamilySourceUpdate& f = *stage_.familySource;
      const std::string where = " where " + std::string(f.eventColumn) + "=:d" +
                                i + " and " + std::string(f.folderColumn) +
                                "=" + run_.destinationText() + " and " +
                                std::string(f.typeColumn) + "='F'";
      // A select that finds nothing leaves its into variable unchanged, so without the reset k
      // would still hold the previous row's key and a wrong mapping would be recorded.
      sql += "k = null;\nselect first 1 " + std::string(f.keyColumn) +
             " from " + targetTable() + where + " into :k;\n";
      sql +=
          "if (k is not null) then " + mappingInsert(kSource, ":o" + i, ":k");
      sql += "update " + targetTable() + " set ";
      for (std::size_t j = 0; j < stage_.columns.size(); ++j)
        sql += (j ? "," : "") + std::string(stage_.columns[j].column) + "=" +
               expression(row, j);
      // When the look-up found nothing, k is null, the update matches no row, and the null output
      // tells flush() to report the row as left out.
      sql += where + ";\nk" + i + " = :k;\n";
      return sql;
    }
    const std::optional<NewKey>& key = stage_.newKey;
    if (key) {
      // The key is drawn into k first because both the insert, through a NewKey column, and the
      // mapping row use it.
      sql += "select CLE_UNIQUE from PROC_GET_CLEF_UNIQUE('" +
             std::string(key->table) + "') into :k;\n";
      if (key->recordBeforeInsert)
        sql += mappingInsert(key->kind, ":o" + i, ":k");
    }
    sql += "insert into " + targetTable() + " (";
    for (std::size_t j = 0; j < stage_.columns.size(); ++j)
      sql += (j ? "," : "") + std::string(stage_.columns[j].column);
    sql += ") values(";
    for (std::size_t j = 0; j < stage_.columns.size(); ++j)
      sql += (j ? "," : "") + expression(row, j);
    sql += ");\n";
    if (key) {
      if (!key->recordBeforeInsert)
        sql += mappingInsert(key->kind, ":o" + i, ":k");
      sql += "k" + i + " = :k;\n";
    }
    return sql;
  }

  RunContext& run_;
  const StageDefinition& stage_;
  std::vector<std::size_t> valueSlot_;  // columns that take a bound value
  // Parameters per row, not counting n.
  int perRow_ = 0;
  int rows_ = 1;
};

// An origin column with the field it is read from (none when the origin
// lacks it).
struct OriginColumn {
  const Column* column;
  std::optional<database::Field> field;
};

// What the run must know of a pending row once its batch is written.
struct PendingRow {
  // Stays 0 in a stage that returns no keys.
  int originKey = 0;
  std::vector<std::optional<int>> kept;
};

// Copies the origin rows of one stage in batches.
class BatchCopy {
 public:
  BatchCopy(RunContext& run, const StageDefinition& stage)
      : run_(run), stage_(stage), block_(run, stage) {}

  bool run() {
    database::Query& reader = run_.reader;
    run_.status(stage_.firstStatus);
    reader.clear();
    for (const std::string& line : stage_.select) reader.add(line);
    reader.open();
    // Always resets the counter even when the selection is empty; WhenRows waits until a row is
    // known to exist. With neither, the count goes on from the previous stage.
    if (stage_.counterStart == CounterStart::Always) run_.counter = 0;
    // Returning before prepare() leaves the writer's statement untouched when there is nothing to
    // copy.
    if (reader.eof()) {
      reader.close();
      return false;
    }
    if (stage_.counterStart == CounterStart::WhenRows) run_.counter = 0;
    prepare();
    try {
      for (; !reader.eof(); reader.next()) copyRow();
    } catch (...) {
      // What the rows before the failing one wrote is written, as if each
      // row had gone on its own; a failure there is the first one.
      flush();
      throw;
    }
    // Writes the last, usually shorter batch. The writer is closed only afterwards, since each
    // flush executes the same prepared statement.
    flush();
    run_.writer.close();
    reader.close();
    return true;
  }

 private:
  void prepare() {
    database::Query& reader = run_.reader;
    database::Query& writer = run_.writer;
    // The text must be set before the parameter handles are taken from the writer below.
    writer.setPositionalText(block_.text());
    for (const std::size_t j : block_.valueSlots()) {
      const Column& column = stage_.columns[j];
      std::optional<database::Field> field;
      // A column the origin lacks is only noted here. bindColumns() decides what it means: null
      // for an Optional column, a failed read for a Copied or Translated one.
      if (const auto index = reader.findField(column.originField()))
        field = reader.field(*index);
      columns_.push_back({&column, field});
    }
    for (const Filter& filter : stage_.filters)
      filterFields_.push_back(reader.field(filter.field));
    found_.assign(stage_.filters.size(), 0);
    if (stage_.newKey) originKey_ = reader.field(stage_.newKey->keyColumn);
    if (stage_.familySource)
      originKey_ = reader.field(stage_.familySource->keyColumn);
    for (const std::string_view name : stage_.kept)
      keptFields_.push_back(reader.field(name));
    // Must equal 1 + rows * perRow_ as Block counts it. With 62 rows of 5 values and an origin key
    // that is 1 + 62 * 6 = 373.
    const int count = 1 + block_.rows() * (static_cast<int>(columns_.size()) +
                                           (block_.returnsKeys() ? 1 : 0) +
                                           (stage_.familySource ? 1 : 0));
    parameters_.reserve(static_cast<std::size_t>(count));
    for (int p = 0; p < count; ++p) parameters_.push_back(writer.param(p));
    pending_.resize(static_cast<std::size_t>(block_.rows()));
  }

  void copyRow() {
    // Counted before the filters, so that rows left out also move the progress bar.
    run_.progressBar.rowsRead();
    if (stage_.count == Count::EveryRowRead) {
      ++run_.counter;
      run_.progress(stage_.rowPrefix);
    }
    for (std::size_t i = 0; i < stage_.filters.size(); ++i) {
      // The first filter without a mapping ends the row, which is therefore reported under one
      // reason only. No slot has been taken yet, so the next row uses the same one.
      found_[i] = run_.mapping.FindMapping(stage_.filters[i].kind,
                                           filterFields_[i].asInteger());
      if (found_[i] <= 0) {
        run_.summary.leftOut(stage_.table, stage_.filters[i].reason);
        return;
      }
    }
    if (stage_.count == Count::CopiedRows) {
      ++run_.counter;
      run_.progress(stage_.rowPrefix);
    }

    // The row's slot. rows_ moves on only once the row is fully bound, so a row that fails while
    // binding is not part of the flush that follows.
    const int row = rows_;
    PendingRow& pending = pending_[static_cast<std::size_t>(row)];
    if (originKey_) {
      pending.originKey = originKey_->asInteger();
      parameters_[block_.originKeyParameter(row)].setInteger(pending.originKey);
    }
    // The event key is the mapping found by the first filter, so a family source stage needs at
    // least one filter and the event's must come first.
    if (stage_.familySource)
      parameters_[block_.eventParameter(row)].setInteger(found_.front());
    try {
      bindColumns(row);
    } catch (...) {
      // The row's mapping comes before its columns: a column the origin
      // cannot give loses the row, not its mapping.
      flush();
      // The flush above wrote the earlier rows: for a failure in slot 5, rows 0 to 4. It leaves
      // nothing pending, so the flush in run() does nothing more when the error reaches it.
      recordBeforeColumns(pending.originKey);
      throw;
    }
    // Slots are reused from batch to batch, so the previous row's values have to go first.
    pending.kept.clear();
    for (const database::Field& field : keptFields_)
      pending.kept.push_back(field.isNull() ? std::nullopt
                                            : std::optional(field.asInteger()));
    if (++rows_ == block_.rows()) flush();
  }

  void bindColumns(int row) {
    for (std::size_t v = 0; v < columns_.size(); ++v) {
      const OriginColumn& origin = columns_[v];
      const Column& column = *origin.column;
      database::Parameter& parameter =
          parameters_[block_.valueParameter(row, v)];
      switch (column.source) {
        case Source::Optional:
          // Null is the starting value, so a column missing from the origin needs no further step.
          parameter.setNull();
          if (!origin.field) break;
          try {
            bindValue(column, *origin.field, parameter, run_.blobBuffer);
          } catch (...) {
            // An older origin may hold what this column cannot read: null.
            parameter.setNull();
          }
          break;
        case Source::Copied:
          // A required column missing from the origin: the read throws.
          bindValue(column,
                    origin.field ? *origin.field
                                 : run_.reader.field(column.originField()),
                    parameter, run_.blobBuffer);
          break;
        case Source::Translated: {
          const database::Field field =
              origin.field ? *origin.field
                           : run_.reader.field(column.originField());
          if (column.nullTested && field.isNull()) {
            parameter.setNull();
            break;
          }
          // A reference without a mapping becomes null; keeping the origin key could point at an
          // unrelated destination row. A row still waiting in the batch has no mapping yet, so a
          // reference to it also ends up null here.
          const int key =
              run_.mapping.FindMapping(column.mapping, field.asInteger());
          if (key > 0)
            parameter.setInteger(key);
          else
            parameter.setNull();
          break;
        }
        // Not reached for the slots Block chose, because columns_ holds only the sources
        // bindsValue() accepts.
        default:
          break;
      }
    }
  }

  // What the row does before its columns are read, when its columns cannot
  // be: a source's mapping stays recorded.
  void recordBeforeColumns(int originKey) {
    if (stage_.familySource) {
      const FamilySourceUpdate& f = *stage_.familySource;
      // A query of its own, because run_.writer still holds the prepared block.
      database::Query lookup(run_.destination);
      lookup.add("select " + std::string(f.keyColumn) + " from " +
                 std::string(stage_.table));
      lookup.add(" where " + std::string(f.eventColumn) + "=:event AND " +
                 std::string(f.folderColumn) + "=:folder AND " +
                 std::string(f.typeColumn) + "='F'");
      lookup.param("event").setInteger(found_.front());
      lookup.param("folder").setInteger(run_.destinationFolder);
      lookup.execute();
      if (!lookup.eof())
        run_.mapping.RecordMapping(kSource, originKey,
                                   lookup.field(0).asInteger());
    } else if (stage_.newKey && stage_.newKey->recordBeforeInsert) {
      // The block that would have drawn the key does not run for this row, so the key is allocated
      // here. Stages that record after the insert leave no mapping for a failed row.
      run_.mapping.RecordMapping(
          stage_.newKey->kind, originKey,
          run_.mapping.AllocateKey(stage_.newKey->table));
    }
  }

  // Writes the pending rows, one statement for all of them.
  void flush() {
    if (rows_ == 0) return;
    const int rows = rows_;
    // Reset before the statement runs: if execute() throws, the flush in run()'s catch finds
    // nothing pending and does not send the same batch a second time.
    rows_ = 0;
    parameters_[0].setInteger(rows);
    database::Query& writer = run_.writer;
    writer.execute();
    // Without returned keys there is no mapping to note and no row to tell apart, so the batch is
    // counted as a whole.
    if (!block_.returnsKeys()) {
      run_.summary.copied(stage_.table, rows);
      return;
    }
    for (int row = 0; row < rows; ++row) {
      const database::Field key = writer.field(row);
      const PendingRow& pending = pending_[static_cast<std::size_t>(row)];
      if (key.isNull()) {
        // A family source whose copy the destination does not hold.
        run_.summary.leftOut(stage_.table,
                             "source familiale absente de la base de "
                             "destination");
        continue;
      }
      const int newKey = key.asInteger();
      // The block has already inserted the mapping row in the database; this hands the same pair
      // to the mapping object.
      run_.mapping.remember(stage_.familySource ? kSource : stage_.newKey->kind,
                            pending.originKey, newKey);
      // Called while the block's outputs are still being read, so the callback must not use
      // run_.writer. It can collect keys and kept values for a later updateByKey().
      if (stage_.written) stage_.written(newKey, pending.kept);
      run_.summary.copied(stage_.table);
    }
  }

  RunContext& run_;
  const StageDefinition& stage_;
  Block block_;
  std::vector<OriginColumn> columns_;  // the bound values, in block order
  std::vector<database::Field> filterFields_;
  // Mappings found for the current row, in the order of stage_.filters.
  std::vector<int> found_;
  std::optional<database::Field> originKey_;
  std::vector<database::Field> keptFields_;
  std::vector<database::Parameter> parameters_;
  std::vector<PendingRow> pending_;
  int rows_ = 0;  // rows waiting for their batch
};

}  // namespace

bool copyRows(RunContext& run, const StageDefinition& stage) {
  return BatchCopy(run, stage).run();
}

// Sets `column` to the given value, or to null when there is none, in the row whose `keyColumn`
// matches. Names go into the text unquoted, so they must be plain identifiers. Updates run in list
// order: if a key occurs twice, its last value stays.
void updateByKey(RunContext& run, std::string_view table,
                 std::string_view keyColumn, std::string_view column,
                 const std::vector<std::pair<int, std::optional<int>>>& rows) {
  if (rows.empty()) return;
  // An update takes two contexts.
  const int perBlock =
      std::min<int>(kBlockContexts / 2, static_cast<int>(rows.size()));
  // For 300 rows perBlock is 125, and the same prepared block runs three times with n = 125, 125
  // and 50.
  std::string sql = "execute block (n integer = ?";
  for (int i = 0; i < perBlock; ++i)
    sql += ", k" + std::to_string(i) + " integer = ?, v" + std::to_string(i) +
           " type of column " + std::string(table) + "." + std::string(column) +
           " = ?";
  sql += ") as begin\n";
  for (int i = 0; i < perBlock; ++i)
    sql += "if (n > " + std::to_string(i) + ") then update " +
           std::string(table) + " set " + std::string(column) + "=:v" +
           std::to_string(i) + " where " + std::string(keyColumn) + "=:k" +
           std::to_string(i) + ";\n";
  sql += "end";
  database::Query& writer = run.writer;
  writer.setPositionalText(sql);
  std::vector<database::Parameter> parameters;
  for (int p = 0; p < 1 + 2 * perBlock; ++p)
    parameters.push_back(writer.param(p));
  for (std::size_t start = 0; start < rows.size(); start += perBlock) {
    const int count =
        static_cast<int>(std::min<std::size_t>(perBlock, rows.size() - start));
    parameters[0].setInteger(count);
    for (int i = 0; i < count; ++i) {
      const auto& [key, value] = rows[start + static_cast<std::size_t>(i)];
      // After n the parameters alternate: key i sits at 1 + 2i and its value at 2 + 2i, so row 3
      // uses 7 and 8.
      parameters[1 + 2 * i].setInteger(key);
      if (value)
        parameters[2 + 2 * i].setInteger(*value);
      else
        parameters[2 + 2 * i].setNull();
    }
    writer.execute();
    // Lets the window repaint between blocks; a single block still holds it until it returns.
    run.report.processPendingMessages();
  }
  writer.close();
}

}  // namespace importing
