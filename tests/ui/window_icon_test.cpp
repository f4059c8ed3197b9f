// The window icon's raw pixels are the PNGs' (app/icons/make-rgba.sh makes
// them): each size the program hands to the window system is the same
// picture as its PNG, pixel for pixel.
#include "WindowIcon.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QTest>

class WindowIconTest : public QObject {
  Q_OBJECT

 private slots:
  void eachSizeIsItsPng_data() {
    QTest::addColumn<int>("size");
    for (int size : {16, 24, 32, 48, 64}) QTest::addRow("%d px", size) << size;
  }
  void eachSizeIsItsPng() {
    QFETCH(int, size);
    const QIcon icon = WindowIcon();
    QVERIFY(icon.availableSizes().contains(QSize(size, size)));
    const QImage png(QStringLiteral(DIVEDIZ_ICONS "/divediz-%1.png").arg(size));
    QCOMPARE(png.size(), QSize(size, size));
    // Both the way the window system gets them: through a pixmap.
    const QImage want = QPixmap::fromImage(png).toImage().convertToFormat(QImage::Format_RGBA8888);
    const QImage got = icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_RGBA8888);
    QCOMPARE(got, want);
  }
};

QTEST_MAIN(WindowIconTest)
#include "window_icon_test.moc"
