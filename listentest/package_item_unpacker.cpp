// Unpacking items through the package content helpers.
#include "listentest/package_item_unpacker.h"

#include "listentest/tool_files.h"

namespace listentest {

std::optional<QString> PackageItemUnpacker::Unpack(const QString& file) {
  std::filesystem::path entry;
  if (!common::UnpackPackage(ToPath(file), m_unpackFolder, entry,
                             common::PackageExtensionRule::kExactLowerCase, m_library))
    return std::nullopt;
  return ToText(entry);
}

}  // namespace listentest
