// OpenCC text dictionaries and the chained look-up the table generator uses.
#include "tools/gb_big5_tables/opencc_dictionary.h"

#include <algorithm>
#include <sstream>

namespace gb_big5_tables {

// The key is the text before the first tab; values are split on whitespace. A later line with the
// same key replaces the earlier entry.
CharacterDictionary ReadCharacterDictionary(std::istream& in) {
  CharacterDictionary dictionary;
  std::string line;
  while (std::getline(in, line)) {
    // Strips the carriage return of files with Windows line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t tab = line.find('\t');
    // A tab at position 0 would give an empty key, so the line is skipped.
    if (tab == std::string::npos || tab == 0) continue;
    std::istringstream rest(line.substr(tab + 1));
    std::vector<std::string> values;
    for (std::string value; rest >> value;) values.push_back(value);
    if (!values.empty()) dictionary[line.substr(0, tab)] = std::move(values);
  }
  return dictionary;
}

// Each dictionary maps every current item, keeping the first occurrence of each result. For
// example, 着 becomes {着, 著}, then both map to 著, and 着 is appended.
std::vector<std::string> Counterparts(const std::string& character,
                                      const std::vector<const CharacterDictionary*>& chain) {
  std::vector<std::string> current{character};
  for (const CharacterDictionary* dictionary : chain) {
    std::vector<std::string> next;
    for (const std::string& item : current) {
      const auto found = dictionary->find(item);
      const std::vector<std::string> replaced =
          found == dictionary->end() ? std::vector<std::string>{item} : found->second;
      for (const std::string& value : replaced)
        if (std::find(next.begin(), next.end(), value) == next.end()) next.push_back(value);
    }
    current = std::move(next);
  }
  // The character is appended only when no step already produced it.
  if (std::find(current.begin(), current.end(), character) == current.end())
    current.push_back(character);
  return current;
}

}  // namespace gb_big5_tables
