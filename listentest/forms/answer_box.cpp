// The answer box.
#include "listentest/forms/answer_box.h"

#include <QGraphicsDropShadowEffect>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace listentest {

// Builds a fixed 254 by 158 box around a read-only text area that is 248 wide. The 3-pixel margins
// on each side leave room for the grey drop shadow, which is offset 3,3 to the right and below.
// "确定" only closes the box, so the same box is reused for every answer.
TForm7::TForm7(QWidget* parent) : QDialog(parent) {
  setObjectName("TForm7");
  setFixedSize(254, 158);
  m_text = new QTextEdit(this);
  m_text->setObjectName("answerText");
  m_text->setReadOnly(true);
  m_text->setFrameShape(QFrame::NoFrame);
  m_text->setFixedSize(248, 121);
  auto* shadow = new QGraphicsDropShadowEffect(m_text);
  shadow->setColor(QColor(0x4B, 0x4B, 0x4B));
  shadow->setOffset(3, 3);
  m_text->setGraphicsEffect(shadow);
  auto* ok = new QPushButton(QStringLiteral("确定"), this);
  ok->setObjectName("okButton");
  connect(ok, &QPushButton::clicked, this, &QDialog::close);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(3, 3, 3, 3);
  layout->addWidget(m_text);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
}

// Clears the text and refills it before showing, so a reused box never shows the previous item's
// key. Calling raise() also brings the box forward when it is already open.
void TForm7::ShowAnswer(const QString& answerKey) {
  m_text->clear();
  m_text->setPlainText(answerKey);
  setWindowTitle(QStringLiteral("试题答案"));
  show();
  raise();
}

// Returns the text the box shows: empty until the first ShowAnswer, and after that the last key
// passed in.
QString TForm7::Text() const { return m_text->toPlainText(); }

}  // namespace listentest
