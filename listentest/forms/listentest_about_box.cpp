// The about box and its moving text lines.
#include "listentest/forms/listentest_about_box.h"

#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace listentest {
namespace {

// A line of text that moves 1 pixel a step at 15 steps a second while it is shown: scrolling
// round from right to left, or bouncing from side to side.
class MarqueeLine final : public QWidget {
 public:
  // Scroll wraps the text round from the right edge; bounce keeps the whole text inside the
  // widget.
  enum class Motion { kScroll, kBounce };

  MarqueeLine(const QString& text, Motion motion, QWidget* parent)
      : QWidget(parent), m_text(text), m_motion(motion) {
    // The integer division gives a 66 ms interval, so the line moves slightly faster than 15 steps
    // a second.
    m_timer.setInterval(1000 / 15);
    connect(&m_timer, &QTimer::timeout, this, [this] { StepOnce(); });
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(16);
    setFont(bold);
    setMinimumHeight(fontMetrics().height() + 8);
  }

 protected:
  // The timer runs only while the line is shown, so hidden lines do not repaint.
  void showEvent(QShowEvent*) override { m_timer.start(); }
  void hideEvent(QHideEvent*) override { m_timer.stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // The text is drawn at the current offset in a rectangle exactly as wide as the text.
    painter.drawText(QRect(m_offset, 0, TextWidth(), height()), Qt::AlignVCenter, m_text);
  }

 private:
  int TextWidth() const { return fontMetrics().horizontalAdvance(m_text); }

  // Scroll moves the text 1 pixel left and, once the text is wholly off the left edge, puts it at
  // the right edge. For example, a 100-pixel text in a 250-pixel widget goes from 0 to -100, and
  // at -101 it jumps to 250. Bounce keeps the offset between 0 and the spare width (`room`) and
  // reverses at either end. When the text is at least as wide as the widget, `room` is 0 and the
  // line stays still at 0.
  void StepOnce() {
    if (m_motion == Motion::kScroll) {
      if (--m_offset < -TextWidth()) m_offset = width();
    } else {
      const int room = std::max(0, width() - TextWidth());
      m_offset += m_direction;
      if (m_offset <= 0 || m_offset >= room) m_direction = -m_direction;
      m_offset = std::clamp(m_offset, 0, room);
    }
    update();
  }

  QString m_text;
  Motion m_motion;
  QTimer m_timer;
  // Both lines start at the left edge, and a bouncing line first moves right.
  int m_offset = 0;
  int m_direction = 1;
};

}  // namespace

TForm6::TForm6(QWidget* parent) : QDialog(parent) {
  setObjectName("TForm6");
  setWindowTitle(QStringLiteral("关于"));
  setFixedSize(283, 162);
  auto* title =
      new MarqueeLine(QStringLiteral("听力测试工具1.0版"), MarqueeLine::Motion::kScroll, this);
  title->setObjectName("titleLine");
  auto* maker = new MarqueeLine(kMakerName, MarqueeLine::Motion::kBounce, this);
  maker->setObjectName("makerLine");
  auto* ok = new QPushButton(QStringLiteral("确定"), this);
  ok->setObjectName("okButton");
  connect(ok, &QPushButton::clicked, this, &QDialog::close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(title);
  layout->addWidget(maker);
  layout->addStretch();
  layout->addWidget(ok, 0, Qt::AlignHCenter);
}

}  // namespace listentest
