#pragma once

// The GEDCOM family trees of the tests.

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A family tree in GEDCOM, with the name its test cases carry.
struct Tree {
  std::string name;
  std::string file;
};

// Shown for GetParam() in the test list, which ctest's test names include.
inline void PrintTo(const Tree& tree, std::ostream* os) { *os << tree.name; }

// The trees written for the tests (tests/data), in every clone: a French
// family in UTF-8 over five generations, and one in Latin-1 with CRLF lines,
// children before their parents and references to records that are absent.
inline std::vector<Tree> ownTrees() {
  std::vector<Tree> trees;
  for (const char* name : {"martin", "riviere"})
    trees.push_back(
        {name, std::string(IMPORTATION_TEST_DATA) + "/" + name + ".ged"});
  return trees;
}

// The trees of other projects shared beside this one (../shared/data), where
// present: extra cases, never needed, so a clone without them runs every
// test all the same.
inline std::vector<Tree> sharedTrees() {
  std::vector<Tree> trees;
  for (const char* name : {"sample", "royal"}) {
    const std::filesystem::path path =
        std::filesystem::path(IMPORTATION_SHARED_DATA) /
        (std::string(name) + ".ged");
    if (std::filesystem::exists(path))
      trees.push_back({"shared_" + std::string(name), path.string()});
  }
  return trees;
}

// Every tree at hand: our own, then the shared ones present.
inline std::vector<Tree> allTrees() {
  std::vector<Tree> trees = ownTrees();
  for (Tree& tree : sharedTrees()) trees.push_back(std::move(tree));
  return trees;
}

}  // namespace testsupport
