// The about box (TForm6): the tool's title scrolling along, the maker's name bouncing between
// the edges, and "确定".
#pragma once

#include <QDialog>

namespace listentest {

// The name shown in the about box and the composer's status bar.
inline const QString kMakerName = QStringLiteral("QUMAX");

class TForm6 final : public QDialog {
  Q_OBJECT

 public:
  explicit TForm6(QWidget* parent = nullptr);
};

}  // namespace listentest
