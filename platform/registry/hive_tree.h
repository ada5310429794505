// One hive in memory: a tree of keys with named values, and its text file form. Knows nothing
// of files or locks (hive_file.h and registry.h do the disk).
//
// File form (UTF-8, one record per line, fields separated by one TAB):
//   QELDA-REGISTRY<TAB>1              first line: magic and format version
//   K<TAB><key path>                  a key (full '\'-separated path; empty for the root)
//   S<TAB><name><TAB><text>           a string value of the key above
//   D<TAB><name><TAB><decimal>        a DWORD value of the key above
//   END                               last line: the file is complete
// Every key appears (parents before children), so empty keys survive. In names, paths and
// texts the bytes '%', TAB, LF and CR are written as %25, %09, %0A and %0D; nothing else is
// escaped. A file that breaks any of these rules, or holds a key beyond the bounds below, is
// corrupt as a whole.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

struct RegistryValue {
  enum class Type { kString, kDword };
  std::string name;  // as first written
  Type type = Type::kString;
  std::string text;    // kString
  uint32_t dword = 0;  // kDword
};

// The registry's bounds on a key: at most this many levels below the root, and a path (its
// names joined by '\') of at most this many characters (UTF-8 characters; a byte that is not
// UTF-8 counts as one). They keep every walk of the tree short and a written hive, in which each
// key line repeats its whole path, in proportion to what was put in.
inline constexpr size_t kMaxKeyDepth = 512;
inline constexpr size_t kMaxKeyPathLength = 32767;

// True when a key may exist at `keyPath`: within both bounds (empty components are ignored).
bool IsValidKeyPath(std::string_view keyPath);

// The comparison key of a name: simple Unicode case folding of its UTF-8 text (bytes that
// are not valid UTF-8 are kept as they are).
std::string FoldName(std::string_view name);

class HiveTree {
 public:
  HiveTree();
  HiveTree(const HiveTree& other);
  HiveTree& operator=(const HiveTree& other);
  HiveTree(HiveTree&&) noexcept;
  HiveTree& operator=(HiveTree&&) noexcept;
  ~HiveTree();

  // Parses the file form; nullopt when the text is corrupt, which includes a key beyond the
  // bounds and a key listed before its parent.
  static std::optional<HiveTree> Parse(std::string_view text);
  std::string Serialize() const;

  bool KeyExists(std::string_view keyPath) const;
  // Creates the key and missing parents; returns false when it already existed or its path is
  // not valid (IsValidKeyPath), which leaves the tree unchanged.
  bool CreateKey(std::string_view keyPath);
  // Removes the key and everything under it; false when missing. The root is cleared instead.
  bool DeleteKeyTree(std::string_view keyPath);

  const RegistryValue* FindValue(std::string_view keyPath, std::string_view name) const;
  // Sets a value, creating the key; the value keeps the spelling of its first name. False, and
  // nothing changed, when the key path is not valid (IsValidKeyPath).
  bool SetString(std::string_view keyPath, std::string_view name, std::string_view text);
  bool SetDword(std::string_view keyPath, std::string_view name, uint32_t value);
  // false when the key or value is missing.
  bool DeleteValue(std::string_view keyPath, std::string_view name);

  // Sub-key names / values of a key, sorted by folded name; empty when the key is missing.
  std::vector<std::string> SubKeyNames(std::string_view keyPath) const;
  std::vector<RegistryValue> Values(std::string_view keyPath) const;

  bool operator==(const HiveTree& other) const;

 private:
  struct Key;
  // nullptr when missing (or beyond the bounds, so missing).
  Key* Find(std::string_view keyPath) const;
  // The key, made with its missing parents; nullptr when beyond the bounds.
  Key* Make(std::string_view keyPath);
  std::unique_ptr<Key> m_root;
};

}  // namespace platform::registry
