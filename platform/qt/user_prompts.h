// Message boxes, input boxes, the file-open dialog and the busy cursor behind one interface, so
// that logic classes can ask the user and tests can answer in the user's place.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

enum class MessageIcon { kInformation, kQuestion, kWarning, kError };

class UserPrompts {
 public:
  virtual ~UserPrompts() = default;

  // A modal box with one OK button. An empty caption gives the application's plain box, titled
  // with the application's name.
  virtual void ShowMessage(const QString& caption, const QString& text,
                           MessageIcon icon = MessageIcon::kInformation) = 0;

  // A modal Yes/No question with the question icon and No as the default button. True only when
  // the user answers Yes; closing the box counts as No.
  virtual bool AskYesNo(const QString& caption, const QString& text) = 0;

  // A modal one-line input box. nullopt when the user cancels.
  virtual std::optional<QString> AskText(const QString& caption, const QString& prompt,
                                         const QString& initialText) = 0;

  // The file-open dialog for one existing file. `filter` is in Qt's form
  // ("Listening items (*.pkg)"). nullopt when the user cancels.
  virtual std::optional<QString> AskOpenFileName(const QString& caption, const QString& filter) = 0;

  // The file-open dialog for one or more existing files, opened in `startFolder` (empty: the
  // dialog's own choice). Empty when the user cancels. Prompts that offer no multiple choice ask
  // for one file.
  virtual QStringList AskOpenFileNames(const QString& caption, const QString& filter,
                                       const QString& startFolder) {
    (void)startFolder;
    const std::optional<QString> file = AskOpenFileName(caption, filter);
    return file ? QStringList{*file} : QStringList{};
  }

  // The busy (hourglass) cursor. Calls nest: the normal cursor comes back after as many EndBusy
  // calls as BeginBusy calls.
  virtual void BeginBusy() = 0;
  virtual void EndBusy() = 0;
};

// Shows the busy cursor for the life of the object; Release() brings the normal cursor back
// early (before a message box, say). Safe to release twice.
class BusyCursor {
 public:
  explicit BusyCursor(UserPrompts& prompts) : m_prompts(&prompts) { m_prompts->BeginBusy(); }
  ~BusyCursor() { Release(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

  void Release() {
    if (m_prompts == nullptr) return;
    m_prompts->EndBusy();
    m_prompts = nullptr;
  }

 private:
  UserPrompts* m_prompts;
};

}  // namespace platform
