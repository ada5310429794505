// The viewer's about box.
#include "meridoc/forms/about_box.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace meridoc {

// A fixed-size dialog showing the window icon, the product name and version in bold, selectable
// maker lines, and one default button that accepts the dialog.
TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("关于MERIDOC"));
  auto* icon = new QLabel(this);
  // When the application has no window icon, the pixmap is null and the label stays empty.
  icon->setPixmap(QApplication::windowIcon().pixmap(48, 48));
  auto* product = new QLabel(kProductTitle + QLatin1Char(' ') + kProductVersion, this);
  product->setObjectName(QStringLiteral("ProductName"));
  QFont bold = product->font();
  bold.setBold(true);
  // The product line is set two points larger than the label's default font.
  bold.setPointSize(bold.pointSize() + 2);
  product->setFont(bold);

  auto* maker = new QLabel(
      QStringLiteral("QELDA 多媒体教学素材库\n"
                     "开发：QELDA 教学软件开发组\n"
                     "版权所有：QELDA 教育科技\n"
                     "网址：") +
          kMakerAddress +
          QStringLiteral("\n电子邮件：support@qelda.example\n技术支持电话：010-0000 0000"),
      this);
  maker->setObjectName(QStringLiteral("MakerLines"));
  // The lines can be selected and copied with the mouse but not edited.
  maker->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* back = new QPushButton(QStringLiteral("返回"), this);
  back->setObjectName(QStringLiteral("BackButton"));
  // As the default button, it is triggered by Enter.
  back->setDefault(true);
  connect(back, &QPushButton::clicked, this, &QDialog::accept);

  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->addWidget(product);
  texts->addWidget(maker);
  top->addLayout(texts, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(back, 0, Qt::AlignHCenter);
  // The dialog is fixed to its layout's size hint, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace meridoc
