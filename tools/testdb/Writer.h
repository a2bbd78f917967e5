#pragma once

// Internal to the builder: prepared inserts that skip the columns a layout
// lacks, key blocks, deterministic random numbers.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "database/Connection.h"
#include "database/Query.h"

namespace testdb::detail {

// The tables and columns the database has (upper-case names).
class SchemaInfo {
 public:
  explicit SchemaInfo(database::Connection& connection);
  bool hasTable(const std::string& table) const;
  bool hasColumn(const std::string& table, const std::string& column) const;
  const std::set<std::string>& columns(const std::string& table) const;

 private:
  std::map<std::string, std::set<std::string>> columns_;
};

// Commits (with retention, so prepared statements stay usable) after every
// `every` rows written.
class CommitPacer {
 public:
  CommitPacer(database::Connection& connection, int every)
      : connection_(connection), every_(every > 0 ? every : 5000) {}
  void row() {
    if (++pending_ >= every_) {
      connection_.commitRetaining();
      pending_ = 0;
    }
  }

 private:
  database::Connection& connection_;
  int every_;
  int pending_ = 0;
};

// "insert into TABLE (columns) values (:columns)", prepared once and executed
// per row. Columns the table lacks are left out, and setting them does
// nothing. Every execute() starts the next row with all values null.
class Inserter {
 public:
  Inserter(database::Connection& connection, const SchemaInfo& schema,
           const std::string& table, const std::vector<std::string>& columns,
           CommitPacer* pacer = nullptr);
  bool has(std::string_view column) const;
  void setNull(std::string_view column);
  void setInt(std::string_view column, std::int32_t value);
  void setText(std::string_view column, std::string_view latin1);
  void setDouble(std::string_view column, double value);
  void setTimestamp(std::string_view column, database::Timestamp value);
  void setBlob(std::string_view column, std::string_view bytes);
  void execute();
  std::int64_t rows() const { return rows_; }

 private:
  database::Parameter* find(std::string_view column);
  database::Query query_;
  std::unordered_map<std::string, size_t> index_;
  std::vector<database::Parameter> params_;
  std::vector<bool> set_;
  CommitPacer* pacer_;
  std::int64_t rows_ = 0;
};

// Reserves n consecutive keys of a generator; returns the first.
int reserveKeys(database::Connection& connection, const std::string& generator,
                int n);

// Deterministic pseudo-random numbers (splitmix64): the same seed gives the
// same sequence on every platform and library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % n); }
  bool chance(int percent) { return below(100) < percent; }
  int between(int low, int high) { return low + below(high - low + 1); }

 private:
  std::uint64_t state_;
};

// UTF-8 to ISO8859_1, characters it cannot hold becoming '?'; invalid UTF-8
// bytes are taken as Latin-1 characters.
std::string latin1Lossy(std::string_view utf8);

}  // namespace testdb::detail
