// The about box `TAboutBox`: the program icon, the product title and version, the maker's lines,
// and "返回".
#pragma once

#include <QDialog>

namespace meridoc {

inline const QString kProductTitle = QStringLiteral("QELDA 多媒体素材浏览器 MERIDOC");
inline const QString kProductVersion = QStringLiteral("V2.0");
inline const QString kMakerAddress = QStringLiteral("https://qelda.example/");

class TAboutBox final : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutBox(QWidget* parent = nullptr);
};

}  // namespace meridoc
