#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace importing {

// What a run copied into each table, which rows of the origin folder it left
// out and why, and which guarded stages failed: the report the user reads at
// the end. Copies count once their commit point is passed; a destination
// that went back to its last commit takes the copies since then with it.
class ImportReport {
 public:
  // The tables of the run, in stage order: each gets its line even when
  // nothing was copied into it.
  explicit ImportReport(const std::vector<std::string_view>& tables);

  void copied(std::string_view table, std::int64_t rows = 1);
  // Rows an import that merges did not copy: the destination held them.
  void merged(std::string_view table, std::int64_t rows = 1);
  // A plan's rows to copy that an import that merges finds there already:
  // counted as such rather than copied.
  void foundPresent(std::string_view table, std::int64_t rows);
  // A null of a row present before the run that it filled, and a value on
  // which the two rows differ and the destination's was kept: one line
  // each, as the report lists them.
  void filled(std::string line);
  void differenceKept(std::string line);
  void leftOut(std::string_view table, std::string_view reason,
               std::int64_t rows = 1);
  // The rows left out for `reason`, by name, listed below its line.
  void leftOutNamed(std::string_view table, std::string_view reason,
                    const std::vector<std::string>& named);
  void committed();   // the destination committed: the copies are kept
  void rolledBack();  // the destination went back to its last commit
  // The rows left out could not be counted: the reason why.
  void leftOutNotCounted(std::string_view failure);
  // The rows of a table left out for `reason` could not be counted.
  void leftOutNotCounted(std::string_view table, std::string_view reason,
                         std::string_view failure);
  // A guarded stage failed: its message and the server's own text, without
  // the lines that place the failure inside a statement.
  void stageFailed(std::string_view message, std::string_view detail);

  // The report: one line per table ("TABLE : N copiés") with its left-out
  // rows indented below, the failed stages, then how the run ended and how
  // long it took.
  std::vector<std::string> lines(
      const std::string& ending,
      std::chrono::steady_clock::duration took) const;
  // The same per table for a run not made yet: "TABLE : N à copier", the
  // rows it would leave out and the stages that would fail.
  std::vector<std::string> plannedLines() const;

 private:
  std::vector<std::string> tableLines(bool planned) const;
  struct Listed;
  static void listLines(std::vector<std::string>& out, const Listed& listed,
                        std::string_view title);
  struct Table {
    std::string name;
    std::int64_t committed = 0;
    std::int64_t pending = 0;
    std::int64_t mergedCommitted = 0;
    std::int64_t mergedPending = 0;
    std::vector<std::pair<std::string, std::int64_t>> leftOut;
    std::vector<std::pair<std::string, std::string>> named;  // reason, line
    std::vector<std::string> notCounted;
  };
  Table& table(std::string_view name);

  std::vector<Table> tables_;
  struct Listed {
    std::vector<std::string> committed, pending;
  };
  Listed fills_, differences_;
  std::vector<std::string> notes_;
  std::vector<std::string> failures_;
};

// A duration as the report shows it ("2 min 05 s", "0,4 s").
std::string durationText(std::chrono::steady_clock::duration took);

}  // namespace importing
