// The settings dialog (TForm3): play the recorded prompts or not, for the rest of the run.
#pragma once

#include <QDialog>

#include "listentest/test_run.h"

class QRadioButton;

namespace listentest {

class TForm3 final : public QDialog {
  Q_OBJECT

 public:
  explicit TForm3(QWidget* parent = nullptr);
  PromptMode Mode() const;

 private:
  void Button1Click();

  QRadioButton* m_tishi;
  QRadioButton* m_notishi;
};

}  // namespace listentest
