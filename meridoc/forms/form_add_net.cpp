// The network-folder login dialog.
#include "meridoc/forms/form_add_net.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "meridoc/viewer_registry.h"

namespace meridoc {

// m_shownServer keeps the address exactly as first shown, so OkClick can tell whether the user
// changed it. The user name is read from the registry, and the password field always starts empty.
TFormAddNet::TFormAddNet(ViewerRegistry& registry, const common::ServerSettings& settings,
                         QWidget* parent)
    : QDialog(parent),
      m_registry(registry),
      m_shownServer(QString::fromStdString(settings.address)),
      m_edIP(new QLineEdit(m_shownServer, this)),
      m_edTm(new QLineEdit(QString::number(settings.waitFactor), this)),
      m_edUser(new QLineEdit(QString::fromStdString(registry.ReadNetUser()), this)),
      m_edPass(new QLineEdit(this)),
      m_addressError(new QLabel(this)) {
  setObjectName(QStringLiteral("FormAddNet"));
  setWindowTitle(QStringLiteral("添加素材-从网络收藏夹"));
  m_edIP->setObjectName(QStringLiteral("EdIP"));
  m_edIP->setToolTip(
      QStringLiteral("服务器的主机名或IP地址；端口不是80时在后面加上\":端口\"，"
                     "例如 sucai.example.edu.cn:8080"));
  m_addressError->setObjectName(QStringLiteral("AddressError"));
  // Plain text, so the message appears exactly as written.
  m_addressError->setTextFormat(Qt::PlainText);
  m_addressError->setStyleSheet(QStringLiteral("color: #b00000;"));
  m_addressError->hide();
  m_edTm->setObjectName(QStringLiteral("EdTm"));
  // The wait factor is shown for information only. The login uses the value from the settings
  // passed in, never anything typed here.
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
  // Each field's accessible name is its visible label, so screen readers and automation find it by
  // that text.
  const auto addRow = [form](const QString& label, QLineEdit* edit) {
    edit->setAccessibleName(label);
    form->addRow(label, edit);
  };
  addRow(QStringLiteral("素材库服务器IP地址"), m_edIP);
  // The error gets its own row under the address. It stays hidden until OkClick rejects an
  // address.
  form->addRow(QString(), m_addressError);
  addRow(QStringLiteral("网络认证时间限制(s)"), m_edTm);
  addRow(QStringLiteral("用户帐户"), m_edUser);
  addRow(QStringLiteral("用户密码"), m_edPass);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  // With a fixed size constraint the window follows the layout's size hint. It grows to fit the
  // error row when that row is shown.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  (m_edUser->text().isEmpty() ? m_edUser : m_edPass)->setFocus();
}

// Trimmed, so blanks around the address neither fail the check nor count as a change against
// m_shownServer.
QString TFormAddNet::Server() const { return m_edIP->text().trimmed(); }
QString TFormAddNet::User() const { return m_edUser->text(); }
QString TFormAddNet::Password() const { return m_edPass->text(); }

// On an invalid address the dialog stays open, shows the error and selects the address for
// retyping. Only a valid address saves anything and accepts. The password is never written to the
// registry here.
void TFormAddNet::OkClick() {
  const QString server = Server();
  if (!common::IsServerAddress(server.toStdString())) {
    m_addressError->setText(
        QStringLiteral("服务器地址不正确：请填写主机名或IP地址，端口不是80时"
                       "加上\":端口\"。"));
    m_addressError->show();
    m_edIP->setFocus();
    m_edIP->selectAll();
    return;
  }
  // Kept only when changed here: an address the school sets for everyone stays the school's.
  if (server != m_shownServer) m_registry.WriteServerAddress(server.toStdString());
  // The user name is saved on every accepted login, even when empty.
  m_registry.WriteNetUser(m_edUser->text().toStdString());
  accept();
}

}  // namespace meridoc
