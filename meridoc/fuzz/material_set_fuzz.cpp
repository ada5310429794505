// Material-set texts come from files anyone can edit: parsing must never crash, and every entry
// comes from a line that held the separator.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "meridoc/material_set_file.h"
#include "platform/core/code_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const QString text = QString::fromStdString(platform::DecodeTextFile(bytes));
  const auto entries = meridoc::ParseMaterialSet(text);
  if (entries.size() > static_cast<size_t>(text.count(QStringLiteral("@@")))) std::abort();
  return 0;
}
