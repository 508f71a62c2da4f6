// Build-time tool: writes the icon's images of the given sizes as PNG files for the desktop's icon
// theme. Usage: icon_png ICON OUTDIR SIZE...   (writes OUTDIR/SIZExSIZE/apps/waktoria.png)
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s ICON OUTDIR SIZE...\n", argv[0]);
    return 2;
  }
  const QString icon = QString::fromLocal8Bit(argv[1]);
  const QString out = QString::fromLocal8Bit(argv[2]);
  for (int a = 3; a < argc; ++a) {
    const int size = std::atoi(argv[a]);
    QImageReader reader(icon);
    QImage best;
    int bestDepth = 0;
    // The icon holds each size in 8-bit and in 32-bit colour; the 32-bit image has the smooth
    // alpha.
    for (int i = 0; i < reader.imageCount(); ++i) {
      if (!reader.jumpToImage(i)) break;
      const QImage image = reader.read();
      const int depth = image.text(QStringLiteral("_q_icoOrigDepth")).toInt();
      if (image.width() == size && image.height() == size && (best.isNull() || depth > bestDepth)) {
        best = image;
        bestDepth = depth;
      }
    }
    if (best.isNull()) {
      std::fprintf(stderr, "%s: no %dx%d image in %s\n", argv[0], size, size, argv[1]);
      return 1;
    }
    const QString dir = out + QStringLiteral("/%1x%1/apps").arg(size);
    if (!QDir().mkpath(dir) || !best.save(dir + QStringLiteral("/waktoria.png"), "PNG")) {
      std::fprintf(stderr, "%s: cannot write into %s\n", argv[0], qPrintable(dir));
      return 1;
    }
  }
  return 0;
}
