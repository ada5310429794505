// Material-set files (".med"): the user's own list of materials, one line per entry,
// name + "@@" + location, in the ANSI code page with CR LF line ends.
#pragma once

#include <QString>

#include <filesystem>
#include <optional>
#include <vector>

namespace meridoc {

struct MaterialEntry {
  QString name;
  QString location;  // a local path or an HTTP address
  bool operator==(const MaterialEntry&) const = default;
};

// Larger files are refused: a set of ten thousand entries is well under a megabyte.
inline constexpr size_t kMaxMaterialSetBytes = 64u << 20;

// The entries of a material-set text: each line is split at its first "@@"; lines without "@@"
// are skipped. Line ends may be CR LF or LF.
std::vector<MaterialEntry> ParseMaterialSet(const QString& text);

// Reads a material-set file (decoded as UTF-8 when it is valid UTF-8, else from the ANSI code
// page). nullopt, with `error` set, when the file cannot be read or is too large.
std::optional<std::vector<MaterialEntry>> ReadMaterialSet(const std::filesystem::path& file,
                                                          QString& error);

// Writes the entries in the ANSI code page with CR LF, replacing `file` through a new file renamed
// over it, so a failure leaves the old file as it was. False, with `error` set, when a text
// cannot be written in the code page or the file cannot be written.
bool WriteMaterialSet(const std::filesystem::path& file, const std::vector<MaterialEntry>& entries,
                      QString& error);

// The name a set is saved under: ".med" is appended when the typed file name has no extension.
QString MaterialSetFileName(const QString& typed);

}  // namespace meridoc
