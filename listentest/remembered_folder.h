// The folder a file dialog opens in: the one the user last took a file from, else the user's
// documents folder. The choice outlives the program in a small state file of its own.
#pragma once

#include <QString>

#include <filesystem>

namespace listentest {

// The user's documents folder (XDG_DOCUMENTS_DIR of the desktop's user folders), or the home
// folder when there is none.
QString DocumentsFolder();

class RememberedFolder {
 public:
  // `stateFile` keeps the folder between runs; empty: it is kept for this run only.
  explicit RememberedFolder(std::filesystem::path stateFile = {},
                            QString fallback = DocumentsFolder());

  // The folder last remembered while it still exists, else the fallback.
  QString StartFolder() const;
  // Remembers the folder of `chosenFile`.
  void Remember(const QString& chosenFile);

 private:
  std::filesystem::path m_stateFile;
  QString m_fallback;
  QString m_last;
};

}  // namespace listentest
