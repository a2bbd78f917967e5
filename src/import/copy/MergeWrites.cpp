#include "import/copy/MergeWrites.h"

#include <algorithm>
#include <string>
#include <vector>

#include "database/ExecuteBlock.h"
#include "database/Text.h"
#include "import/copy/BlockStatement.h"

namespace importing {
namespace {

// "«1850» ; destination «1851»": a value as the report quotes it.
std::string inQuotes(const std::string& text) { return "«" + text + "»"; }

struct Fill {
  const PlannedFill* plan;
  std::string value;  // bound as text, or the integer in decimal
  std::int64_t integer = 0;
};

// Fills one column's nulls, a batch of rows per statement; the entries the
// destination took (still null there) are returned.
std::vector<bool> fillColumn(RunContext& run, const std::vector<Fill>& fills) {
  const PlannedFill& first = *fills.front().plan;
  database::BlockLayout layout;
  layout.inputs = {"integer",
                   "type of column " + first.table + "." + first.column};
  layout.outputs = {"integer"};
  layout.statements = [&first](int, const std::vector<std::string>& in,
                               const std::vector<std::string>& out) {
    return "update " + first.table + " set " + first.column + "=" + in[1] +
           " where " + first.keyColumn + "=" + in[0] + " and " + first.column +
           " is null;\n" + out[0] + "=row_count;\n";
  };
  std::vector<bool> taken;
  // An update takes two contexts.
  const std::size_t perBlock = static_cast<std::size_t>(
      std::min(rowsPerBlock(run.destination.route()), kBlockContexts / 2));
  database::Query query(run.destination);
  for (std::size_t start = 0; start < fills.size(); start += perBlock) {
    const int entries =
        static_cast<int>(std::min(perBlock, fills.size() - start));
    query.setPositionalText(database::blockText(layout, entries));
    query.param(0).setInteger(entries);
    for (int e = 0; e < entries; ++e) {
      const Fill& fill = fills[start + static_cast<std::size_t>(e)];
      query.param(layout.inputParameter(e, 0)).setInteger(fill.plan->key);
      database::Parameter value = query.param(layout.inputParameter(e, 1));
      if (fill.plan->kind == Kind::Text)
        value.setText(fill.value);
      else
        value.setInt64(fill.integer);
    }
    query.execute();
    for (int e = 0; e < entries; ++e)
      taken.push_back(query.field(layout.outputField(e, 0)).asInteger() == 1);
    query.close();
    run.report.processPendingMessages();
  }
  return taken;
}

}  // namespace

void mapPresentRows(RunContext& run) {
  if (!run.merge) return;
  // In memory only, where the statements' references are translated: a
  // mapping row is written for a row the run writes, never for one that
  // was there.
  for (const KindTable& kind : kindTables())
    for (const auto& [origin, destination] :
         run.merge->present.pairs(kind.table))
      run.mapping.remember(kind.mapping, origin, destination);
}

void fillPresentRows(RunContext& run, std::string_view table) {
  if (!run.merge) return;
  const auto translate = [&run](MappingKind kind,
                                std::int64_t key) -> std::optional<int> {
    const int found = run.mapping.findMapping(kind, static_cast<int>(key));
    return found > 0 ? std::optional(found) : std::nullopt;
  };
  for (const PlannedDifference& d : run.merge->differences) {
    if (d.table != table) continue;
    std::string origin = d.origin;
    if (d.translated) {
      // A reference differs only when what it leads to does.
      const std::optional<int> to = translate(*d.translated, d.originKey);
      if (!to || *to == d.destinationKey) continue;
      origin = std::to_string(*to);
    }
    run.summary.differenceKept(d.table + " " + std::to_string(d.key) + " " +
                               d.column + " : origine " + inQuotes(origin) +
                               " ; destination " + inQuotes(d.destination));
  }

  // Each column on its own: one statement type per batch.
  std::vector<std::string> columns;
  for (const PlannedFill& fill : run.merge->fills)
    if (fill.table == table &&
        std::find(columns.begin(), columns.end(), fill.column) == columns.end())
      columns.push_back(fill.column);
  for (const std::string& column : columns) {
    std::vector<Fill> fills;
    for (const PlannedFill& plan : run.merge->fills) {
      if (plan.table != table || plan.column != column) continue;
      Fill fill{&plan, plan.text, plan.integer};
      if (plan.translated) {
        const std::optional<int> to = translate(*plan.translated, plan.integer);
        if (!to) continue;  // what it leads to was not imported
        fill.integer = *to;
      }
      if (plan.kind != Kind::Text) fill.value = std::to_string(fill.integer);
      fills.push_back(std::move(fill));
    }
    if (fills.empty()) continue;
    const std::vector<bool> taken = fillColumn(run, fills);
    for (std::size_t i = 0; i < fills.size(); ++i) {
      if (!taken[i]) continue;
      const PlannedFill& plan = *fills[i].plan;
      run.record.filled({plan.table, plan.keyColumn, plan.key, plan.column,
                         plan.kind == Kind::Text, std::nullopt,
                         fills[i].value});
      run.summary.filled(plan.table + " " + std::to_string(plan.key) + " " +
                         plan.column + " : " +
                         inQuotes(database::fromLatin1(fills[i].value)) +
                         " (vide auparavant)");
    }
  }
}

}  // namespace importing
