// The about box.
#include "sorvane/sorvan_x_about.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "sorvane/sorvan_x_form.h"

namespace sorvane {

// A modal box in one vertical layout: a 48-pixel standard desktop icon, the product line, six
// fixed lines of text and a single OK button.
TSorvanXAbout::TSorvanXAbout(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TSorvanXAbout"));
  setWindowTitle(QStringLiteral("关于"));
  auto* layout = new QVBoxLayout(this);
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_DesktopIcon).pixmap(48, 48));
  layout->addWidget(icon, 0, Qt::AlignHCenter);
  // The product line shows kInitialCaption, the same text the form starts with as its window title
  // and package name.
  auto* product = new QLabel(kInitialCaption, this);
  product->setObjectName(QStringLiteral("ProductLine"));
  product->setFrameStyle(QFrame::Panel | QFrame::Raised);
  layout->addWidget(product);
  for (const QString& line :
       {QStringLiteral("QELDA 多媒体教学素材库"), QStringLiteral("开发：QELDA 软件组"),
        QStringLiteral("版权所有：QELDA 教育软件"),
        QStringLiteral("网址：http://www.qelda.example/"),
        QStringLiteral("邮件：support@qelda.example"), QStringLiteral("技术支持电话：000-0000000")})
    layout->addWidget(new QLabel(line, this));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  // The only button is OK, and it accepts; closing the window rejects instead, and either way exec
  // returns.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

}  // namespace sorvane
