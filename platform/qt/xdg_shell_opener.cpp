// The shell's "open" verb through xdg-open.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <system_error>

#include "platform/qt/shell_opener.h"

namespace platform {

bool XdgShellOpener::Open(const std::filesystem::path& file) {
  // The path goes as one argument, never through a shell, so no character in it is special; an
  // absolute path cannot be taken for an option.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(file, error);
  if (error) return false;
  return QProcess::startDetached(QStringLiteral("xdg-open"),
                                 {QString::fromStdString(absolute.string())});
}

}  // namespace platform
