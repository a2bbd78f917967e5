/*
 * Builds folder-list entries from a key and a name, and reads the key back as text, then as a
 * checked integer.
 */
#include "core/FolderEntry.h"

#include <charconv>
#include <stdexcept>

namespace {

std::string_view trimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string makeFolderEntry(int key, std::string_view name) {
  std::string entry = std::to_string(key);
  // The size test keeps the unsigned subtraction from wrapping for three digits or more. Key 7
  // gives "7 , " and 12 gives "12, ".
  if (entry.size() < 2) entry.append(2 - entry.size(), ' ');
  entry += ", ";
  entry += name;
  return entry;
}

std::string folderKeyOf(std::string_view entry) {
  const auto comma = entry.find(", ");
  return std::string(trimBlanks(entry.substr(0, comma)));
}

int folderKeyValue(std::string_view key) {
  int value = 0;
  const char* begin = key.data();
  const char* end = key.data() + key.size();
  if (!key.empty() && key.front() == '+') ++begin;  // never produced; refuse
  const auto [ptr, ec] = std::from_chars(key.data(), end, value);
  // Trailing text such as "12a" stops ptr before end, and an overflowing number sets ec.
  if (key.empty() || ec != std::errc() || ptr != end || begin != key.data())
    throw std::invalid_argument("Clé de dossier invalide : \"" +
                                std::string(key) + "\"");
  return value;
}
