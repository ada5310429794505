// The settings dialog.
#include "listentest/forms/settings_dialog.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace listentest {

// Both radio buttons share the group box as parent, so checking one unchecks the other. "tishi"
// starts checked, so a dialog that was never opened reports prompts on.
TForm3::TForm3(QWidget* parent) : QDialog(parent) {
  setObjectName("TForm3");
  setWindowTitle(QStringLiteral("设定"));
  auto* group = new QGroupBox(QStringLiteral("设定"), this);
  m_tishi = new QRadioButton(QStringLiteral("播放提示音"), group);
  m_tishi->setObjectName("tishi");
  m_notishi = new QRadioButton(QStringLiteral("不播放提示音"), group);
  m_notishi->setObjectName("notishi");
  m_tishi->setChecked(true);
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(m_tishi);
  groupLayout->addWidget(m_notishi);
  auto* ok = new QPushButton(QStringLiteral("确定"), this);
  ok->setObjectName("okButton");
  connect(ok, &QPushButton::clicked, this, &TForm3::Button1Click);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Only "notishi" is looked at; any other state of the pair gives kPlayPrompts.
PromptMode TForm3::Mode() const {
  return m_notishi->isChecked() ? PromptMode::kNoPrompts : PromptMode::kPlayPrompts;
}

// OK only hides the dialog. The choice stays in the radio buttons and is read through Mode() when
// a test starts.
void TForm3::Button1Click() { hide(); }

}  // namespace listentest
