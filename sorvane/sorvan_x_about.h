// The control's about box `TSorvanXAbout`: the program icon, the product line and the maker's
// lines, shown modally by the about button and the `AboutBox` method.
#pragma once

#include <QDialog>

namespace sorvane {

class TSorvanXAbout final : public QDialog {
  Q_OBJECT
 public:
  explicit TSorvanXAbout(QWidget* parent = nullptr);
};

}  // namespace sorvane
