/*
 * Builds the insert statements that fill a database, fitted to whichever layout that database has,
 * and supplies keys and ISO8859_1 text for the rows. A SchemaInfo reads the system tables once; an
 * Inserter consults it only while being constructed and afterwards works from its own parameter
 * handles. For each row the caller sets values by column name and then calls execute(), which
 * writes the row, clears what was set and reports to the optional CommitPacer, so a commit falls
 * between two rows.
 */
#include "Writer.h"

#include <cctype>

namespace testdb::detail {

namespace {

// System-table names come back padded with blanks to a fixed width; unstripped, they would not
// match the plain names that hasTable() and hasColumn() are asked for.
std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string upper(std::string_view text) {
  std::string out(text);
  // The cast matters: a byte above 0x7f could be negative as a char, and toupper is undefined for
  // that.
  for (char& c : out) c = static_cast<char>(std::toupper((unsigned char)c));
  return out;
}

}  // namespace

SchemaInfo::SchemaInfo(database::Connection& connection) {
  database::Query query(connection);
  // A null system flag counts as 0, so such relations are kept and only the engine's own are left
  // out.
  query.setText(
      "select f.rdb$relation_name, f.rdb$field_name from rdb$relation_fields f "
      "join rdb$relations r on r.rdb$relation_name=f.rdb$relation_name "
      "where coalesce(r.rdb$system_flag,0)=0");
  for (query.open(); !query.eof(); query.next())
    columns_[trimmed(query.field(0).asText())].insert(
        trimmed(query.field(1).asText()));
  query.close();
}

bool SchemaInfo::hasTable(const std::string& table) const {
  return columns_.count(table) > 0;
}

bool SchemaInfo::hasColumn(const std::string& table,
                           const std::string& column) const {
  auto it = columns_.find(table);
  return it != columns_.end() && it->second.count(column) > 0;
}

const std::set<std::string>& SchemaInfo::columns(
    const std::string& table) const {
  // Static because the function returns a reference, which must stay valid for an unknown table
  // too.
  static const std::set<std::string> none;
  auto it = columns_.find(table);
  return it == columns_.end() ? none : it->second;
}

Inserter::Inserter(database::Connection& connection, const SchemaInfo& schema,
                   const std::string& table,
                   const std::vector<std::string>& columns, CommitPacer* pacer)
    : query_(connection), pacer_(pacer) {
  std::vector<std::string> kept;
  for (const std::string& column : columns)
    if (schema.hasColumn(table, upper(column))) kept.push_back(column);
  // Kept columns A and B give "(A,B) values (:A,:B)".
  std::string names, values;
  for (size_t i = 0; i < kept.size(); ++i) {
    names += (i ? "," : "") + kept[i];
    values += (i ? ",:" : ":") + kept[i];
  }
  query_.setText("insert into " + table + " (" + names + ") values (" + values +
                 ")");
  query_.prepare();
  // index_ maps the upper-case name to a position shared by params_ and set_. Parameters start
  // null, so a column not set for the first row is written as null.
  for (size_t i = 0; i < kept.size(); ++i) {
    index_[upper(kept[i])] = i;
    params_.push_back(query_.param(kept[i]));
    params_.back().setNull();
  }
  set_.assign(kept.size(), false);
}

bool Inserter::has(std::string_view column) const {
  return index_.count(upper(column)) > 0;
}

// Tries the name as given before paying for an upper-case copy. A hit is marked in set_, which
// tells execute() what to clear.
database::Parameter* Inserter::find(std::string_view column) {
  auto it = index_.find(std::string(column));
  if (it == index_.end()) it = index_.find(upper(column));
  if (it == index_.end()) return nullptr;
  set_[it->second] = true;
  return &params_[it->second];
}

void Inserter::setNull(std::string_view column) {
  if (auto* p = find(column)) p->setNull();
}
void Inserter::setInt(std::string_view column, std::int32_t value) {
  if (auto* p = find(column)) p->setInteger(value);
}
void Inserter::setText(std::string_view column, std::string_view latin1) {
  if (auto* p = find(column)) p->setText(latin1);
}
void Inserter::setDouble(std::string_view column, double value) {
  if (auto* p = find(column)) p->setDouble(value);
}
void Inserter::setTimestamp(std::string_view column,
                            database::Timestamp value) {
  if (auto* p = find(column)) p->setTimestamp(value);
}
void Inserter::setBlob(std::string_view column, std::string_view bytes) {
  if (auto* p = find(column)) p->setBlob(bytes);
}

void Inserter::execute() {
  query_.execute();
  ++rows_;
  // Parameters keep their values: clear the ones this row set.
  for (size_t i = 0; i < set_.size(); ++i)
    if (set_[i]) {
      params_[i].setNull();
      set_[i] = false;
    }
  if (pacer_) pacer_->row();
}

int reserveKeys(database::Connection& connection, const std::string& generator,
                int n) {
  if (n <= 0) return 0;
  database::Query query(connection);
  // gen_id returns the value after the step: a generator at 40 with n = 5 gives 45, and 45 - 5 + 1
  // = 41 is the first reserved key.
  query.setText("select gen_id(" + generator + "," + std::to_string(n) +
                ") from rdb$database");
  query.open();
  std::int64_t last = query.field(0).asInt64();
  query.close();
  return static_cast<int>(last - n + 1);
}

std::string latin1Lossy(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char c = utf8[i];
    // The lead byte gives the sequence length; 0 marks a byte that cannot start one.
    int length = c < 0x80         ? 1
                 : (c >> 5) == 6  ? 2
                 : (c >> 4) == 14 ? 3
                 : (c >> 3) == 30 ? 4
                                  : 0;
    // A sequence cut off by the end of the text is invalid as well, and this test keeps the loop
    // below inside the buffer.
    bool valid = length > 0 && i + length <= utf8.size();
    for (int k = 1; valid && k < length; ++k)
      valid = (static_cast<unsigned char>(utf8[i + k]) >> 6) == 2;
    if (!valid) {  // not UTF-8: take the byte as a Latin-1 character
      // Only this one byte is consumed, so decoding picks up again at the next one.
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // The mask drops the length bits. For C3 A9, C3 & 1F is 3, and (3 << 6) | 29 gives E9, which
    // fits one byte.
    std::uint32_t cp = length == 1 ? c : c & (0x7f >> length);
    for (int k = 1; k < length; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3f);
    out += cp <= 0xff ? static_cast<char>(cp) : '?';
    i += length;
  }
  return out;
}

}  // namespace testdb::detail
