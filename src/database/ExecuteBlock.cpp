/*
 * Builds the text of one EXECUTE BLOCK from a BlockLayout and runs entries through it in batches.
 * The first add() prepares the text for a full block, and later blocks reuse it. A shorter last
 * batch needs no other text, since the first parameter says how many entries count. The caller
 * must end with flush(), as add() runs full blocks only.
 */
#include "database/ExecuteBlock.h"

#include <utility>

namespace database {
namespace {

// "i3_1": the second input of the fourth entry.
std::string slotName(char kind, int entry, std::size_t slot) {
  std::string name(1, kind);
  name += std::to_string(entry);
  name += '_';
  name += std::to_string(slot);
  return name;
}

}  // namespace

std::string blockText(const BlockLayout& layout, int entries) {
  std::string head = "execute block (n integer = ?";
  std::string returns;
  std::string body;
  for (int e = 0; e < entries; ++e) {
    std::vector<std::string> inputs, outputs;
    for (std::size_t j = 0; j < layout.inputs.size(); ++j) {
      const std::string name = slotName('i', e, j);
      // The order matches inputParameter(): with three inputs per entry, value 1 of entry 2 is
      // parameter 1 + 2 * 3 + 1 = 8.
      head += ", " + name + " " + layout.inputs[j] + " = ?";
      inputs.push_back(":" + name);
    }
    for (std::size_t j = 0; j < layout.outputs.size(); ++j) {
      const std::string name = slotName('o', e, j);
      returns += (returns.empty() ? "" : ", ") + name + " " + layout.outputs[j];
      outputs.push_back(name);
    }
    // With n = 2, entries 0 and 1 run and the rest are skipped.
    body += "if (n > " + std::to_string(e) + ") then begin\n" +
            layout.statements(e, inputs, outputs) + "end\n";
  }
  std::string text = head + ")";
  if (!returns.empty()) text += " returns (" + returns + ")";
  text += " as " + layout.declarations + "begin\n" + body;
  // The outputs come back as the block's one row.
  if (!returns.empty()) text += "suspend;\n";
  return text + "end";
}

BlockBatch::BlockBatch(Connection& connection, BlockLayout layout,
                       int entriesPerBlock)
    : query_(connection),
      layout_(std::move(layout)),
      perBlock_(entriesPerBlock) {}

void BlockBatch::add(const std::function<void(Parameter* values)>& bind) {
  if (parameters_.empty()) {
    query_.setPositionalText(blockText(layout_, perBlock_));
    for (int p = 0; p < layout_.parameterCount(perBlock_); ++p)
      parameters_.push_back(query_.param(p));
  }
  bind(&parameters_[static_cast<std::size_t>(
      layout_.inputParameter(entries_, 0))]);
  // Counted only after bind returns, so an entry whose bind throws is overwritten by the next one.
  if (++entries_ == perBlock_) flush();
}

void BlockBatch::flush() {
  // Makes a final flush() harmless when the last add() has just filled and run a block.
  if (entries_ == 0) return;
  parameters_[0].setInteger(entries_);
  query_.execute();
  entries_ = 0;
}

}  // namespace database
