#pragma once

// A stage's row copy as data: what it reads of the origin, what each column
// it writes takes, how its rows get their keys and which it leaves out, what
// ties its rows to the run. The statement builders and the record read it;
// the run's context is not needed to describe a copy.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/copy/ValueKind.h"
#include "import/record/RowKinds.h"
#include "import/record/RunRecord.h"

namespace importing {

struct RunContext;

// The folder keys of a run, validated, as statements write them.
struct FolderKeys {
  int originFolder = 0;       // DossierSource
  int destinationFolder = 0;  // DossierCible

  std::string originText() const { return std::to_string(originFolder); }
  std::string destinationText() const {
    return std::to_string(destinationFolder);
  }
};

// Where a destination column's value comes from.
enum class Source {
  NewKey,      // the row's new key from PROC_GET_CLEF_UNIQUE, taken before
               // the insert and recorded as the mapping of the origin key
  ServerKey,   // a key from PROC_GET_CLEF_UNIQUE inside the insert itself
  Copied,      // the origin value: null gives null, a value is read and
               // bound with its kind
  Optional,    // as Copied inside a silent guard; missing from the origin,
               // or unreadable: null
  Translated,  // the new key the mapping gives the origin key, null when
               // none (as the look-up of TQ_CONSANG inside a statement)
  TranslatedWhenKnown,  // the new key when the mapping already gives one,
                        // the origin value otherwise (a null stays null),
                        // left for the stage to translate (see `kept`)
  Literal,    // a text written into the statement: the folder key, a code
  Marker,     // the run's import marker key
  SurnameOf,  // NOM of the copied individual the column `field` names
};

enum class Conversion {
  None,
  EventType,  // TITR/INHU/BENE/DIPL become their GEDCOM tags
  Cut25,      // a title longer than 25 characters keeps its first 25
};

// One column a stage writes, in the order of its statement.
struct Column {
  std::string_view column;  // in the destination
  Source source;
  // The origin field read (Copied, Optional, Translated) or the column
  // whose copy is meant (SurnameOf); the destination column by default.
  std::string_view field = {};
  Kind kind = Kind::Integer;
  MappingKind mapping = MappingKind::Individual;  // Translated
  // Translated: an origin key read with no null test (a null reads as 0,
  // which no mapping gives), as the look-up binds it.
  bool nullTested = true;
  Conversion conversion = Conversion::None;
  std::string literal = {};  // Literal
  // A Literal that refers to a row of this kind, which the genealogy
  // application may set later (a picture's individual, written 0).
  std::optional<MappingKind> refersTo = {};

  std::string_view originField() const {
    return field.empty() ? column : field;
  }
};

// A copied text as the import writes it: an event code under its GEDCOM
// tag, a title cut to 25 characters.
void convertText(std::string& text, Conversion conversion);

// Shorthands for the column tables.
Column copied(std::string_view column, Kind kind,
              Conversion conversion = Conversion::None);
Column optional(std::string_view column, Kind kind,
                Conversion conversion = Conversion::None);
Column translated(std::string_view column, MappingKind mapping,
                  std::string_view field = {}, bool nullTested = false);
Column whenKnown(std::string_view column, MappingKind mapping);
Column literal(std::string_view column, std::string text);
// A value the run sets where the genealogy application keeps a reference.
Column unsetReference(std::string_view column, std::string text,
                      MappingKind refersTo);

// The row's own new key, recorded as its mapping.
struct NewKey {
  std::string_view table;      // name given to PROC_GET_CLEF_UNIQUE
  std::string_view keyColumn;  // the row's own key, in both databases
  MappingKind kind;            // mapping recorded for it
  // The mapping is recorded before the row is written rather than after.
  bool recordBeforeInsert = false;
};

// A row is copied only when the mapping of `field` under `kind` exists;
// `reason` tells the report why a row was left out.
struct Filter {
  MappingKind kind;
  std::string_view field;
  std::string_view reason;
  // The stage's select keeps only rows whose field an earlier stage that
  // copies every row it reads has mapped: the filter never leaves one out
  // (a preview need not look).
  bool keptBySelect = false;
};

enum class CounterStart {
  WhenRows,  // set to 0 when the origin returned rows
  Always,    // set to 0 whether or not rows came
  Continue,  // goes on from the previous stage
};

enum class Count {
  CopiedRows,   // after the filters
  EveryRowRead  // before the filters
};

// The family sources: no row is inserted; the destination's own family
// source of the copied family event is found, recorded as the mapping of
// the origin source (kind 6), and overwritten.
struct FamilySourceUpdate {
  std::string_view keyColumn;    // ID
  std::string_view eventColumn;  // DATA_ID: the copied family event
  std::string_view folderColumn;
  std::string_view typeColumn;  // TYPE_TABLE, "F"

  // The condition that finds it: `event` and `folder` as SQL expressions.
  std::string where(const std::string& event, const std::string& folder) const;
};

// A row the destination adds by itself for each row a stage writes (its
// trigger's): the run wrote it as much as the row itself. Found by the
// column that names the new row, in the destination folder, with its type.
struct TriggeredRow {
  std::string_view table;
  std::string_view keyColumn;
  std::string_view linkColumn;    // holds the new row's key
  std::string_view folderColumn;  // the destination folder
  std::string_view typeColumn;
  std::string_view typeValue;  // an SQL literal

  std::string condition() const {
    return std::string(typeColumn) + "=" + std::string(typeValue);
  }
};

// A row without a key of its own is named, in the run's record, by the key
// one of its columns holds (a translated reference) and by one of its texts.
struct KeylessRow {
  std::string_view keyColumn;
  std::string_view textColumn;
};

struct StageDefinition {
  std::string_view table;  // where the copies go, as the report names it
  std::string firstStatus;
  std::string rowPrefix;
  std::vector<std::string> select;  // origin reader lines
  std::vector<Column> columns;      // what each copied row writes
  std::optional<NewKey> newKey;
  std::optional<FamilySourceUpdate> familySource;
  std::vector<Filter> filters;
  CounterStart counterStart = CounterStart::WhenRows;
  Count count = Count::CopiedRows;
  // Origin integers kept for each copied row, handed to `written` with the
  // row's new key once the row is in the destination. A field that a
  // TranslatedWhenKnown column of the row wrote translated comes as null:
  // nothing is left to translate there.
  std::vector<std::string_view> kept;
  std::function<void(int newKey, const std::vector<std::optional<int>>& kept)>
      written;
  // What it does once its rows are written, when the origin gave any.
  std::function<void(RunContext&)> afterRows;
  std::optional<TriggeredRow> triggered;
  std::optional<KeylessRow> keyless;

  // The destination column that holds a written row's own key; empty for a
  // keyless row.
  std::string_view keyColumn() const;
};

// What ties the rows a copy writes to the run, as its record keeps it: its
// references as translated, the values it sets (folder, marker, types).
RowShape rowShape(const StageDefinition& copy, const FolderKeys& keys,
                  int markerKey);
// The same for the row the destination's trigger adds beside each row.
RowShape triggeredShape(const StageDefinition& copy, const FolderKeys& keys);

}  // namespace importing
