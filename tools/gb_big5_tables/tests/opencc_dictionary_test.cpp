// The dictionary reader and the chained look-up the table generator relies on.
#include "tools/gb_big5_tables/opencc_dictionary.h"

#include <gtest/gtest.h>

#include <sstream>

namespace gb_big5_tables {
namespace {

CharacterDictionary Read(const std::string& text) {
  std::istringstream in(text);
  return ReadCharacterDictionary(in);
}

TEST(OpenccDictionary, ReadsEntriesAndSkipsMalformedLines) {
  const CharacterDictionary dictionary = Read(
      "发\t發 髮\r\n"
      "no tab here\n"
      "\t后\n"
      "空\t\n"
      "国\t國\n");
  ASSERT_EQ(dictionary.size(), 2u);
  EXPECT_EQ(dictionary.at("发"), (std::vector<std::string>{"發", "髮"}));
  EXPECT_EQ(dictionary.at("国"), (std::vector<std::string>{"國"}));
}

TEST(OpenccDictionary, CounterpartsFollowTheChainAndEndWithTheCharacter) {
  const CharacterDictionary simplifiedToTraditional = Read("着\t着 著\n发\t發 髮\n启\t啓\n");
  const CharacterDictionary taiwanVariants = Read("着\t著\n啓\t啟\n");
  const std::vector<const CharacterDictionary*> chain{&simplifiedToTraditional, &taiwanVariants};
  EXPECT_EQ(Counterparts("启", chain), (std::vector<std::string>{"啟", "启"}));
  // Both candidates of the first step lead to the same variant: it is listed once.
  EXPECT_EQ(Counterparts("着", chain), (std::vector<std::string>{"著", "着"}));
  EXPECT_EQ(Counterparts("发", chain), (std::vector<std::string>{"發", "髮", "发"}));
  EXPECT_EQ(Counterparts("中", chain), (std::vector<std::string>{"中"}));
}

}  // namespace
}  // namespace gb_big5_tables
