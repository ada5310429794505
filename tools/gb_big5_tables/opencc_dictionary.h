// Reading the text form of an OpenCC character dictionary: one entry a line, a character, a tab,
// then its counterparts separated by spaces, the usual one first.
#pragma once

#include <istream>
#include <map>
#include <string>
#include <vector>

namespace gb_big5_tables {

// Character (UTF-8) to its counterparts (UTF-8), in the dictionary's order of preference.
using CharacterDictionary = std::map<std::string, std::vector<std::string>>;

// Reads every well-formed line; lines without a tab or without a counterpart are skipped.
CharacterDictionary ReadCharacterDictionary(std::istream& in);

// The counterparts of one character through a chain of dictionaries, as OpenCC converts: each
// dictionary replaces a character it knows by its counterparts, in order; a character it does not
// know passes unchanged. The character itself is always tried last, so the list is never empty.
std::vector<std::string> Counterparts(const std::string& character,
                                      const std::vector<const CharacterDictionary*>& chain);

}  // namespace gb_big5_tables
