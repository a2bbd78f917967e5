#include "import/match/Names.h"

#include <cctype>
#include <utility>

namespace importing::match {
namespace {

// The base letters of an ISO8859_1 letter from 0xC0 on, its accent dropped;
// empty for the two signs among them (multiplication and division).
std::string_view baseLetters(unsigned char c) {
  static const char* const kLetters[64] = {
      "a", "a", "a", "a", "a", "a", "ae", "c",   // C0-C7
      "e", "e", "e", "e", "i", "i", "i",  "i",   // C8-CF
      "d", "n", "o", "o", "o", "o", "o",  "",    // D0-D7
      "o", "u", "u", "u", "u", "y", "th", "ss",  // D8-DF
      "a", "a", "a", "a", "a", "a", "ae", "c",   // E0-E7
      "e", "e", "e", "e", "i", "i", "i",  "i",   // E8-EF
      "d", "n", "o", "o", "o", "o", "o",  "",    // F0-F7
      "o", "u", "u", "u", "u", "y", "th", "y",   // F8-FF
  };
  return kLetters[c - 0xC0];
}

bool separator(unsigned char c) {
  return c == ' ' || c == '\t' || c == '-' || c == '_' || c == 0xA0 ||
         c == '\r' || c == '\n';
}

}  // namespace

std::string foldedName(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  bool pendingBlank = false;
  for (const unsigned char c : latin1) {
    if (separator(c)) {
      pendingBlank = !out.empty();
      continue;
    }
    if (pendingBlank) out += ' ';
    pendingBlank = false;
    if (c >= 0xC0)
      out += baseLetters(c);
    else
      out += static_cast<char>(std::tolower(c));
  }
  return out;
}

std::vector<std::string_view> nameWords(std::string_view folded) {
  std::vector<std::string_view> words;
  while (!folded.empty()) {
    const std::size_t end = folded.find(' ');
    words.push_back(folded.substr(0, end));
    if (end == std::string_view::npos) break;
    folded.remove_prefix(end + 1);
  }
  return words;
}

GivenNames compareGivenNames(std::string_view a, std::string_view b) {
  if (a == b) return GivenNames::Same;
  std::vector<std::string_view> shorter = nameWords(a);
  std::vector<std::string_view> longer = nameWords(b);
  if (shorter.size() > longer.size()) std::swap(shorter, longer);
  // The name a person is known by may be any of them, but the first is the
  // one both trees keep when one leaves names out.
  if (shorter.empty() || shorter.front() != longer.front())
    return GivenNames::Different;
  std::size_t found = 0;
  for (const std::string_view word : longer)
    if (found < shorter.size() && word == shorter[found]) ++found;
  return found == shorter.size() ? GivenNames::Shortened
                                 : GivenNames::Different;
}

}  // namespace importing::match
