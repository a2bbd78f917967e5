/*
 * Rewrites a statement text so that its parameters become "?" and records which name each marker
 * stands for. A single scanner steps over literals, quoted identifiers and comments; the two
 * parsers differ only in the function they hand it to recognise a marker. The name comparisons
 * fold ASCII letters only.
 */
#include "database/NamedParameters.h"

#include <algorithm>
#include <string>

namespace database {

namespace {

bool isNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9') || c == '_' || c == '$';
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char closingOf(char open) {
  switch (open) {
    case '(':
      return ')';
    case '[':
      return ']';
    case '{':
      return '}';
    case '<':
      return '>';
    default:
      return open;
  }
}

}  // namespace

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return upper(x) == upper(y); });
}

// Folds to capitals as sameName does, so names that are equal there are never ordered here. The
// folding also puts "_" after the letters, so a list sorted with this must be searched with it
// too.
bool nameLess(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [](char x, char y) { return upper(x) < upper(y); });
}

namespace {

// Walks a statement text: literals, quoted identifiers and comments are
// copied as they are; everywhere else `marker` may take the text at i (and
// return where it ends), or decline by returning i.
template <typename Marker>
ParsedStatement scan(std::string_view text, Marker marker) {
  ParsedStatement parsed;
  parsed.sql.reserve(text.size());
  const size_t n = text.size();
  size_t i = 0;
  // Copies text[i, end) unchanged and moves past it.
  auto copyTo = [&](size_t end) {
    // Callers may pass an end beyond the text when a literal is not closed; the clamp makes the
    // rest of the text be copied.
    end = std::min(end, n);
    parsed.sql.append(text.substr(i, end - i));
    i = end;
  };
  while (i < n) {
    const char c = text[i];
    const char next = i + 1 < n ? text[i + 1] : '\0';
    // The character before must not belong to a name, or the last letter of an identifier ending
    // in q would start a literal.
    if ((c == 'q' || c == 'Q') && next == '\'' && i + 2 < n &&
        (i == 0 || !isNameChar(text[i - 1]))) {
      // q'<delimiter>...<closing delimiter>'
      const char closing = closingOf(text[i + 2]);
      // For q'{a}' the search starts at 3, stops at the brace at 4 and copies up to 6. A lone
      // quote inside does not end it.
      size_t end = i + 3;
      while (end + 1 < n && !(text[end] == closing && text[end + 1] == '\''))
        ++end;
      copyTo(end + 2);
    } else if (c == '\'' || c == '"') {
      // A doubled quote inside is an escaped quote: the scan simply resumes.
      const size_t end = text.find(c, i + 1);
      copyTo(end == std::string_view::npos ? n : end + 1);
    } else if (c == '-' && next == '-') {
      const size_t end = text.find('\n', i + 2);
      copyTo(end == std::string_view::npos ? n : end + 1);
    } else if (c == '/' && next == '*') {
      const size_t end = text.find("*/", i + 2);
      copyTo(end == std::string_view::npos ? n : end + 2);
    } else if (const size_t end = marker(parsed, text, i); end != i) {
      i = end;
    } else {
      // Declined characters are copied singly, so the scan always advances.
      parsed.sql += c;
      ++i;
    }
  }
  return parsed;
}

}  // namespace

ParsedStatement parseNamedParameters(std::string_view text) {
  return scan(
      text,
      [](ParsedStatement& parsed, std::string_view text, size_t i) -> size_t {
        const size_t n = text.size();
        const char next = i + 1 < n ? text[i + 1] : '\0';
        if (text[i] != ':') return i;
        // Both colons are taken together; otherwise the second would start a parameter in "a::b".
        if (next == ':') {
          parsed.sql += "::";
          return i + 2;
        }
        if (!isNameChar(next)) return i;
        size_t end = i + 1;
        while (end < n && isNameChar(text[end])) ++end;
        const std::string_view name = text.substr(i + 1, end - i - 1);
        // ":a + :B + :A" gives the names a and B and the markers 0, 1, 0: a repeated name shares
        // one value.
        auto found = std::find_if(
            parsed.names.begin(), parsed.names.end(),
            [&](const std::string& known) { return sameName(known, name); });
        if (found == parsed.names.end()) {
          parsed.names.emplace_back(name);
          // Adding a name may move the vector's storage, so the iterator is taken afresh.
          found = parsed.names.end() - 1;
        }
        parsed.markers.push_back(
            static_cast<int>(found - parsed.names.begin()));
        parsed.sql += '?';
        return end;
      });
}

ParsedStatement parsePositionalParameters(std::string_view text) {
  return scan(
      text,
      [](ParsedStatement& parsed, std::string_view text, size_t i) -> size_t {
        if (text[i] != '?') return i;
        // The index is taken before the name is added: the first marker gets index 0 and the name
        // "1".
        parsed.markers.push_back(static_cast<int>(parsed.names.size()));
        parsed.names.push_back(std::to_string(parsed.names.size() + 1));
        parsed.sql += '?';
        return i + 1;
      });
}

}  // namespace database
