// The grown window on a real X server (Xvfb), through the scenario player:
// a screenshot with the menu bar open shows the window at the size asked,
// its menu bar painted and the menu open below it; one taken in the middle
// of an import shows its progress bar and "Arrêter" painted. Skipped where
// the machine has no Xvfb.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "ScenarioRunner.h"
#include "TestDatabase.h"
#include "support/TestSupport.h"

namespace {

std::optional<std::string> xvfbProgram() {
  for (const char* path : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
    if (::access(path, X_OK) == 0) return path;
  return std::nullopt;
}

// An X server of the test's own, on a display it chooses free; stopped
// with the object.
class Xvfb {
 public:
  explicit Xvfb(const std::string& program) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      ::execl(program.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
              "1280x1024x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    // The server writes its display's number once it takes connections.
    pollfd ready{fds[0], POLLIN, 0};
    char number[16] = {};
    if (pid_ > 0 && ::poll(&ready, 1, 10000) == 1 &&
        ::read(fds[0], number, sizeof number - 1) > 0)
      display_ = ":" + std::string(number, std::strcspn(number, "\n"));
    ::close(fds[0]);
  }
  ~Xvfb() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Pixels clearly darker than the window's background: painted text.
int darkPixels(const QImage& image, const QRect& area) {
  int dark = 0;
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      if (QColor(image.pixel(x, y)).lightness() < 100) ++dark;
  return dark;
}

// Pixels of a control's drawing on the grey background: dark (text, frame)
// or coloured (a bar's filled part).
int paintedPixels(const QImage& image, const QRect& area) {
  int painted = 0;
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QColor colour(image.pixel(x, y));
      if (colour.lightness() < 100 || colour.hsvSaturation() > 80) ++painted;
    }
  return painted;
}

TEST(RealWindow, GrownWithItsMenuOpenOnAnXServer) {
  const std::optional<std::string> program = xvfbProgram();
  if (!program) GTEST_SKIP() << "no Xvfb on this machine";
  Xvfb server(*program);
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  testsupport::TempDir dir;
  const std::string shot = dir.file("fenetre.png");
  ::setenv("DISPLAY", server.display().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  const scenario::Result result = scenario::run(
      "resize 1000 700\nshow-menu &Destination\nscreenshot " + shot + "\n");
  ::unsetenv("QT_QPA_PLATFORM");
  ASSERT_EQ(result.exitCode, 0) << result.output;

  const auto lines = scenario::linesStartingWith(result, {"screenshot:"});
  ASSERT_EQ(lines.size(), 1u) << result.output;
  std::smatch at;
  const std::regex shape(
      "screenshot: .* (\\d+)x(\\d+); window at (\\d+),(\\d+) (\\d+)x(\\d+); "
      "menu bar (\\d+); popup MenuDestination at (\\d+),(\\d+) (\\d+)x(\\d+)");
  ASSERT_TRUE(std::regex_match(lines[0], at, shape)) << lines[0];
  const auto number = [&](int i) { return std::stoi(at[i].str()); };
  const QRect window(number(3), number(4), number(5), number(6));
  const int menuBar = number(7);
  const QRect popup(number(8), number(9), number(10), number(11));

  QImage image(QString::fromStdString(shot));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(number(1), number(2)));
  // The client area asked for, below a menu bar of its own height.
  EXPECT_EQ(window.width(), 1000);
  EXPECT_EQ(window.height() - menuBar, 700);
  EXPECT_GT(menuBar, 10);
  // The titles painted in the menu bar, the items in the menu below it.
  EXPECT_GT(darkPixels(image, QRect(window.x(), window.y(), 300, menuBar)), 50);
  EXPECT_GE(popup.top(), window.top() + menuBar - 2);
  EXPECT_GT(popup.height(), 100);
  EXPECT_GT(darkPixels(image, popup), 300);
}

// Taken while an import copies the individual events, then stopped: the
// screenshot shows the bar and "Arrêter" painted inside the window.
TEST(RealWindow, AnImportInTheMiddleOnAnXServer) {
  const std::optional<std::string> program = xvfbProgram();
  if (!program) GTEST_SKIP() << "no Xvfb on this machine";
  Xvfb server(*program);
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  testsupport::TempDir dir(testsupport::Reach::Private);
  const std::string origin = dir.file("origine.fdb");
  const std::string destination = dir.file("destination.fdb");
  testdb::createTree(origin, "Famille", 3000);
  testdb::createTree(destination, "Famille", 0);
  const std::string shot = dir.file("importation.png");
  ::setenv("DISPLAY", server.display().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  const scenario::Result result = scenario::run(
      "resize 1000 700\norigin " + origin + "\nselect-origin 1\ndestination " +
      destination +
      "\nselect-destination 1\nclick Importer\n"
      "screenshot " +
      shot + " after Importation EVENEMENTS_IND\nclick Arrêter\n");
  ::unsetenv("QT_QPA_PLATFORM");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(scenario::linesStartingWith(
                result, {"status: Importation interrompue.", "error:"}),
            std::vector<std::string>{"status: Importation interrompue."});

  const auto lines = scenario::linesStartingWith(result, {"screenshot:"});
  ASSERT_EQ(lines.size(), 1u) << result.output;
  std::smatch at;
  const std::regex shape(
      "screenshot: .* (\\d+)x(\\d+); window at (\\d+),(\\d+) (\\d+)x(\\d+); "
      "menu bar (\\d+); progress at (\\d+),(\\d+) (\\d+)x(\\d+); "
      "ButtonArreter at (\\d+),(\\d+) (\\d+)x(\\d+)");
  ASSERT_TRUE(std::regex_match(lines[0], at, shape)) << lines[0];
  const auto number = [&](int i) { return std::stoi(at[i].str()); };
  const auto rectangleAt = [&](int first) {
    return QRect(number(first), number(first + 1), number(first + 2),
                 number(first + 3));
  };
  const QRect window = rectangleAt(3);
  const QRect bar = rectangleAt(8);
  const QRect stop = rectangleAt(12);

  QImage image(QString::fromStdString(shot));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(number(1), number(2)));
  EXPECT_EQ(window.width(), 1000);
  EXPECT_EQ(window.height() - number(7), 700);
  for (const auto& [name, control] :
       {std::pair{"progress", bar}, std::pair{"ButtonArreter", stop}}) {
    SCOPED_TRACE(name);
    EXPECT_GT(control.width(), 20);
    EXPECT_GT(control.height(), 10);
    EXPECT_TRUE(window.contains(control));
    EXPECT_GT(paintedPixels(image, control), 50);
  }
}

}  // namespace
