/*
 * Collects what an import run did and turns it into French report lines. Copied and merged rows,
 * fills and kept differences start as pending. committed() moves them to the committed side and
 * rolledBack() drops them, so one of the two has to follow each transaction for the totals to
 * match the destination. Left-out rows, notes and failures have no pending side and stay through a
 * rollback. plannedLines() and lines() both go through tableLines(), which adds committed and
 * pending together; lines() then appends the ending and the duration.
 */
#include "import/copy/ImportReport.h"

#include <algorithm>
#include <cstdio>

#include "import/record/RowKinds.h"

namespace importing {

namespace {

// "1 copié", "2 copiés": the count agrees with its noun.
std::string counted(std::int64_t n, const char* singular, const char* plural) {
  // French keeps the singular for 0 as well as for 1, hence the test on n > 1: 0 gives "0 copié".
  return std::to_string(n) + " " + (n > 1 ? plural : singular);
}

// The engine's text without the lines that place the failure inside a
// statement, block or procedure ("-At block line: 3, col: 1"): they speak
// of the program's statements, not of the user's data.
std::string withoutPositions(std::string_view text) {
  static constexpr std::string_view kPositions[] = {
      "At block line", "At line ", "At procedure ", "At trigger ",
      "At function "};
  std::string kept;
  std::size_t start = 0;
  // The bound is inclusive so that text after the last break, or an empty text, still gets its
  // pass. When no break is left, end is text.size() and start becomes one more, which ends the
  // loop.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    std::string_view bare = line;
    // One leading dash is ignored for the comparison only; a line that is kept keeps its dash.
    if (!bare.empty() && bare.front() == '-') bare.remove_prefix(1);
    bool position = false;
    for (std::string_view prefix : kPositions)
      position = position || bare.substr(0, prefix.size()) == prefix;
    if (!position) {
      if (!kept.empty()) kept += '\n';
      kept += line;
    }
    start = end + 1;
  }
  // A "\r\n" break keeps its carriage return before the line dropped.
  while (!kept.empty() && (kept.back() == '\r' || kept.back() == '\n'))
    kept.pop_back();
  return kept;
}

}  // namespace

ImportReport::ImportReport(const std::vector<std::string_view>& tables) {
  for (std::string_view name : tables) table(name);
}

// Finds a table by name or adds it at the end, so an unknown name gets its own line after the
// tables given at construction. The reference holds only until another name is added, since
// push_back may move the elements.
ImportReport::Table& ImportReport::table(std::string_view name) {
  for (Table& t : tables_)
    if (t.name == name) return t;
  tables_.push_back(Table{std::string(name), 0, 0, 0, 0, {}, {}, {}});
  return tables_.back();
}

void ImportReport::copied(std::string_view name, std::int64_t rows) {
  table(name).pending += rows;
}

void ImportReport::merged(std::string_view name, std::int64_t rows) {
  table(name).mergedPending += rows;
}

// Moves rows from the copied count to the merged one, taking from pending first and the remainder
// from committed. With 10 committed, 3 pending and rows = 5, pending falls to 0, committed to 8,
// and mergedCommitted grows by 5. The merged rows go straight to the committed side, so a later
// rolledBack() leaves them counted.
void ImportReport::foundPresent(std::string_view name, std::int64_t rows) {
  Table& t = table(name);
  // Committed or not, as the plan counted them.
  const std::int64_t fromPending = std::min(rows, t.pending);
  t.pending -= fromPending;
  t.committed -= rows - fromPending;
  t.mergedCommitted += rows;
}

void ImportReport::filled(std::string line) {
  fills_.pending.push_back(std::move(line));
}

void ImportReport::differenceKept(std::string line) {
  differences_.pending.push_back(std::move(line));
}

void ImportReport::leftOut(std::string_view name, std::string_view reason,
                           std::int64_t rows) {
  // A zero count creates no entry, so the report shows no "0 non copié" line.
  if (rows <= 0) return;
  Table& t = table(name);
  // The same reason given again adds to its first entry: each reason has one line per table, in
  // order of first use.
  for (auto& [why, n] : t.leftOut)
    if (why == reason) {
      n += rows;
      return;
    }
  t.leftOut.emplace_back(std::string(reason), rows);
}

void ImportReport::leftOutNamed(std::string_view name, std::string_view reason,
                                const std::vector<std::string>& named) {
  Table& t = table(name);
  for (const std::string& line : named)
    t.named.emplace_back(std::string(reason), line);
}

void ImportReport::committed() {
  // Pending is emptied as it is added, so a second call without new copies changes nothing.
  for (Table& t : tables_) {
    t.committed += t.pending;
    t.pending = 0;
    t.mergedCommitted += t.mergedPending;
    t.mergedPending = 0;
  }
  for (Listed* listed : {&fills_, &differences_}) {
    listed->committed.insert(listed->committed.end(), listed->pending.begin(),
                             listed->pending.end());
    listed->pending.clear();
  }
}

void ImportReport::rolledBack() {
  for (Table& t : tables_) {
    t.pending = 0;
    t.mergedPending = 0;
  }
  fills_.pending.clear();
  differences_.pending.clear();
}

namespace {

// A server's text on one line.
std::string oneLine(std::string_view text) {
  std::string line;
  // A run of line breaks becomes a single blank and leading breaks vanish: "a\r\n\r\nb" gives "a
  // b".
  for (const char c : text) {
    if (c != '\r' && c != '\n')
      line += c;
    else if (!line.empty() && line.back() != ' ')
      line += ' ';
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

}  // namespace

void ImportReport::leftOutNotCounted(std::string_view failure) {
  notes_.push_back("Lignes laissées de côté : non comptées (" +
                   oneLine(failure) + ")");
}

void ImportReport::leftOutNotCounted(std::string_view name,
                                     std::string_view reason,
                                     std::string_view failure) {
  table(name).notCounted.push_back("  non comptés : " + std::string(reason) +
                                   " (" + oneLine(failure) + ")");
}

void ImportReport::stageFailed(std::string_view message,
                               std::string_view detail) {
  std::string line = "Échec : ";
  for (const char c : message) line += c == '\r' || c == '\n' ? ' ' : c;
  // "\r\n" became two blanks: one is enough.
  for (std::size_t at; (at = line.find("  ")) != std::string::npos;)
    line.erase(at, 1);
  failures_.push_back(line);
  // The detail is one entry even when it spans several lines; only its first line gets the indent.
  if (!detail.empty()) failures_.push_back("  " + withoutPositions(detail));
}

// A list of the report: its title and count, then its lines, indented.
void ImportReport::listLines(std::vector<std::string>& out,
                             const Listed& listed, std::string_view title) {
  // Pending lines count too: a list shown before any commit would otherwise come out empty.
  const std::size_t count = listed.committed.size() + listed.pending.size();
  if (count == 0) return;
  out.push_back(std::string(title) + " : " + std::to_string(count));
  for (const auto* part : {&listed.committed, &listed.pending})
    for (const std::string& line : *part) out.push_back("  " + line);
}

std::vector<std::string> ImportReport::tableLines(bool planned) const {
  std::vector<std::string> out;
  for (const Table& t : tables_) {
    const std::int64_t rows = t.committed + t.pending;
    const std::int64_t merged = t.mergedCommitted + t.mergedPending;
    out.push_back(tableLabel(t.name) + " : " +
                  (planned ? std::to_string(rows) + " à copier"
                           : counted(rows, "copié", "copiés")) +
                  (merged > 0
                       ? ", " + counted(merged, "déjà présent", "déjà présents")
                       : std::string()));
    for (const auto& [reason, n] : t.leftOut) {
      out.push_back("  " + counted(n, "non copié", "non copiés") + " : " +
                    reason);
      // Named lines appear only under a left-out entry with the same reason text. Names recorded
      // for a reason that leftOut() never counted are not shown.
      for (const auto& [why, line] : t.named)
        if (why == reason) out.push_back("    " + line);
    }
    out.insert(out.end(), t.notCounted.begin(), t.notCounted.end());
  }
  listLines(out, fills_, "Valeurs complétées");
  listLines(out, differences_,
            "Différences gardées (la destination garde "
            "sa valeur)");
  out.insert(out.end(), notes_.begin(), notes_.end());
  out.insert(out.end(), failures_.begin(), failures_.end());
  return out;
}

std::vector<std::string> ImportReport::plannedLines() const {
  return tableLines(true);
}

std::vector<std::string> ImportReport::lines(
    const std::string& ending, std::chrono::steady_clock::duration took) const {
  std::vector<std::string> out = tableLines(false);
  out.push_back(withoutPositions(ending));
  out.push_back("Durée : " + durationText(took));
  return out;
}

std::string durationText(std::chrono::steady_clock::duration took) {
  using namespace std::chrono;
  const double seconds = duration<double>(took).count();
  char text[64];
  if (seconds < 10) {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    for (char& c : text)
      if (c == '.') c = ',';
  } else if (seconds < 60) {
    std::snprintf(text, sizeof text, "%d s", static_cast<int>(seconds + 0.5));
  } else {
    // Rounding to whole seconds comes before the split, so the seconds part stays below 60: 119.7
    // s becomes 120 and reads "2 min 00 s". From an hour on the seconds are dropped: 3725 gives "1
    // h 02 min".
    const int total = static_cast<int>(seconds + 0.5);
    if (total < 3600)
      std::snprintf(text, sizeof text, "%d min %02d s", total / 60, total % 60);
    else
      std::snprintf(text, sizeof text, "%d h %02d min", total / 3600,
                    total / 60 % 60);
  }
  return text;
}

}  // namespace importing
