/*
 * Checks the command line helpers from both sides: what they return for a good line and the exact
 * wording for a refused one. Line turns a list of words into the argc and argv that parse() wants,
 * and refusal() turns a thrown std::invalid_argument into a string that a table of cases can
 * compare. Paths that end the process run as death tests, which check the exit status in a child
 * process.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "CommandLine.h"

namespace {

// Parses `words` as the program "prog" would be given them; the message of
// the refusal, or "" when the line is taken.
struct Line {
  std::vector<std::string> words;
  // Points into the buffers of `words`, so `words` must not change once the constructor has filled
  // this.
  std::vector<char*> argv;
  QCommandLineParser parser;
  const QCommandLineOption rounds{
      QStringLiteral("rounds"), QStringLiteral("Rounds."), QStringLiteral("N")};

  explicit Line(std::vector<std::string> given) : words(std::move(given)) {
    // The program name goes in first, before the pointers are taken, because an insert moves the
    // strings.
    words.insert(words.begin(), "prog");
    for (std::string& word : words) argv.push_back(word.data());
    parser.addOption(rounds);
  }
  QStringList parse(qsizetype mostPositional) {
    return commandline::parse(parser, static_cast<int>(argv.size()),
                              argv.data(), mostPositional);
  }
};

// The message of the std::invalid_argument that `call` throws, or "" when it returns normally.
// Another kind of exception passes through and fails the test.
std::string refusal(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::invalid_argument& error) {
    return error.what();
  }
  return "";
}

TEST(CommandLineTest, ReturnsThePositionalArgumentsAndKeepsTheOptions) {
  Line line({"--rounds=3", "a", "b"});
  EXPECT_EQ(line.parse(2), QStringList({"a", "b"}));
  // The option is read from the same parser after parse() has run, which shows that its value
  // outlives the call.
  EXPECT_EQ(commandline::wholeNumber(line.parser, line.rounds, 1), 3);
}

TEST(CommandLineTest, RefusesWhatTheLineCannotMean) {
  struct Case {
    std::vector<std::string> words;
    qsizetype most;
    std::string refusal;
  };
  // An empty refusal means the line is accepted. The first case allows two arguments, so the
  // third, c, is the one named; -1 lifts the limit, so four pass.
  const std::vector<Case> cases = {
      {{"a", "b", "c"}, 2, "unexpected argument c"},
      {{}, 0, ""},
      {{"a", "b", "c", "d"}, -1, ""},
      {{"x"}, 0, "unexpected argument x"},
      {{"--colour"}, -1, "Unknown option 'colour'."},
      {{"--rounds"}, -1, "Missing value after '--rounds'."},
  };
  for (const Case& c : cases) {
    Line line(c.words);
    EXPECT_EQ(refusal([&] { line.parse(c.most); }), c.refusal)
        << "after " << c.words.size() << " words, at most " << c.most;
  }
}

TEST(CommandLineTest, RefusesPastTheCountACommandAllows) {
  EXPECT_EQ(refusal([] {
              commandline::refuseArgumentsPast({"schema", "extra"}, 1);
            }),
            "unexpected argument extra");
  EXPECT_EQ(refusal([] { commandline::refuseArgumentsPast({"schema"}, 1); }),
            "");
}

TEST(CommandLineDeathTest, ShowsTheHelpAndExits) {
  Line line({"--help"});
  EXPECT_EXIT(line.parse(0), testing::ExitedWithCode(0), "");
}

TEST(CommandLineDeathTest, ExitsWithTwoOnARefusedLine) {
  // A reading that succeeds hands its result straight through, without an exit.
  EXPECT_EQ(commandline::readOrExit("prog", [] { return 7; }), 7);
  // The pattern is anchored at both ends, so further text on the standard error would fail the
  // test as well.
  EXPECT_EXIT(commandline::readOrExit("prog",
                                      [] {
                                        Line line({"a", "b"});
                                        return line.parse(1);
                                      }),
              testing::ExitedWithCode(2),
              "^prog: unexpected argument b\nSee prog --help.\n$");
}

TEST(CommandLineTest, ReadsWholeNumbersWithinTheirBounds) {
  using commandline::wholeNumber;
  const auto asInt = [](const QString& text, int least) {
    // Captures by value, because the returned call runs after `text` and `least` are gone.
    return [=] { return wholeNumber(text, "rows", least); };
  };
  const auto asSeed = [](const QString& text) {
    return [=] { return wholeNumber<std::uint32_t>(text, "--seed"); };
  };
  // Each type gives its own upper bound: 3000000000 fits long long but not int, and 4294967296 is
  // one past std::uint32_t. "-1" as a seed is refused, not wrapped round, since the bounds are
  // checked before the cast.
  const std::vector<std::pair<std::function<long long()>, std::string>>
      refused = {
          {asInt("abc", 0), "rows needs a whole number, not \"abc\""},
          {asInt("", 0), "rows needs a whole number, not \"\""},
          {asInt("1.5", 0), "rows needs a whole number, not \"1.5\""},
          {asInt("0", 1), "rows must be at least 1"},
          {asInt("3000000000", 0), "rows must be at most 2147483647"},
          {asInt("-3000000000", INT_MIN), "rows must be at least -2147483648"},
          {asSeed("-1"), "--seed must be at least 0"},
          {asSeed("4294967296"), "--seed must be at most 4294967295"},
      };
  for (const auto& [read, expected] : refused)
    EXPECT_EQ(refusal([&] { read(); }), expected);
  EXPECT_EQ(asInt("-7", INT_MIN)(), -7);
  EXPECT_EQ(asInt("1", 1)(), 1);
  EXPECT_EQ(asSeed("4294967295")(), 4294967295LL);
  // A value past 32 bits comes through whole when T is 64 bits wide.
  EXPECT_EQ(wholeNumber<std::int64_t>("5000000000", "bytes"), 5000000000LL);
}

}  // namespace
