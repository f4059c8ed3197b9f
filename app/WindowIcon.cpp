/*
 * Builds the window icon from raw RGBA pixel resources at five sizes, skipping any resource of the
 * wrong byte count or compressed.
 */
#include "WindowIcon.h"

#include <QImage>
#include <QPixmap>
#include <QResource>

QIcon WindowIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64}) {
    const QResource raw(QStringLiteral(":/icons/divediz-%1.rgba").arg(size));
    // QImage reads these bytes in place, so a 16 px image must be exactly 16*16*4 = 1024
    // uncompressed bytes.
    if (raw.size() != qint64(size) * size * 4 || raw.compressionAlgorithm() != QResource::NoCompression)
      continue;
    const QImage pixels(raw.data(), size, size, QImage::Format_RGBA8888);
    icon.addPixmap(QPixmap::fromImage(pixels));
  }
  return icon;
}
