// Draws the viewer's installed pictures: "temp.jpg" (shown just before a material), "temp1.jpg"
// (shown while another program has the material) and the program icon.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cstdio>

namespace {

// Paints a 480×300 card with a vertical gradient from `top` to white and `text` centred in `ink`
// at 26 pixels. It saves the card as JPEG at quality 85 and returns false when saving fails.
bool DrawCard(const QString& path, const QString& text, QColor top, QColor ink) {
  QImage image(480, 300, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, 0, image.height());
  gradient.setColorAt(0, top);
  gradient.setColorAt(1, Qt::white);
  painter.fillRect(image.rect(), gradient);
  QFont font = painter.font();
  font.setPixelSize(26);
  painter.setFont(font);
  painter.setPen(ink);
  painter.drawText(image.rect(), Qt::AlignCenter, text);
  // The painter must be ended before saving, so all drawing is in the image.
  painter.end();
  return image.save(path, "JPG", 85);
}

// A 64×64 rounded blue square with a bold white "M", saved as PNG so the transparent corners
// survive.
bool DrawIcon(const QString& path) {
  QImage image(64, 64, QImage::Format_ARGB32);
  // A new QImage holds uninitialised pixels, so it is cleared to transparent before painting.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0x2f, 0x6f, 0xb0));
  painter.setPen(Qt::NoPen);
  painter.drawRoundedRect(QRectF(4, 4, 56, 56), 10, 10);
  QFont font = painter.font();
  font.setPixelSize(34);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("M"));
  painter.end();
  return image.save(path, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument, the output folder, is required. A wrong count exits with 2, which is
  // distinct from the 1 returned for a failed write.
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_viewer_pictures FOLDER\n");
    return 2;
  }
  // The offscreen platform lets the program run without a display; it must be chosen before
  // QGuiApplication exists.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  // The trailing slash lets each picture name be appended directly.
  const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
  // The && chain stops at the first failed save, so the pictures after it are not drawn.
  const bool ok = DrawCard(folder + "temp.jpg", QStringLiteral("正在打开素材..."),
                           QColor(0xdd, 0xe8, 0xf4), QColor(0x33, 0x50, 0x7a)) &&
                  DrawCard(folder + "temp1.jpg", QStringLiteral("素材已由其它程序打开"),
                           QColor(0xe8, 0xf0, 0xe0), QColor(0x3f, 0x6a, 0x2a)) &&
                  DrawIcon(folder + "meridoc.png");
  if (!ok) std::fprintf(stderr, "make_viewer_pictures: cannot write into %s\n", argv[1]);
  return ok ? 0 : 1;
}
