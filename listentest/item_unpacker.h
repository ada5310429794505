// The seam between the tool and the package library: "unpack this item".
#pragma once

#include <QString>

#include <optional>

namespace listentest {

class ItemUnpacker {
 public:
  virtual ~ItemUnpacker() = default;
  // A file whose extension is exactly ".pkg" is unpacked into a folder of its own in the unpack
  // folder and its entry (the recording) is returned. Any other file is not unpacked: it is its
  // own entry. nullopt when the package cannot be unpacked or names no entry.
  virtual std::optional<QString> Unpack(const QString& file) = 0;
};

}  // namespace listentest
