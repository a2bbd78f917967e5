#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace database {

// A statement text with its ":name" parameters turned into the "?" markers
// that DSQL knows.
struct ParsedStatement {
  std::string sql;                 // the text with every parameter as "?"
  std::vector<std::string> names;  // distinct names, in order of first use
  std::vector<int> markers;        // for each "?" in order: index into names
};

// Names are letters, digits, "_" and "$" after the colon and match without
// regard to case (the spelling of the first use is kept). A colon inside
// '...' literals (q'{...}' included), "..." identifiers, -- and /* */
// comments is left alone, and so is "::".
ParsedStatement parseNamedParameters(std::string_view text);

// The same for a text whose parameters are "?" markers already, as an
// EXECUTE BLOCK needs (its body names its own variables ":name"): each
// marker is a parameter of its own, named by its number from 1.
ParsedStatement parsePositionalParameters(std::string_view text);

// ASCII case-insensitive equality and ordering of names.
bool sameName(std::string_view a, std::string_view b);
bool nameLess(std::string_view a, std::string_view b);

}  // namespace database
