// The in-memory hive and its file form.
#include "platform/registry/hive_tree.h"

#include <gtest/gtest.h>

namespace platform::registry {
namespace {

// Appends `times` copies of `text`; with 0 copies it returns the empty string, so DeepPath(1) is
// just "k", and DeepPath(3) is "k" + "\\k\\k" = "k\\k\\k".
std::string Repeat(std::string_view text, size_t times) {
  std::string out;
  // The tests build paths of up to 200000 levels (about 400000 bytes), so one reservation avoids
  // repeated regrowth.
  out.reserve(text.size() * times);
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

// The path of a key `depth` levels deep, every level named "k".
std::string DeepPath(size_t depth) { return depth == 0 ? "" : "k" + Repeat("\\k", depth - 1); }

// A hive file holding one chain of keys `depth` deep, each listed after its parent.
std::string ChainFile(size_t depth) {
  // The file starts with the magic line and the root's key line (an empty path), because every key
  // must follow its parent and the root is the parent of level 1.
  std::string text = "QELDA-REGISTRY\t1\nK\t\n";
  // Level runs from 1 to depth, so ChainFile(2) lists "k" and then "k\\k", each after its parent;
  // ChainFile(513) is one level past kMaxKeyDepth.
  for (size_t level = 1; level <= depth; ++level) text += "K\t" + DeepPath(level) + "\n";
  return text + "END\n";
}

// One key line `depth` deep with none of its parents listed: the file that once grew from 40 KB
// to 400 MB when written back (every key line repeats its whole path).
std::string DeepKeyFile(size_t depth) {
  // Only the deepest key line appears, so the file breaks the parent-before-child rule and, beyond
  // 512 levels, the depth bound too.
  return "QELDA-REGISTRY\t1\nK\t" + DeepPath(depth) + "\nEND\n";
}

TEST(HiveTree, NamesCompareWithoutCaseAndKeepTheirFirstSpelling) {
  HiveTree tree;
  tree.SetString("Software\\QELDA\\MERIDOC", "OpenNum", "1");
  // This is the same key and value name in another case, so it replaces the text with "2", while
  // the stored key and value names keep their first spelling.
  tree.SetString("software\\qelda\\meridoc", "OPENNUM", "2");
  tree.SetString("SOFTWARE\\Ünïcode", "Ärger", "x");
  EXPECT_TRUE(tree.KeyExists("SOFTWARE\\qElDa\\Meridoc"));
  EXPECT_TRUE(tree.KeyExists("software\\üNÏCODE"));
  ASSERT_NE(tree.FindValue("Software\\QELDA\\MERIDOC", "opennum"), nullptr);
  EXPECT_EQ(tree.FindValue("Software\\QELDA\\MERIDOC", "opennum")->text, "2");
  EXPECT_EQ(tree.FindValue("Software\\QELDA\\MERIDOC", "opennum")->name, "OpenNum");
  EXPECT_NE(tree.FindValue("software\\ÜNÏCODE", "ärger"), nullptr);
  EXPECT_EQ(tree.SubKeyNames(""), std::vector<std::string>{"Software"});
  // The expected order shows folded "qelda" sorting before folded "ünïcode", with each returned
  // name in its first spelling.
  EXPECT_EQ(tree.SubKeyNames("software"), (std::vector<std::string>{"QELDA", "Ünïcode"}));
}

// The leading, doubled and trailing separators are dropped, which leaves just the two levels a and
// b.
TEST(HiveTree, EmptyPathComponentsAreIgnored) {
  HiveTree tree;
  tree.CreateKey("\\a\\\\b\\");
  EXPECT_TRUE(tree.KeyExists("a\\b"));
  EXPECT_EQ(tree.SubKeyNames("a"), std::vector<std::string>{"b"});
}

TEST(HiveTree, DeleteKeyTreeRemovesEverythingBelowAndOnlyThat) {
  HiveTree tree;
  tree.SetString("a\\b\\c", "v", "1");
  tree.SetString("a\\b", "w", "2");
  // "a\\bb" starts with the text "a\\b", so deleting "A\\B" must match whole path components, not
  // string prefixes, for this key to survive.
  tree.SetString("a\\bb", "x", "3");
  EXPECT_TRUE(tree.DeleteKeyTree("A\\B"));
  EXPECT_FALSE(tree.KeyExists("a\\b"));
  EXPECT_FALSE(tree.KeyExists("a\\b\\c"));
  EXPECT_EQ(tree.FindValue("a\\bb", "x")->text, "3");
  EXPECT_FALSE(tree.DeleteKeyTree("a\\b"));
  EXPECT_FALSE(tree.DeleteKeyTree("missing\\key"));
  EXPECT_TRUE(tree.DeleteKeyTree(""));  // the root is cleared, not removed
  EXPECT_TRUE(tree.SubKeyNames("").empty());
}

TEST(HiveTree, ValuesHaveTypesAndCanBeDeleted) {
  HiveTree tree;
  tree.SetString("k", "", "default");
  // 4000000000 fits in a uint32_t, whose maximum is 4294967295.
  tree.SetDword("k", "Count", 4000000000u);
  tree.SetString("k", "count", "now text");  // the type follows the last write
  // There are only two values: "count" replaced "Count" with the name kept. The empty default name
  // sorts first.
  const std::vector<RegistryValue> values = tree.Values("k");
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].name, "");
  EXPECT_EQ(values[0].text, "default");
  EXPECT_EQ(values[1].name, "Count");
  EXPECT_EQ(values[1].type, RegistryValue::Type::kString);
  EXPECT_TRUE(tree.DeleteValue("K", ""));
  EXPECT_FALSE(tree.DeleteValue("k", ""));
  EXPECT_FALSE(tree.DeleteValue("nokey", "count"));
  EXPECT_EQ(tree.Values("k").size(), 1u);
}

TEST(HiveTree, FileFormRoundTripsAnyText) {
  HiveTree tree;
  tree.SetString("", "root value", "at the root");
  // The name and text hold '%', TAB, LF and CR. A literal "%25" must be escaped again as "%2525"
  // to read back unchanged.
  tree.SetString("Software\\tab\there", "name with %25 and\nnewline",
                 "text\r\n\twith % signs 100%");
  tree.SetDword("Software\\tab\there", "dword", 4294967295u);
  tree.SetString("CLSID\\{7C456F35-3F04-411D-87D2-45A08EC7DB46}\\InprocServer32", "",
                 "/opt/lib/libpelloq.so");
  tree.SetString("中文\\素材描述", "学科", "英语");
  tree.CreateKey("empty\\key");
  const std::string text = tree.Serialize();
  const std::optional<HiveTree> parsed = HiveTree::Parse(text);
  ASSERT_TRUE(parsed) << text;
  EXPECT_TRUE(*parsed == tree) << text;
  EXPECT_TRUE(parsed->KeyExists("empty\\key"));
  // Writing the parsed tree back gives the same bytes, so the output order depends only on the
  // tree's content.
  EXPECT_EQ(parsed->Serialize(), text);
  // A CR is written as %0D, so no raw CR byte reaches the file form.
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(HiveTree, CorruptTextIsRefusedAsAWhole) {
  // The smallest complete file: magic, root key, key a with one string and one DWORD value, and
  // END. Each row below breaks exactly one rule of it.
  const std::string good = "QELDA-REGISTRY\t1\nK\t\nK\ta\nS\tv\tx\nD\td\t7\nEND\n";
  ASSERT_TRUE(HiveTree::Parse(good));
  const struct {
    const char* name;
    std::string text;
  } rows[] = {
      {"empty", ""},
      {"wrong magic", "QELDA-REGISTRY\t2\nEND\n"},
      {"cut before the end line", good.substr(0, good.size() - 4)},
      {"no final newline", good.substr(0, good.size() - 1)},
      {"value before any key", "QELDA-REGISTRY\t1\nS\tv\tx\nEND\n"},
      {"unknown record", "QELDA-REGISTRY\t1\nK\ta\nX\tv\tx\nEND\n"},
      {"missing field", "QELDA-REGISTRY\t1\nK\ta\nS\tv\nEND\n"},
      {"extra field", "QELDA-REGISTRY\t1\nK\ta\nS\tv\tx\ty\nEND\n"},
      {"bad escape", "QELDA-REGISTRY\t1\nK\ta%G1\nEND\n"},
      {"escape cut short", "QELDA-REGISTRY\t1\nK\ta%4\nEND\n"},
      {"negative dword", "QELDA-REGISTRY\t1\nK\ta\nD\td\t-1\nEND\n"},
      {"dword too large", "QELDA-REGISTRY\t1\nK\ta\nD\td\t4294967296\nEND\n"},
      {"empty dword", "QELDA-REGISTRY\t1\nK\ta\nD\td\t\nEND\n"},
      {"text after the end", good + "K\tb\n"},
      {"key listed before its parent", "QELDA-REGISTRY\t1\nK\ta\\b\nK\ta\nEND\n"},
      {"key 513 levels deep", ChainFile(513)},
      {"key path of 32768 characters",
       "QELDA-REGISTRY\t1\nK\t" + std::string(32768, 'x') + "\nEND\n"},
      {"one key 20000 deep without its parents", DeepKeyFile(20000)},
      {"one key 200000 deep without its parents", DeepKeyFile(200000)},
  };
  // Each broken file must give nullopt, never a tree holding the records read before the fault.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(HiveTree::Parse(row.text));
  }
}

TEST(HiveTree, AChainAtTheDepthBoundParsesAndWritesBackUnchanged) {
  // The root plus 512 key lines, exactly at the depth bound; writing it back must reproduce the
  // input byte for byte.
  const std::string text = ChainFile(kMaxKeyDepth);
  const std::optional<HiveTree> tree = HiveTree::Parse(text);
  ASSERT_TRUE(tree);
  EXPECT_TRUE(tree->KeyExists(DeepPath(kMaxKeyDepth)));
  EXPECT_EQ(tree->Serialize(), text);
}

TEST(HiveTree, KeysStayWithinTheRegistryBounds) {
  // Two halves and one separator make 16383 + 1 + 16383 = 32767 characters, exactly the path
  // bound. One more "y" makes 32768.
  const std::string half(16383, 'x');
  const struct {
    const char* name;
    std::string path;
    bool isValid;
  } rows[] = {
      {"512 levels", DeepPath(512), true},
      {"513 levels", DeepPath(513), false},
      {"100000 levels", DeepPath(100000), false},
      {"empty components do not count", "\\" + DeepPath(512) + "\\\\", true},
      {"32767 characters", std::string(32767, 'x'), true},
      {"32768 characters", std::string(32768, 'x'), false},
      {"32767 characters of three bytes", Repeat("中", 32767), true},
      {"32768 characters of three bytes", Repeat("中", 32768), false},
      {"bytes that are not UTF-8 count one each", std::string(32768, '\x80'), false},
      {"separators count", half + "\\" + half, true},
      {"separators count, one over", half + "\\" + half + "y", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(IsValidKeyPath(row.path), row.isValid);
    HiveTree tree;
    tree.SetString("", "kept", "1");
    // A snapshot taken before the attempts, so a refused path can be shown to leave the tree, and
    // its root value, unchanged.
    const HiveTree before = tree;
    EXPECT_EQ(tree.CreateKey(row.path), row.isValid);
    EXPECT_EQ(tree.KeyExists(row.path), row.isValid);
    EXPECT_EQ(tree.SetString(row.path, "s", "text"), row.isValid);
    EXPECT_EQ(tree.SetDword(row.path, "d", 7), row.isValid);
    if (!row.isValid) {
      EXPECT_TRUE(tree == before) << "a refused key changes nothing";
      // A path beyond the bounds reads as missing, so deleting it reports false rather than
      // touching anything.
      EXPECT_FALSE(tree.DeleteKeyTree(row.path));
      continue;
    }
    // The copy constructor must copy deeply enough that operator== still holds after the round
    // trip below.
    const HiveTree copy = tree;
    EXPECT_TRUE(copy == tree);
    const std::optional<HiveTree> parsed = HiveTree::Parse(tree.Serialize());
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(*parsed == tree);
    EXPECT_EQ(parsed->FindValue(row.path, "d")->dword, 7u);
    EXPECT_TRUE(tree.DeleteKeyTree(row.path));
    EXPECT_FALSE(tree.KeyExists(row.path));
  }
}

}  // namespace
}  // namespace platform::registry
