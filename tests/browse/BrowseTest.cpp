// The versions of the two databases against their thresholds ("3.00" for an
// origin, "4.052" for a destination) are texts, compared byte by byte, the
// shorter of a common prefix below: "10.1" is below "4.052".

#include <gtest/gtest.h>

#include "browse/Browse.h"

namespace {

TEST(VersionBelow, ComparesTextsByteByByte) {
  struct Case {
    const char* version;
    const char* threshold;
    bool below;
  };
  const Case cases[] = {
      {"4.052", "4.052", false}, {"4.06", "4.052", false},
      {"4.1", "4.052", false},   {"5.060", "4.052", false},
      {"4.05", "4.052", true},   {"4.0", "4.052", true},
      {"10.1", "4.052", true},   {"", "4.052", true},
      {"2.9", "3.00", true},     {"10.0", "3.00", true},
      {"3.00", "3.00", false},   {"3.1", "3.00", false},
      {"3.0", "3.00", true},     {"\xe9", "3.00", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(browse::versionBelow(c.version, c.threshold), c.below)
        << c.version << " against " << c.threshold;
}

}  // namespace
