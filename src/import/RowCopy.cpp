#include "import/RowCopy.h"

#include <optional>

namespace importing {
namespace {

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
  if (column.use == Use::Reference) {
    parameter.setInteger(field.asInteger());
    return;
  }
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

// A column with its origin field (none when the origin lacks it) and its
// parameter, resolved once per stage.
struct BoundColumn {
  const Column* column;
  std::optional<database::Field> field;
  database::Parameter parameter;
};

}  // namespace

bool copyRows(RunContext& run, const StageDefinition& stage) {
  database::Query& reader = run.reader;
  database::Query& writer = run.writer;

  run.status(stage.firstStatus);
  reader.clear();
  for (const std::string& line : stage.select) reader.add(line);
  reader.open();
  if (stage.counterStart == CounterStart::Always) run.counter = 0;
  if (reader.eof()) {
    reader.close();
    return false;
  }
  if (stage.counterStart == CounterStart::WhenRows) run.counter = 0;
  writer.clear();
  for (const std::string& line : stage.insert) writer.add(line);
  if (stage.onFirstRow) stage.onFirstRow();

  std::vector<BoundColumn> columns;
  columns.reserve(stage.columns.size());
  for (const Column& column : stage.columns) {
    std::optional<database::Field> field;
    if (const auto index = reader.findField(column.name))
      field = reader.field(*index);
    columns.push_back({&column, field, writer.param(column.name)});
  }
  std::vector<database::Field> filterFields;
  for (const Filter& filter : stage.filters)
    filterFields.push_back(reader.field(filter.field));
  std::vector<int> found(stage.filters.size(), 0);
  std::optional<database::Field> originKey;
  std::optional<database::Parameter> keyParameter;
  if (stage.newKey) {
    originKey = reader.field(stage.newKey->keyColumn);
    keyParameter = writer.param(stage.newKey->keyColumn);
  }
  std::optional<database::Parameter> marker;
  if (!stage.markerParameter.empty())
    marker = writer.param(stage.markerParameter);

  for (; !reader.eof(); reader.next()) {
    run.progressBar.rowsRead();
    if (stage.count == Count::EveryRowRead) {
      ++run.counter;
      run.progress(stage.rowPrefix);
    }
    bool copied = true;
    for (std::size_t i = 0; i < stage.filters.size() && copied; ++i) {
      found[i] = run.mapping.FindMapping(stage.filters[i].kind,
                                         filterFields[i].asInteger());
      copied = found[i] > 0;
      if (!copied) run.summary.leftOut(stage.table, stage.filters[i].reason);
    }
    if (!copied) continue;
    if (stage.count == Count::CopiedRows) {
      ++run.counter;
      run.progress(stage.rowPrefix);
    }
    if (stage.beforeBinding && !stage.beforeBinding(found)) copied = false;

    int newKey = 0;
    if (stage.newKey) {
      newKey = run.mapping.AllocateKey(stage.newKey->table);
      keyParameter->setInteger(newKey);
      if (stage.newKey->recordBeforeInsert)
        run.mapping.RecordMapping(stage.newKey->kind, originKey->asInteger(),
                                  newKey);
    }
    for (BoundColumn& bound : columns) {
      const Column& column = *bound.column;
      if (column.use == Use::Optional) {
        bound.parameter.setNull();
        if (!bound.field) continue;
        try {
          bindValue(column, *bound.field, bound.parameter, run.blobBuffer);
        } catch (...) {
          // An older origin may hold what this column cannot read: null.
          bound.parameter.setNull();
        }
      } else if (bound.field) {
        bindValue(column, *bound.field, bound.parameter, run.blobBuffer);
      } else {
        reader.field(column.name);  // a required column is missing: throws
      }
    }
    if (marker) marker->setInteger(run.markerKey);
    writer.execute();
    if (stage.newKey && !stage.newKey->recordBeforeInsert)
      run.mapping.RecordMapping(stage.newKey->kind, originKey->asInteger(),
                                newKey);
    if (copied) run.summary.copied(stage.table);
  }
  writer.close();
  reader.close();
  return true;
}

}  // namespace importing
