// One hive in memory and its text file form.
#include "platform/registry/hive_tree.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <unordered_map>
#include <utility>

#include "platform/core/ascii_case.h"
#include "platform/core/utf8_text.h"

namespace platform::registry {

namespace {

constexpr std::string_view kMagicLine = "QELDA-REGISTRY\t1";
constexpr std::string_view kEndLine = "END";
constexpr char kSeparator = '\\';

// The C.UTF-8 locale carries the full Unicode case tables whatever the process locale is.
locale_t CaseLocale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

char32_t FoldChar(char32_t c) {
  if (c < 0x80) return platform::ToLowerAscii(c);
  const locale_t locale = CaseLocale();
  if (locale == static_cast<locale_t>(0)) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
}

// The %XX form of a character a line cannot hold as it is, or nullptr.
const char* EscapeCode(char c) {
  switch (c) {
    case '%':
      return "%25";
    case '\t':
      return "%09";
    case '\n':
      return "%0A";
    case '\r':
      return "%0D";
    default:
      return nullptr;
  }
}

// Copies runs of plain characters whole: most texts have nothing to escape.
std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t runStart = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* code = EscapeCode(text[i]);
    if (code == nullptr) continue;
    out.append(text.substr(runStart, i - runStart));
    out += code;
    runStart = i + 1;
  }
  out.append(text.substr(runStart));
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (;;) {
    const size_t percent = text.find('%');
    out.append(text.substr(0, percent));
    if (percent == std::string_view::npos) return out;
    if (percent + 2 >= text.size()) return std::nullopt;
    const int high = HexDigit(text[percent + 1]);
    const int low = HexDigit(text[percent + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    text.remove_prefix(percent + 3);
  }
}

// Bytes of the character at text[at]; an ASCII byte needs no decoding.
size_t CharLength(std::string_view text, size_t at) {
  return static_cast<unsigned char>(text[at]) < 0x80 ? 1 : DecodeUtf8Char(text, at).length;
}

// The non-empty components of a '\'-separated key path, or nullopt when the key lies beyond the
// bounds. Stops early, so a hostile path of any size costs at most the bounds.
std::optional<std::vector<std::string_view>> SplitKeyPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t characters = 0;
  while (!path.empty()) {
    const size_t cut = path.find(kSeparator);
    const std::string_view part = path.substr(0, cut);
    if (!part.empty()) {
      if (parts.size() == kMaxKeyDepth) return std::nullopt;
      characters += parts.empty() ? 0 : 1;  // the separator
      for (size_t i = 0; i < part.size() && characters <= kMaxKeyPathLength; ++characters)
        i += CharLength(part, i);
      if (characters > kMaxKeyPathLength) return std::nullopt;
      parts.push_back(part);
    }
    if (cut == std::string_view::npos) break;
    path.remove_prefix(cut + 1);
  }
  return parts;
}

// The tab-separated fields of a line; a line has at most three, so `count` stops at four.
struct LineFields {
  std::array<std::string_view, 3> field;
  size_t count = 0;
};

LineFields SplitFields(std::string_view line) {
  LineFields fields;
  for (;;) {
    const size_t cut = line.find('\t');
    if (fields.count == fields.field.size()) {
      ++fields.count;
      return fields;
    }
    fields.field[fields.count++] = line.substr(0, cut);
    if (cut == std::string_view::npos) return fields;
    line.remove_prefix(cut + 1);
  }
}

// Lets the parser look keys up by a path's text without copying it.
struct PathHash {
  using is_transparent = void;
  size_t operator()(std::string_view path) const { return std::hash<std::string_view>{}(path); }
};

}  // namespace

std::string FoldName(std::string_view name) {
  std::string folded;
  folded.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x80) {
      folded += static_cast<char>(platform::ToLowerAscii(byte));
      ++i;
      continue;
    }
    const Utf8Char c = DecodeUtf8Char(name, i);
    if (c.isValid)
      AppendUtf8(folded, FoldChar(c.codePoint));
    else
      folded.append(name.substr(i, c.length));  // not UTF-8: compare the bytes as they are
    i += c.length;
  }
  return folded;
}

struct HiveTree::Key {
  std::string name;
  std::map<std::string, std::unique_ptr<Key>> children;  // by folded name
  std::map<std::string, RegistryValue> values;           // by folded name

  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  // Takes the sub-tree apart one key at a time: destroying a deep chain must not recurse.
  ~Key() {
    std::vector<std::unique_ptr<Key>> doomed;
    const auto adopt = [&doomed](Key& key) {
      for (auto& [folded, child] : key.children) doomed.push_back(std::move(child));
      key.children.clear();
    };
    adopt(*this);
    while (!doomed.empty()) {
      std::unique_ptr<Key> key = std::move(doomed.back());
      doomed.pop_back();
      adopt(*key);
    }
  }

  // The walks below keep their own stack rather than recursing, whatever the depth.
  std::unique_ptr<Key> Clone() const {
    auto copy = std::make_unique<Key>();
    std::vector<std::pair<const Key*, Key*>> pending{{this, copy.get()}};
    while (!pending.empty()) {
      const auto [from, to] = pending.back();
      pending.pop_back();
      to->name = from->name;
      to->values = from->values;
      for (const auto& [folded, child] : from->children) {
        std::unique_ptr<Key>& made = to->children[folded];
        made = std::make_unique<Key>();
        pending.emplace_back(child.get(), made.get());
      }
    }
    return copy;
  }
  // Same names, values and sub-keys, without looking deeper.
  bool EqualsHere(const Key& other) const {
    if (name != other.name || children.size() != other.children.size()) return false;
    if (values.size() != other.values.size()) return false;
    for (auto a = values.begin(), b = other.values.begin(); a != values.end(); ++a, ++b) {
      if (a->first != b->first || a->second.name != b->second.name ||
          a->second.type != b->second.type || a->second.text != b->second.text ||
          a->second.dword != b->second.dword)
        return false;
    }
    for (auto a = children.begin(), b = other.children.begin(); a != children.end(); ++a, ++b)
      if (a->first != b->first) return false;
    return true;
  }
  bool Equals(const Key& other) const {
    std::vector<std::pair<const Key*, const Key*>> pending{{this, &other}};
    while (!pending.empty()) {
      const auto [a, b] = pending.back();
      pending.pop_back();
      if (!a->EqualsHere(*b)) return false;
      for (auto x = a->children.begin(), y = b->children.begin(); x != a->children.end(); ++x, ++y)
        pending.emplace_back(x->second.get(), y->second.get());
    }
    return true;
  }
  // This key's line and its values' lines.
  void WriteLines(std::string& out, std::string_view path) const {
    out += "K\t";
    out += Escape(path);
    out += '\n';
    for (const auto& [folded, value] : values) {
      out += value.type == RegistryValue::Type::kString ? "S\t" : "D\t";
      out += Escape(value.name);
      out += '\t';
      out += value.type == RegistryValue::Type::kString ? Escape(value.text)
                                                        : std::to_string(value.dword);
      out += '\n';
    }
  }
  // Every key of the sub-tree, parents before children and siblings in order.
  void Write(std::string& out) const {
    struct Frame {
      const Key* key;
      std::map<std::string, std::unique_ptr<Key>>::const_iterator next;
      size_t pathSize;  // of this key's path in `path`
    };
    std::string path;
    WriteLines(out, path);
    std::vector<Frame> stack{{this, children.begin(), 0}};
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next == top.key->children.end()) {
        stack.pop_back();
        continue;
      }
      const Key& child = *top.next->second;
      ++top.next;
      path.resize(top.pathSize);
      if (!path.empty()) path += kSeparator;
      path += child.name;
      child.WriteLines(out, path);
      stack.push_back({&child, child.children.begin(), path.size()});
    }
  }
};

HiveTree::HiveTree() : m_root(std::make_unique<Key>()) {}
HiveTree::HiveTree(const HiveTree& other) : m_root(other.m_root->Clone()) {}
HiveTree& HiveTree::operator=(const HiveTree& other) {
  if (this != &other) m_root = other.m_root->Clone();
  return *this;
}
HiveTree::HiveTree(HiveTree&& other) noexcept : m_root(std::make_unique<Key>()) {
  std::swap(m_root, other.m_root);
}
HiveTree& HiveTree::operator=(HiveTree&& other) noexcept {
  std::swap(m_root, other.m_root);
  return *this;
}
HiveTree::~HiveTree() = default;

bool HiveTree::operator==(const HiveTree& other) const { return m_root->Equals(*other.m_root); }

HiveTree::Key* HiveTree::Find(std::string_view keyPath) const {
  const std::optional<std::vector<std::string_view>> parts = SplitKeyPath(keyPath);
  if (!parts) return nullptr;
  Key* key = m_root.get();
  for (const std::string_view part : *parts) {
    const auto found = key->children.find(FoldName(part));
    if (found == key->children.end()) return nullptr;
    key = found->second.get();
  }
  return key;
}

HiveTree::Key* HiveTree::Make(std::string_view keyPath) {
  const std::optional<std::vector<std::string_view>> parts = SplitKeyPath(keyPath);
  if (!parts) return nullptr;
  Key* key = m_root.get();
  for (const std::string_view part : *parts) {
    std::unique_ptr<Key>& child = key->children[FoldName(part)];
    if (!child) {
      child = std::make_unique<Key>();
      child->name = std::string(part);
    }
    key = child.get();
  }
  return key;
}

bool IsValidKeyPath(std::string_view keyPath) { return SplitKeyPath(keyPath).has_value(); }

bool HiveTree::KeyExists(std::string_view keyPath) const { return Find(keyPath) != nullptr; }

bool HiveTree::CreateKey(std::string_view keyPath) {
  if (Find(keyPath) != nullptr) return false;
  return Make(keyPath) != nullptr;
}

bool HiveTree::DeleteKeyTree(std::string_view keyPath) {
  const std::optional<std::vector<std::string_view>> parts = SplitKeyPath(keyPath);
  if (!parts) return false;
  if (parts->empty()) {
    m_root = std::make_unique<Key>();
    return true;
  }
  Key* parent = Find(keyPath.substr(0, parts->back().data() - keyPath.data()));
  if (parent == nullptr) return false;
  return parent->children.erase(FoldName(parts->back())) > 0;
}

const RegistryValue* HiveTree::FindValue(std::string_view keyPath, std::string_view name) const {
  const Key* key = Find(keyPath);
  if (key == nullptr) return nullptr;
  const auto found = key->values.find(FoldName(name));
  return found == key->values.end() ? nullptr : &found->second;
}

bool HiveTree::SetString(std::string_view keyPath, std::string_view name, std::string_view text) {
  Key* key = Make(keyPath);
  if (key == nullptr) return false;
  RegistryValue& value = key->values[FoldName(name)];
  if (value.name.empty()) value.name = std::string(name);
  value.type = RegistryValue::Type::kString;
  value.text = std::string(text);
  value.dword = 0;
  return true;
}

bool HiveTree::SetDword(std::string_view keyPath, std::string_view name, uint32_t dword) {
  Key* key = Make(keyPath);
  if (key == nullptr) return false;
  RegistryValue& value = key->values[FoldName(name)];
  if (value.name.empty()) value.name = std::string(name);
  value.type = RegistryValue::Type::kDword;
  value.text.clear();
  value.dword = dword;
  return true;
}

bool HiveTree::DeleteValue(std::string_view keyPath, std::string_view name) {
  Key* key = Find(keyPath);
  return key != nullptr && key->values.erase(FoldName(name)) > 0;
}

std::vector<std::string> HiveTree::SubKeyNames(std::string_view keyPath) const {
  std::vector<std::string> names;
  if (const Key* key = Find(keyPath))
    for (const auto& [folded, child] : key->children) names.push_back(child->name);
  return names;
}

std::vector<RegistryValue> HiveTree::Values(std::string_view keyPath) const {
  std::vector<RegistryValue> values;
  if (const Key* key = Find(keyPath))
    for (const auto& [folded, value] : key->values) values.push_back(value);
  return values;
}

std::string HiveTree::Serialize() const {
  std::string out(kMagicLine);
  out += '\n';
  m_root->Write(out);
  out += kEndLine;
  out += '\n';
  return out;
}

std::optional<HiveTree> HiveTree::Parse(std::string_view text) {
  if (text.empty() || text.back() != '\n') return std::nullopt;
  text.remove_suffix(1);
  std::vector<std::string_view> lines;
  for (;;) {
    const size_t cut = text.find('\n');
    lines.push_back(text.substr(0, cut));
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
  if (lines.size() < 2 || lines.front() != kMagicLine || lines.back() != kEndLine)
    return std::nullopt;

  HiveTree tree;
  Key* current = nullptr;
  // Keys by the exact path text of their line. A written hive lists a key before its children,
  // so a child's parent is found by one lookup instead of a walk from the root that folds every
  // name on the way: deep trees parse in time linear in the file. A path spelt differently
  // (another case) falls back to the walk, so the tree is the same either way.
  std::unordered_map<std::string, Key*, PathHash, std::equal_to<>> keysByPath;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    const LineFields line = SplitFields(lines[i]);
    const auto& fields = line.field;
    if (fields[0] == "K" && line.count == 2) {
      const std::optional<std::string> path = Unescape(fields[1]);
      if (!path) return std::nullopt;
      const std::optional<std::vector<std::string_view>> parts = SplitKeyPath(*path);
      if (!parts) return std::nullopt;
      if (parts->empty()) {
        current = tree.m_root.get();
        continue;
      }
      // Only the last name may be new: a key whose parent was not listed before it is corrupt,
      // so a file cannot make keys that its own size does not pay for.
      const std::string_view parentPath =
          std::string_view(*path).substr(0, parts->back().data() - path->data());
      const auto known = keysByPath.find(parentPath);
      Key* const parent = known != keysByPath.end() ? known->second : tree.Find(parentPath);
      if (parent == nullptr) return std::nullopt;
      std::unique_ptr<Key>& child = parent->children[FoldName(parts->back())];
      if (!child) {
        child = std::make_unique<Key>();
        child->name = std::string(parts->back());
      }
      current = child.get();
      keysByPath.emplace(*path + '\\', current);
      continue;
    }
    if (current == nullptr || line.count != 3) return std::nullopt;
    const std::optional<std::string> name = Unescape(fields[1]);
    if (!name) return std::nullopt;
    RegistryValue value;
    value.name = *name;
    if (fields[0] == "S") {
      std::optional<std::string> valueText = Unescape(fields[2]);
      if (!valueText) return std::nullopt;
      value.text = std::move(*valueText);
    } else if (fields[0] == "D") {
      const std::string_view digits = fields[2];
      const auto [end, error] =
          std::from_chars(digits.data(), digits.data() + digits.size(), value.dword);
      if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
      value.type = RegistryValue::Type::kDword;
    } else {
      return std::nullopt;
    }
    current->values[FoldName(value.name)] = std::move(value);
  }
  return tree;
}

}  // namespace platform::registry
