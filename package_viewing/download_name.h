// The file name a download is saved under inside its working folder.
#pragma once

#include <QString>

namespace package_viewing {

inline const QString kFallbackDownloadName = QStringLiteral("download");

// The last part of the address's path (percent-decoded), without query or fragment. Names that
// would leave the folder or cannot name a file ("", ".", "..", anything holding a separator or a
// control character) give "download"; an over-long name is shortened, keeping its extension.
QString SafeDownloadName(const QString& address);

}  // namespace package_viewing
