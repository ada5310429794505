// Test double for the user prompts: records every box shown and answers questions from scripts
// the test fills beforehand. An unscripted question is answered No / cancel and counted, so a
// test can assert that nothing unexpected was asked.
#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "platform/qt/user_prompts.h"

namespace platform {

class ScriptedPrompts final : public UserPrompts {
 public:
  struct Shown {
    QString caption;
    QString text;
    MessageIcon icon;
    bool operator==(const Shown&) const = default;
  };

  void ShowMessage(const QString& caption, const QString& text, MessageIcon icon) override {
    messages.push_back({caption, text, icon});
  }
  bool AskYesNo(const QString& caption, const QString& text) override {
    questions.push_back({caption, text, MessageIcon::kQuestion});
    return Next(yesNoAnswers, false);
  }
  std::optional<QString> AskText(const QString& caption, const QString& prompt,
                                 const QString&) override {
    questions.push_back({caption, prompt, MessageIcon::kQuestion});
    return Next(textAnswers, std::optional<QString>());
  }
  std::optional<QString> AskOpenFileName(const QString& caption, const QString& filter) override {
    fileDialogFilters.push_back(filter);
    (void)caption;
    return Next(fileAnswers, std::optional<QString>());
  }
  // Answered from fileListAnswers, else with one file from fileAnswers.
  QStringList AskOpenFileNames(const QString& caption, const QString& filter,
                               const QString& startFolder) override {
    (void)caption;
    fileDialogFilters.push_back(filter);
    fileDialogFolders.push_back(startFolder);
    if (!fileListAnswers.empty()) return Next(fileListAnswers, QStringList());
    const std::optional<QString> file = Next(fileAnswers, std::optional<QString>());
    return file ? QStringList{*file} : QStringList{};
  }
  void BeginBusy() override { ++busyDepth; }
  void EndBusy() override { --busyDepth; }

  // The texts of the boxes shown, in order.
  std::vector<QString> MessageTexts() const {
    std::vector<QString> texts;
    for (const Shown& shown : messages) texts.push_back(shown.text);
    return texts;
  }

  std::vector<Shown> messages;   // ShowMessage calls
  std::vector<Shown> questions;  // AskYesNo and AskText calls (caption and question or prompt)
  std::vector<QString> fileDialogFilters;
  std::vector<QString> fileDialogFolders;  // the start folder of each multiple-file dialog
  std::deque<bool> yesNoAnswers;
  std::deque<std::optional<QString>> textAnswers;
  std::deque<std::optional<QString>> fileAnswers;
  std::deque<QStringList> fileListAnswers;
  int unscriptedQuestions = 0;
  int busyDepth = 0;  // 0 when the normal cursor shows

 private:
  template <typename T>
  T Next(std::deque<T>& answers, const T& fallback) {
    if (answers.empty()) {
      ++unscriptedQuestions;
      return fallback;
    }
    const T answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

}  // namespace platform
