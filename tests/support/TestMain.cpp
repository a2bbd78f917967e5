// The main() of every test program. Its tests run only inside a run of the
// test command, whose client configuration (FIREBIRD) sends plain paths to no
// server: outside one, the client would send them to the Firebird server of
// this computer on 3050, whose databases and accounts are not the tests'.
// The programs that test the window's widgets in-process (built with
// IMPORTATION_TEST_WIDGETS) get the application the window needs first:
// offscreen, with the standard buttons in French.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#ifdef IMPORTATION_TEST_WIDGETS
#include <QApplication>

#include "window/QtReporting.h"
#endif

namespace {

class RunEnvironment : public testing::Environment {
 public:
  // Ends the program before any test, not when the tests are only listed;
  // a failure here would only show the tests as skipped.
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

}  // namespace

int main(int argc, char** argv) {
#ifdef IMPORTATION_TEST_WIDGETS
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  installFrenchTranslations();
#endif
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new RunEnvironment);
  return RUN_ALL_TESTS();
}
