// Which addresses are downloaded first.
#include "package_viewing/http_address.h"

namespace package_viewing {

bool IsHttpAddress(const QString& address) {
  return address.contains(QStringLiteral("HTTP://"), Qt::CaseInsensitive);
}

}  // namespace package_viewing
