// Fuzzes the hive file parser: any bytes either parse or are refused, and what parses writes
// back to a text that parses to the same tree and writes back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/registry/hive_tree.h"

namespace {
constexpr size_t kMaxInputSize = 1 << 16;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputSize) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<platform::registry::HiveTree> tree =
      platform::registry::HiveTree::Parse(text);
  if (!tree) return 0;
  const std::string written = tree->Serialize();
  const std::optional<platform::registry::HiveTree> again =
      platform::registry::HiveTree::Parse(written);
  if (!again || !(*again == *tree) || again->Serialize() != written) std::abort();
  return 0;
}
