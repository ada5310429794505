// Telling an address to download from a path to open where it is.
#pragma once

#include <QString>

namespace package_viewing {

// True when the address holds "HTTP://" in any letter case, anywhere in it (as the programs have
// always judged it: "https://" is no HTTP address here).
bool IsHttpAddress(const QString& address);

}  // namespace package_viewing
