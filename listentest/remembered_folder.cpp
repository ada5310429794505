// The remembered dialog folder.
#include "listentest/remembered_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace listentest {
namespace {

// A folder path is one line; anything longer is not ours.
constexpr qint64 kMaxStateBytes = 4096;

}  // namespace

QString DocumentsFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
  return QDir::homePath();
}

RememberedFolder::RememberedFolder(std::filesystem::path stateFile, QString fallback)
    : m_stateFile(std::move(stateFile)), m_fallback(std::move(fallback)) {
  if (m_stateFile.empty()) return;
  QFile file(QString::fromStdString(m_stateFile.string()));
  if (file.open(QIODevice::ReadOnly))
    m_last = QString::fromUtf8(file.read(kMaxStateBytes)).trimmed();
}

QString RememberedFolder::StartFolder() const {
  if (!m_last.isEmpty() && QFileInfo(m_last).isDir()) return m_last;
  return m_fallback;
}

void RememberedFolder::Remember(const QString& chosenFile) {
  const QString folder = QFileInfo(chosenFile).absolutePath();
  if (folder == m_last) return;
  m_last = folder;
  if (m_stateFile.empty()) return;
  // Not worth a message: the next dialog then merely starts elsewhere.
  QDir().mkpath(QString::fromStdString(m_stateFile.parent_path().string()));
  QSaveFile file(QString::fromStdString(m_stateFile.string()));
  if (file.open(QIODevice::WriteOnly)) {
    file.write(folder.toUtf8() + '\n');
    file.commit();
  }
}

}  // namespace listentest
