// The answer box (TForm7): one item's answer key.
#pragma once

#include <QDialog>

class QTextEdit;

namespace listentest {

class TForm7 final : public QDialog {
  Q_OBJECT

 public:
  explicit TForm7(QWidget* parent = nullptr);
  // Shows `answerKey` with the caption "试题答案".
  void ShowAnswer(const QString& answerKey);
  QString Text() const;

 private:
  QTextEdit* m_text;
};

}  // namespace listentest
