// The dialog `TFormAddNet` ("添加素材-从网络收藏夹"): the server address (the user's own, kept in
// "IP" when changed here), the wait factor as set, the user name (kept in "pkgUser") and the
// password.
#pragma once

#include <QDialog>

#include "common/server_settings.h"

class QLabel;
class QLineEdit;

namespace meridoc {

class ViewerRegistry;

class TFormAddNet final : public QDialog {
  Q_OBJECT
 public:
  TFormAddNet(ViewerRegistry& registry, const common::ServerSettings& settings,
              QWidget* parent = nullptr);

  // The address as typed, without surrounding blanks.
  QString Server() const;
  QString User() const;
  QString Password() const;

 private:
  void OkClick();

  ViewerRegistry& m_registry;
  const QString m_shownServer;
  QLineEdit* m_edIP;
  QLineEdit* m_edTm;
  QLineEdit* m_edUser;
  QLineEdit* m_edPass;
  QLabel* m_addressError;
};

}  // namespace meridoc
