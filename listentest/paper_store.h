// Saved papers on disk: the papers folder holds one folder per paper, named after it, with the
// paper file "<name>.txt" (the paper text) and a copy of every item's source file.
#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <vector>

#include "listentest/item_row.h"

namespace listentest {

class PaperStore {
 public:
  explicit PaperStore(std::filesystem::path papersFolder) : m_papers(std::move(papersFolder)) {}

  const std::filesystem::path& Folder() const { return m_papers; }
  // Creates the papers folder when it is missing. False when it cannot be made.
  bool EnsureFolder() const;

  // Why `name` (as typed) cannot name a paper, or nullopt when it can. A name must stay inside
  // the papers folder (no "/" or "\", not "." or "..") and must read back from a paper text (no
  // "#"). The name is taken trimmed; an empty name is the caller's business.
  static std::optional<QString> NameProblem(const QString& name);

  // The saved papers: the names of the sub-folders of the papers folder, in name order.
  QStringList PaperNames() const;
  bool Exists(const QString& name) const;
  std::filesystem::path PaperFolder(const QString& name) const;

  // Saves the rows as paper `name`, replacing a paper of that name. The new paper is built
  // beside the old one and takes its place only when complete, so a failure leaves the old paper
  // as it was, and items whose sources lie in the old paper's folder are still copied. Each
  // source is copied under its own file name (a different source of the same name gets " (2)"
  // and so on before its extension); a loose recording brings its question text and answer key.
  // A missing source is recorded all the same. False with a reason in `error` on failure.
  bool Save(const QString& name, const std::vector<ItemRow>& rows, QString& error) const;

  // The paper text of paper `name`: its file up to the first line break, trimmed. nullopt when
  // the file cannot be read.
  std::optional<QString> ReadPaperText(const QString& name) const;

  // Removes paper `name` with everything in it. False when it did not exist or stays.
  bool Remove(const QString& name) const;

 private:
  std::filesystem::path m_papers;
};

}  // namespace listentest
