// Fuzzes the hive file parser: any bytes either parse or are refused, and what parses writes
// back to a text that parses to the same tree and writes back unchanged. The written text stays
// in proportion to the input: a file may not make keys (each written with its whole path) that
// its own bytes do not pay for. Inputs up to 1 MiB, so keys deep and long reach the bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/registry/hive_tree.h"

namespace {
constexpr size_t kMaxInputSize = 1 << 20;
// A character may grow to three bytes when written (a CR becomes %0D), plus the lines every
// written hive has.
constexpr size_t kMaxGrowth = 3;
constexpr size_t kFixedLines = 64;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputSize) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<platform::registry::HiveTree> tree =
      platform::registry::HiveTree::Parse(text);
  if (!tree) return 0;
  const std::string written = tree->Serialize();
  if (written.size() > kMaxGrowth * size + kFixedLines) std::abort();
  const std::optional<platform::registry::HiveTree> again =
      platform::registry::HiveTree::Parse(written);
  if (!again || !(*again == *tree) || again->Serialize() != written) std::abort();
  return 0;
}
