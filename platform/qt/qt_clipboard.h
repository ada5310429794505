// The application's clipboard (QGuiApplication::clipboard()).
#pragma once

#include "platform/qt/clipboard.h"

namespace platform {

class QtClipboard final : public Clipboard {
 public:
  QString Text() const override;
  void SetText(const QString& text) override;
  void Clear() override;
};

}  // namespace platform
