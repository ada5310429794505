// The system clipboard as text, behind an interface so tests can put text on a clipboard of
// their own.
#pragma once

#include <QString>

namespace platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The clipboard's text; empty when it holds no text.
  virtual QString Text() const = 0;
  virtual void SetText(const QString& text) = 0;
  // Empties the clipboard.
  virtual void Clear() = 0;
};

}  // namespace platform
