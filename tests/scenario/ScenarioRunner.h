#pragma once

// Runs the scenario player (importation-scenario) on a script and captures
// what it printed, for end-to-end tests written as tables.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace scenario {

struct Result {
  int exitCode = 0;
  std::vector<std::string> lines;
  std::string output;
};

// Writes the script to a temporary file, runs the player on it, captures
// stdout. The player's stderr goes to the test's stderr.
Result run(const std::string& script);

// The lines of `result` that start with one of the prefixes (e.g.
// {"status:", "message:"}).
std::vector<std::string> linesStartingWith(
    const Result& result, std::initializer_list<std::string_view> prefixes);

}  // namespace scenario
