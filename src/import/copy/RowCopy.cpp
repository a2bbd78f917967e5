#include "import/copy/RowCopy.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>

#include "import/copy/BlockStatement.h"
#include "import/copy/OriginStream.h"

namespace importing {

Column copied(std::string_view column, Kind kind, Conversion conversion) {
  return {column, Source::Copied, {}, kind, MappingKind::Individual,
          true,   conversion};
}

Column optional(std::string_view column, Kind kind, Conversion conversion) {
  return {column, Source::Optional, {}, kind, MappingKind::Individual,
          true,   conversion};
}

Column translated(std::string_view column, MappingKind mapping,
                  std::string_view field, bool nullTested) {
  return {column,  Source::Translated, field, Kind::Integer,
          mapping, nullTested};
}

Column whenKnown(std::string_view column, MappingKind mapping) {
  return {column, Source::TranslatedWhenKnown, {}, Kind::Integer, mapping};
}

std::string FamilySourceUpdate::where(const std::string& event,
                                      const std::string& folder) const {
  return " where " + std::string(eventColumn) + "=" + event + " and " +
         std::string(folderColumn) + "=" + folder + " and " +
         std::string(typeColumn) + "='F'";
}

void convertText(std::string& text, Conversion conversion) {
  if (conversion == Conversion::EventType) {
    // The four event codes that arrive under their GEDCOM tag.
    if (text == "TITR")
      text = "TITL";
    else if (text == "INHU")
      text = "BURI";
    else if (text == "BENE")
      text = "BLES";
    else if (text == "DIPL")
      text = "GRAD";
  } else if (conversion == Conversion::Cut25 && text.size() > 25) {
    // ISO8859_1 holds one byte per character.
    text.resize(25);
  }
}

std::string_view StageDefinition::keyColumn() const {
  if (newKey) return newKey->keyColumn;
  if (familySource) return familySource->keyColumn;
  for (const Column& column : columns)
    if (column.source == Source::ServerKey) return column.column;
  return {};
}

Column literal(std::string_view column, std::string text) {
  Column c{column, Source::Literal};
  c.literal = std::move(text);
  return c;
}

Column unsetReference(std::string_view column, std::string text,
                      MappingKind refersTo) {
  Column c = literal(column, std::move(text));
  c.refersTo = refersTo;
  return c;
}

namespace {

std::string upper(std::string_view name) {
  std::string text(name);
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

RowShape rowShape(const StageDefinition& copy, const FolderKeys& keys,
                  int markerKey) {
  RowShape shape;
  shape.table = std::string(copy.table);
  shape.keyColumn = upper(copy.keyColumn());
  if (copy.keyless) shape.textColumn = upper(copy.keyless->textColumn);
  for (const Column& column : copy.columns) {
    switch (column.source) {
      case Source::Translated:
      case Source::TranslatedWhenKnown:
        shape.references.push_back({upper(column.column), column.mapping});
        break;
      case Source::Literal:
        if (column.refersTo)
          shape.references.push_back({upper(column.column), *column.refersTo});
        else if (column.literal != "'now'")  // the destination's clock
          shape.literals.emplace_back(upper(column.column), column.literal);
        break;
      case Source::Marker:
        shape.literals.emplace_back(upper(column.column),
                                    std::to_string(markerKey));
        shape.markerColumn = upper(column.column);
        break;
      default:
        break;
    }
  }
  if (const auto& family = copy.familySource) {
    shape.references.push_back(
        {upper(family->eventColumn), MappingKind::FamilyEvent});
    shape.literals.emplace_back(upper(family->folderColumn),
                                keys.destinationText());
    shape.literals.emplace_back(upper(family->typeColumn), "'F'");
  }
  return shape;
}

RowShape triggeredShape(const StageDefinition& copy, const FolderKeys& keys) {
  const TriggeredRow& made = *copy.triggered;
  RowShape shape;
  shape.table = std::string(made.table);
  shape.keyColumn = upper(made.keyColumn);
  shape.references.push_back({upper(made.linkColumn), copy.newKey->kind});
  shape.literals.emplace_back(upper(made.folderColumn), keys.destinationText());
  shape.literals.emplace_back(upper(made.typeColumn),
                              std::string(made.typeValue));
  return shape;
}

namespace {

// How far the origin is read ahead of the copy, in rows.
constexpr std::size_t kRowsAhead = 1024;

// Binds an origin value read with the column's kind, its null flag
// included; a value the origin could not give raises that error here.
void bindValue(const Column& column, const OriginValue& value,
               database::Parameter& parameter) {
  if (value.error) std::rethrow_exception(value.error);
  if (value.isNull) {
    parameter.setNull();
    return;
  }
  switch (column.kind) {
    case Kind::Integer:
      parameter.setInteger(static_cast<std::int32_t>(value.integer));
      break;
    case Kind::Text: {
      std::string text = value.bytes;
      convertText(text, column.conversion);
      parameter.setText(text);
      break;
    }
    case Kind::Double:
      parameter.setDouble(value.real);
      break;
    case Kind::DateTime:
      parameter.setTimestamp(value.stamp);
      break;
    case Kind::Blob:
      parameter.setBlob(value.bytes);
      break;
  }
}

// An origin key or a filter's field: an integer, a null reading 0.
int integerOf(const OriginValue& value) {
  if (value.error) std::rethrow_exception(value.error);
  return static_cast<int>(value.integer);
}

// A key to translate is read as an integer; any other value as it is bound.
Kind readOf(const Column& column) {
  if (column.source == Source::Translated ||
      column.source == Source::TranslatedWhenKnown)
    return Kind::Integer;
  return column.kind;
}

// What the run must know of a pending row once its batch is written.
struct PendingRow {
  std::optional<int> originKey;
  std::vector<std::optional<int>> kept;
  // A keyless row: the key it hangs on, as written, and its text.
  std::optional<int> keylessKey;
  std::optional<std::string> text;
  // Its references as the record keeps them, in its shape's order; those
  // translated once every row of the stage is written wait with the origin
  // key to translate.
  std::vector<std::optional<int>> references;
  std::vector<std::pair<std::size_t, int>> translatedLater;
};

// A written row whose references are not all final yet.
struct LaterRow {
  std::optional<int> originKey;
  int key = 0;
  std::vector<std::optional<int>> references;
  std::vector<std::pair<std::size_t, int>> translatedLater;
};

// Copies the origin rows of one stage in batches.
class BatchCopy {
 public:
  BatchCopy(RunContext& run, const StageDefinition& stage)
      : run_(run),
        stage_(stage),
        block_(stage, BlockTarget{run, run.markerKey, run.destination}) {
    const RowShape shape = rowShape(stage, run, run.markerKey);
    shape_ = run.record.shape(shape);
    if (stage.triggered)
      triggeredShape_ = run.record.shape(triggeredShape(stage, run));
    // Where each reference of the shape comes from: a bound column, or a
    // value of the statement.
    const std::vector<std::size_t>& slots = block_.valueSlots();
    referenceOfSlot_.assign(slots.size(), kNoReference);
    for (const Column& column : stage.columns) {
      if (column.source == Source::Translated ||
          column.source == Source::TranslatedWhenKnown) {
        for (std::size_t v = 0; v < slots.size(); ++v)
          if (stage.columns[slots[v]].column == column.column)
            referenceOfSlot_[v] = fixedReferences_.size();
        fixedReferences_.push_back(std::nullopt);
      } else if (column.source == Source::Literal && column.refersTo) {
        fixedReferences_.push_back(std::stoi(column.literal));
      }
    }
    // The family source's event comes last.
    if (stage.familySource) fixedReferences_.push_back(std::nullopt);
    for (const ShapeReference& reference : shape.references)
      kindOfReference_.push_back(reference.target);
  }

  bool run() {
    database::Query& reader = run_.reader;
    run_.status(stage_.firstStatus);
    openReader();
    if (stage_.counterStart == CounterStart::Always) run_.counter = 0;
    if (reader.eof()) {
      reader.close();
      return false;
    }
    if (stage_.counterStart == CounterStart::WhenRows) run_.counter = 0;
    prepareWriter();
    {
      OriginStream origin(reader, requests_, kRowsAhead);
      try {
        OriginRow row;
        while (origin.next(row, run_.report)) copyRow(row);
      } catch (...) {
        // What the rows before the failing one wrote is written, as if each
        // row had gone on its own; a failure there is the first one.
        flush();
        throw;
      }
    }
    flush();
    run_.writer.close();
    reader.close();
    recordLaterRows();
    if (stage_.afterRows) stage_.afterRows(run_);
    return true;
  }

 private:
  // The stage's select, with the short content of its blobs beside them.
  void openReader() {
    database::Query& reader = run_.reader;
    const auto setText = [&reader](const std::vector<std::string>& lines) {
      reader.clear();
      for (const std::string& line : lines) reader.add(line);
    };
    setText(stage_.select);
    for (const std::size_t j : block_.valueSlots()) {
      const Column& column = stage_.columns[j];
      requests_.push_back({column.originField(), readOf(column),
                           column.source == Source::Optional});
    }
    std::vector<std::string_view> blobs;
    std::vector<std::size_t> blobRequests;
    for (std::size_t r = 0; r < requests_.size(); ++r)
      if (requests_[r].read == Kind::Blob) {
        blobs.push_back(requests_[r].name);
        blobRequests.push_back(r);
      }
    if (!blobs.empty()) {
      reader.prepare();
      std::vector<std::string> names;
      setText(inlineBlobs(reader, stage_.select, blobs, names));
      for (std::size_t b = 0; b < blobs.size(); ++b)
        requests_[blobRequests[b]].inlineName = names[b];
    }
    reader.open();
    firstFilter_ = requests_.size();
    for (const Filter& filter : stage_.filters)
      requests_.push_back({filter.field, Kind::Integer});
    originKey_ = requests_.size();
    if (stage_.newKey)
      requests_.push_back({stage_.newKey->keyColumn, Kind::Integer});
    else if (stage_.familySource)
      requests_.push_back({stage_.familySource->keyColumn, Kind::Integer});
    else if (!stage_.keyColumn().empty())
      // A key the destination gives: the origin's own, for the record.
      requests_.push_back({stage_.keyColumn(), Kind::Integer, true});
    else
      originKey_ = kNoOriginKey;
    firstKept_ = requests_.size();
    for (const std::string_view name : stage_.kept)
      requests_.push_back({name, Kind::Integer});
    if (stage_.keyless) {
      keylessKey_ = slotOf(stage_.keyless->keyColumn);
      keylessText_ = slotOf(stage_.keyless->textColumn);
    }
  }

  // The value slot of a column the stage binds.
  std::size_t slotOf(std::string_view column) const {
    const std::vector<std::size_t>& slots = block_.valueSlots();
    for (std::size_t v = 0; v < slots.size(); ++v)
      if (stage_.columns[slots[v]].column == column) return v;
    throw std::logic_error("no bound column " + std::string(column));
  }

  void prepareWriter() {
    database::Query& writer = run_.writer;
    writer.setPositionalText(block_.text());
    found_.assign(stage_.filters.size(), 0);
    const int count = block_.parameterCount();
    parameters_.reserve(static_cast<std::size_t>(count));
    for (int p = 0; p < count; ++p) parameters_.push_back(writer.param(p));
    pending_.resize(static_cast<std::size_t>(block_.rows()));
  }

  bool keyed() const { return stage_.newKey || stage_.familySource; }

  void copyRow(const OriginRow& origin) {
    run_.progressBar.rowsRead();
    if (stage_.count == Count::EveryRowRead) {
      ++run_.counter;
      run_.progress(stage_.rowPrefix);
    }
    for (std::size_t i = 0; i < stage_.filters.size(); ++i) {
      found_[i] = run_.mapping.findMapping(stage_.filters[i].kind,
                                           integerOf(origin[firstFilter_ + i]));
      if (found_[i] <= 0) {
        run_.summary.leftOut(stage_.table, stage_.filters[i].reason);
        return;
      }
    }
    if (run_.merge && alreadyThere(origin)) return;
    if (stage_.count == Count::CopiedRows) {
      ++run_.counter;
      run_.progress(stage_.rowPrefix);
    }

    const int row = rows_;
    PendingRow& pending = pending_[static_cast<std::size_t>(row)];
    pending.originKey.reset();
    pending.references = fixedReferences_;
    pending.translatedLater.clear();
    if (originKey_ != kNoOriginKey) {
      if (keyed()) {
        pending.originKey = integerOf(origin[originKey_]);
        parameters_[block_.originKeyParameter(row)].setInteger(
            *pending.originKey);
      } else if (!origin[originKey_].error && !origin[originKey_].isNull) {
        pending.originKey = static_cast<int>(origin[originKey_].integer);
      }
    }
    if (stage_.familySource) {
      parameters_[block_.eventParameter(row)].setInteger(found_.front());
      const auto made = run_.madeByTrigger.find(found_.front());
      if (made != run_.madeByTrigger.end())
        parameters_[block_.madeKeyParameter(row)].setInteger(made->second);
      else
        parameters_[block_.madeKeyParameter(row)].setNull();
      pending.references.back() = found_.front();
    }
    try {
      bindColumns(origin, row, pending);
    } catch (...) {
      // What the rows before the failing one wrote is written, as if each
      // row had gone on its own.
      flush();
      throw;
    }
    if (stage_.keyless) noteKeyless(origin, pending);
    pending.kept.clear();
    for (std::size_t k = firstKept_; k < origin.size(); ++k) {
      const OriginValue& value = origin[k];
      if (value.error) std::rethrow_exception(value.error);
      const bool done =
          std::find(translatedNow_.begin(), translatedNow_.end(),
                    stage_.kept[k - firstKept_]) != translatedNow_.end();
      pending.kept.push_back(
          value.isNull || done
              ? std::nullopt
              : std::optional(static_cast<int>(value.integer)));
    }
    if (++rows_ == block_.rows()) flush();
  }

  // An import that merges: a row the destination holds already is not
  // written; the record names the row it became. A family source is only
  // ever the one the destination made for an event the run wrote.
  bool alreadyThere(const OriginRow& origin) {
    const PresentRows& present = run_.merge->present;
    if (stage_.keyless) {
      const OriginValue& key = origin[keylessKey_];
      const OriginValue& text = origin[keylessText_];
      if (key.error || key.isNull || text.error) return false;
      if (!present.holdsKeyless(
              stage_.table, static_cast<std::int32_t>(key.integer),
              text.isNull ? std::nullopt : std::optional(text.bytes)))
        return false;
      run_.summary.merged(stage_.table);
      return true;
    }
    if (originKey_ == kNoOriginKey) return false;
    const OriginValue& key = origin[originKey_];
    if (key.error || key.isNull) return false;
    if (const auto into = present.find(
            stage_.table, static_cast<std::int32_t>(key.integer))) {
      run_.record.merged({std::string(stage_.table),
                          static_cast<std::int32_t>(key.integer), *into});
      run_.summary.merged(stage_.table);
      return true;
    }
    if (stage_.familySource &&
        present.isPresent(kindTable(MappingKind::FamilyEvent).table,
                          found_.front())) {
      run_.summary.leftOut(stage_.table,
                           "source familiale absente de la base de "
                           "destination");
      return true;
    }
    return false;
  }

  void bindColumns(const OriginRow& origin, int row, PendingRow& pending) {
    translatedNow_.clear();
    const std::vector<std::size_t>& slots = block_.valueSlots();
    for (std::size_t v = 0; v < slots.size(); ++v) {
      const Column& column = stage_.columns[slots[v]];
      const OriginValue& value = origin[v];
      database::Parameter& parameter =
          parameters_[block_.valueParameter(row, v)];
      switch (column.source) {
        case Source::Optional:
          // An older origin may lack the column or hold what it cannot
          // read: null.
          if (value.error || value.isNull)
            parameter.setNull();
          else
            bindValue(column, value, parameter);
          break;
        case Source::Copied:
          bindValue(column, value, parameter);
          break;
        case Source::Translated: {
          if (value.error) std::rethrow_exception(value.error);
          if (column.nullTested && value.isNull) {
            parameter.setNull();
            break;
          }
          const int key = run_.mapping.findMapping(
              column.mapping, static_cast<int>(value.integer));
          if (key > 0) {
            parameter.setInteger(key);
            pending.references[referenceOfSlot_[v]] = key;
          } else {
            parameter.setNull();
          }
          break;
        }
        case Source::TranslatedWhenKnown: {
          if (value.error) std::rethrow_exception(value.error);
          if (value.isNull) {
            parameter.setNull();
            break;
          }
          const int key = run_.mapping.findMapping(
              column.mapping, static_cast<int>(value.integer));
          if (key > 0) {
            parameter.setInteger(key);
            translatedNow_.push_back(column.originField());
            pending.references[referenceOfSlot_[v]] = key;
          } else {
            parameter.setInteger(static_cast<std::int32_t>(value.integer));
            pending.translatedLater.emplace_back(
                referenceOfSlot_[v], static_cast<int>(value.integer));
          }
          break;
        }
        default:
          break;
      }
    }
  }

  // A keyless row is recorded by the key it hangs on, as bound, and its
  // text.
  void noteKeyless(const OriginRow& origin, PendingRow& pending) {
    const OriginValue& key = origin[keylessKey_];
    pending.originKey.reset();
    pending.keylessKey.reset();
    if (!key.error && !key.isNull) {
      pending.originKey = static_cast<int>(key.integer);
      const int found = run_.mapping.findMapping(
          stage_.columns[block_.valueSlots()[keylessKey_]].mapping,
          *pending.originKey);
      if (found > 0) pending.keylessKey = found;
    }
    const OriginValue& text = origin[keylessText_];
    pending.text.reset();
    if (!text.error && !text.isNull) pending.text = text.bytes;
  }

  // Writes the pending rows, one statement for all of them, and notes each
  // row written in the run's record.
  void flush() {
    if (rows_ == 0) return;
    const int rows = rows_;
    rows_ = 0;
    parameters_[0].setInteger(rows);
    database::Query& writer = run_.writer;
    writer.execute();
    for (int row = 0; row < rows; ++row) {
      const PendingRow& pending = pending_[static_cast<std::size_t>(row)];
      if (stage_.keyless) {
        if (pending.keylessKey)
          run_.record.wroteKeyless(shape_, pending.originKey,
                                   pending.references, pending.text);
        run_.summary.copied(stage_.table);
        continue;
      }
      const database::Field key = writer.field(block_.keyOutput(row));
      if (key.isNull()) {
        // A family source whose copy the destination does not hold.
        run_.summary.leftOut(stage_.table,
                             "source familiale absente de la base de "
                             "destination");
        continue;
      }
      const int newKey = key.asInteger();
      if (keyed())
        run_.mapping.remember(
            stage_.familySource ? MappingKind::Source : stage_.newKey->kind,
            pending.originKey.value_or(0), newKey);
      if (pending.translatedLater.empty())
        run_.record.wrote(shape_, pending.originKey, newKey,
                          pending.references);
      else
        later_.push_back({pending.originKey, newKey, pending.references,
                          pending.translatedLater});
      if (stage_.triggered) {
        const database::Field made = writer.field(block_.triggeredOutput(row));
        if (!made.isNull()) {
          run_.record.wrote(*triggeredShape_, std::nullopt, made.asInteger(),
                            {newKey});
          run_.madeByTrigger[newKey] = made.asInteger();
        }
      }
      if (stage_.written) stage_.written(newKey, pending.kept);
      run_.summary.copied(stage_.table);
    }
  }

  // The rows whose references the stage translates once all its rows are
  // written (the parents of individuals): recorded with those translations,
  // as the stage makes them.
  void recordLaterRows() {
    for (LaterRow& row : later_) {
      for (const auto& [reference, originKey] : row.translatedLater) {
        const int key =
            run_.mapping.findMapping(kindOfReference_[reference], originKey);
        row.references[reference] = key > 0 ? std::optional(key) : std::nullopt;
      }
      run_.record.wrote(shape_, row.originKey, row.key, row.references);
    }
    later_.clear();
  }

  RunContext& run_;
  const StageDefinition& stage_;
  Block block_;
  int shape_ = 0;
  std::optional<int> triggeredShape_;
  static constexpr std::size_t kNoReference = static_cast<std::size_t>(-1);
  // The shape's reference of each bound value, when it is one; the values
  // of those the statement sets.
  std::vector<std::size_t> referenceOfSlot_;
  std::vector<std::optional<int>> fixedReferences_;
  std::vector<MappingKind> kindOfReference_;
  std::vector<LaterRow> later_;
  // What each origin row gives: the bound values in block order, then the
  // filters' fields, the origin key, the kept fields.
  std::vector<FieldRequest> requests_;
  static constexpr std::size_t kNoOriginKey = static_cast<std::size_t>(-1);
  std::size_t firstFilter_ = 0;
  std::size_t originKey_ = 0;
  std::size_t firstKept_ = 0;
  std::size_t keylessKey_ = 0, keylessText_ = 0;  // value slots
  std::vector<int> found_;
  // The fields of the row being bound that went in already translated.
  std::vector<std::string_view> translatedNow_;
  std::vector<database::Parameter> parameters_;
  std::vector<PendingRow> pending_;
  int rows_ = 0;  // rows waiting for their batch
};

}  // namespace

bool copyRows(RunContext& run, const StageDefinition& stage) {
  return BatchCopy(run, stage).run();
}

void updateByKey(RunContext& run, std::string_view table,
                 std::string_view keyColumn, std::string_view column,
                 const std::vector<std::pair<int, std::optional<int>>>& rows) {
  if (rows.empty()) return;
  database::BlockLayout layout;
  layout.inputs = {"integer", "type of column " + std::string(table) + "." +
                                  std::string(column)};
  layout.statements = [&](int, const std::vector<std::string>& values,
                          const std::vector<std::string>&) {
    return "update " + std::string(table) + " set " + std::string(column) +
           "=" + values[1] + " where " + std::string(keyColumn) + "=" +
           values[0] + ";\n";
  };
  // An update takes two contexts.
  const int perBlock =
      std::min({rowsPerBlock(run.destination.route()), kBlockContexts / 2,
                static_cast<int>(rows.size())});
  database::BlockBatch batch(run.destination, std::move(layout), perBlock);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& [key, value] = rows[i];
    batch.add([&key = key, &value = value](database::Parameter* p) {
      p[0].setInteger(key);
      if (value)
        p[1].setInteger(*value);
      else
        p[1].setNull();
    });
    if (i % static_cast<std::size_t>(perBlock) ==
        static_cast<std::size_t>(perBlock) - 1)
      run.report.processPendingMessages();
  }
  batch.flush();
}

}  // namespace importing
