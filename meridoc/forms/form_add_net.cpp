// The network-folder login dialog.
#include "meridoc/forms/form_add_net.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "meridoc/viewer_registry.h"

namespace meridoc {

TFormAddNet::TFormAddNet(ViewerRegistry& registry, const common::ServerSettings& settings,
                         QWidget* parent)
    : QDialog(parent),
      m_registry(registry),
      m_edIP(new QLineEdit(QString::fromStdString(settings.address), this)),
      m_edTm(new QLineEdit(QString::number(settings.waitFactor), this)),
      m_edUser(new QLineEdit(QString::fromStdString(registry.ReadNetUser()), this)),
      m_edPass(new QLineEdit(this)) {
  setObjectName(QStringLiteral("FormAddNet"));
  setWindowTitle(QStringLiteral("添加素材-从网络收藏夹"));
  m_edIP->setObjectName(QStringLiteral("EdIP"));
  m_edIP->setReadOnly(true);
  m_edTm->setObjectName(QStringLiteral("EdTm"));
  m_edTm->setReadOnly(true);
  m_edUser->setObjectName(QStringLiteral("EdUser"));
  m_edPass->setObjectName(QStringLiteral("EdPass"));
  m_edPass->setEchoMode(QLineEdit::Password);

  auto* ok = new QPushButton(QStringLiteral("确定"), this);
  ok->setObjectName(QStringLiteral("OkButton"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("CancelButton"));
  connect(ok, &QPushButton::clicked, this, &TFormAddNet::OkClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("素材库服务器IP地址"), m_edIP);
  form->addRow(QStringLiteral("网络认证时间限制(s)"), m_edTm);
  form->addRow(QStringLiteral("用户帐户"), m_edUser);
  form->addRow(QStringLiteral("用户密码"), m_edPass);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  (m_edUser->text().isEmpty() ? m_edUser : m_edPass)->setFocus();
}

QString TFormAddNet::Server() const { return m_edIP->text(); }
QString TFormAddNet::User() const { return m_edUser->text(); }
QString TFormAddNet::Password() const { return m_edPass->text(); }

void TFormAddNet::OkClick() {
  m_registry.WriteNetUser(m_edUser->text().toStdString());
  accept();
}

}  // namespace meridoc
