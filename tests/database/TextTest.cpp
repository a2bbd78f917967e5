/*
 * Checks the conversion between UTF-8 and ISO8859_1 in both directions, and the error raised for
 * text that has no Latin-1 form.
 */
#include <gtest/gtest.h>

#include "database/Error.h"
#include "database/Text.h"

namespace {

using database::fromLatin1;
using database::toLatin1;

TEST(Text, RoundTripsEveryLatin1Character) {
  // Starts at 1, so the zero byte is not covered; the 255 others go through in one string.
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_EQ(toLatin1(fromLatin1(all)), all);
}

TEST(Text, ConvertsBetweenUtf8AndLatin1) {
  struct Case {
    std::string utf8, latin1;
  };
  // A hex escape takes in every hex digit after it: a letter from a to f right behind one needs a
  // split literal.
  const Case cases[] = {
      {"", ""},
      {"Dupont", "Dupont"},
      {"\xC3\xA9t\xC3\xA9", "\xE9t\xE9"},  // été
      {"No\xC3\xABl \xC3\xA0 l'\xC3\xAEle", "No\xEBl \xE0 l'\xEEle"},
      {"\xC3\xBF\xC3\x80", "\xFF\xC0"},  // ÿÀ
      {"\xC2\xA0\xC2\xAB\xC2\xBB", "\xA0\xAB\xBB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toLatin1(c.utf8), c.latin1) << c.utf8;
    EXPECT_EQ(fromLatin1(c.latin1), c.utf8) << c.utf8;
  }
}

TEST(Text, RefusesWhatLatin1CannotHoldAndNamesTheCharacter) {
  try {
    toLatin1("Prix : 5 \xE2\x82\xAC");
    // FAIL returns from the test, so the malformed inputs below are then not tried.
    FAIL() << "no EncodingError";
  } catch (const database::EncodingError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Le caractère « \xE2\x82\xAC » ne peut pas être enregistré : la "
              "base n'accepte que "
              "les caractères ISO8859_1.");
  }
  // Beyond the basic plane too, and malformed UTF-8 (lone continuation byte,
  // truncated sequence, overlong form, surrogate) is refused rather than
  // guessed at.
  for (const std::string bad :
       {"\xF0\x9F\x98\x80", "a\x80", "\xC3", "\xC0\xAF", "\xED\xA0\x80"})
    EXPECT_THROW(toLatin1(bad), database::EncodingError) << bad;
}

}  // namespace
