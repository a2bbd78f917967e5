// Linked into every test program: its tests run only inside a run of the test
// command, whose client configuration (FIREBIRD) sends plain paths to no
// server. Outside one, the client would send them to the Firebird server of
// this computer on 3050, whose databases and accounts are not the tests'.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

class RunEnvironment : public testing::Environment {
 public:
  // Ends the program before any test: a failure here would only show the
  // tests as skipped.
  void SetUp() override {
    if (std::getenv("FIREBIRD") && std::getenv("IMPORTATION_TEST_LOCAL_SERVER"))
      return;
    std::fputs(
        "Not inside a run of the test command: run the tests with "
        "scripts/test.sh (or scripts/with-test-server.sh ctest ...), never "
        "against the Firebird server of this computer.\n",
        stderr);
    std::exit(1);
  }
};

testing::Environment* const registered =
    testing::AddGlobalTestEnvironment(new RunEnvironment);

}  // namespace
