// The file name a download is saved under inside its working folder.
#pragma once

#include <QByteArray>
#include <QString>

namespace package_viewing {

inline const QString kFallbackDownloadName = QStringLiteral("download");

// The last part of the address's path (percent-decoded), without query or fragment. Names that
// would leave the folder or cannot name a file ("", ".", "..", anything holding a separator or a
// control character) give "download"; leading dots are dropped (no hidden files); an over-long
// name is shortened, keeping its extension. Bytes that are not UTF-8 are read in the ANSI code
// page.
QString SafeDownloadName(const QString& address);

// The name a reply's file is saved under: the file name of its Content-Disposition header
// ("filename*=" before "filename="), else the last file name in the address's query
// ("GetFile.asp?f=a.pkg" gives "a.pkg"), else the path's last part, each made safe as above (a
// name from the header or the query keeps only its last part).
QString DownloadName(const QByteArray& contentDisposition, const QString& address);

}  // namespace package_viewing
