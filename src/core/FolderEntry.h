#pragma once

#include <string>
#include <string_view>

// A folder-list entry: the key in decimal, right-padded with blanks to two
// characters, ", ", then the folder's name. Both texts are UTF-8.
std::string makeFolderEntry(int key, std::string_view name);

// The key read back from an entry: the text before the first ", ", blanks
// removed at both ends; the whole text trimmed when it holds no ", ".
std::string folderKeyOf(std::string_view entry);

// A folder key as a validated integer; anything else is refused
// (std::invalid_argument with a French message) so that no text other than
// digits ever enters a statement.
int folderKeyValue(std::string_view key);
