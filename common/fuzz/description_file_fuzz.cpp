// Feeds arbitrary bytes to the description file readers as a package could carry them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/description_file.h"
#include "platform/core/code_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kMaxInputSize = 1 << 16;
  if (size > kMaxInputSize) return 0;
  const std::string text =
      platform::DecodeTextFile(std::string_view(reinterpret_cast<const char*>(data), size));
  if (const std::optional<std::string> entry = common::DescriptionEntryName(text)) {
    // An entry name never leads out of the unpack folder.
    if (entry->empty() ||
        entry->find_first_of(std::string_view("\\/:\0", 4)) != std::string::npos ||
        *entry == ".." || *entry == ".")
      __builtin_trap();
  }
  const std::string description =
      common::DescriptionTextFrom(text, common::kDescriptionSectionHeader);
  if (!description.empty() && description.rfind(common::kDescriptionSectionHeader, 0) != 0)
    __builtin_trap();
  common::FindDescriptionValue(text, "标题");
  return 0;
}
