// The icons and the Windows resource script kept beside the sources: each icon is the
// application icon, and the script's version data is the build's.

#include "product_facts.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

const QString resources = QStringLiteral(ZARN_RESOURCES_DIR);

QImage applicationIcon() {
    return QImage(resources + QStringLiteral("/icon.png"))
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The text of a VALUE "name", "text" line of the resource script.
QString resourceValue(const QString &script, const QString &name) {
    const QRegularExpression line(QStringLiteral("^\\s*VALUE\\s+\"%1\",\\s*\"([^\"]*)\"\\s*$")
                                      .arg(QRegularExpression::escape(name)),
                                  QRegularExpression::MultilineOption);
    return line.match(script).captured(1);
}

} // namespace

class TestResourceFiles : public QObject {
    Q_OBJECT

private slots:
    // One image a size, 16 to 256 pixels: the application icon's own unscaled with its palette,
    // every other the theme's icon of that size, so Windows never scales one up.
    void windowsIconHoldsEachSize() {
        QFile file(resources + QStringLiteral("/vt-zarn-on.ico"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QImage own = applicationIcon();
        QList<int> sizes{ZARN_ICON_SIZES};
        sizes.append(own.width());
        std::sort(sizes.begin(), sizes.end());
        // Directory: reserved 0, type 1 (icon), the count; each entry's width and height (0 for
        // 256) and bits a pixel: 8 for the icon's own, 32 for the rest.
        QCOMPARE(bytes.left(4), QByteArray::fromHex("00000100"));
        QCOMPARE(quint8(bytes[4]) | quint8(bytes[5]) << 8, sizes.size());
        for (int i = 0; i < sizes.size(); ++i) {
            const char *entry = bytes.constData() + 6 + 16 * i;
            QCOMPARE(quint8(entry[0]), quint8(sizes[i] % 256));
            QCOMPARE(quint8(entry[1]), quint8(sizes[i] % 256));
            QCOMPARE(quint8(entry[6]) | quint8(entry[7]) << 8, sizes[i] == own.width() ? 8 : 32);
        }

        file.seek(0);
        QImageReader reader(&file, "ico");
        QCOMPARE(reader.imageCount(), sizes.size());
        for (int i = 0; i < sizes.size(); ++i) {
            QVERIFY(reader.jumpToImage(i));
            const QImage ico = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QVERIFY2(!ico.isNull(), qPrintable(reader.errorString()));
            const QImage expected =
                sizes[i] == own.width()
                    ? own
                    : QImage(resources + QStringLiteral("/hicolor/%1x%1/apps/%2.png")
                                             .arg(sizes[i])
                                             .arg(QStringLiteral(ZARN_APP_ID)))
                          .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QCOMPARE(ico.size(), expected.size());
            for (int y = 0; y < expected.height(); ++y)
                for (int x = 0; x < expected.width(); ++x)
                    if (ico.pixel(x, y) != expected.pixel(x, y))
                        QFAIL(qPrintable(QStringLiteral("%1 px: pixel %2,%3 is #%4, not #%5")
                                             .arg(sizes[i])
                                             .arg(x)
                                             .arg(y)
                                             .arg(ico.pixel(x, y), 8, 16, QLatin1Char('0'))
                                             .arg(expected.pixel(x, y), 8, 16, QLatin1Char('0'))));
        }
    }

    void themeIconIsTheApplicationIconAtItsSize_data() {
        QTest::addColumn<int>("size");
        for (int size : {ZARN_ICON_SIZES})
            QTest::addRow("%dx%d", size, size) << size;
    }

    void themeIconIsTheApplicationIconAtItsSize() {
        QFETCH(int, size);
        const QString path =
            resources +
            QStringLiteral("/hicolor/%1x%1/apps/%2.png").arg(size).arg(QStringLiteral(ZARN_APP_ID));
        const QImage icon = QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QVERIFY2(!icon.isNull(), qPrintable(path));
        QCOMPARE(icon.size(), QSize(size, size));

        // Resamplers differ only at edges: compared with Qt's own scaling of the application
        // icon, the mean difference stays well below 1, where another picture, an upside-down
        // one or swapped channels would differ by far more. The sizes above the icon's own are
        // drawn afresh, sharper at every edge than a scaling.
        const QImage expected =
            applicationIcon().scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        double total = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const QRgb a = icon.pixel(x, y), b = expected.pixel(x, y);
                total += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                         std::abs(qBlue(a) - qBlue(b)) + std::abs(qAlpha(a) - qAlpha(b));
            }
        const double mean = total / (4.0 * size * size);
        const double bound = size > applicationIcon().width() ? 6 : 2;
        QVERIFY2(mean < bound, qPrintable(QStringLiteral("mean difference %1").arg(mean)));
        // The rounded corners stay mostly see-through, the middle solid.
        QVERIFY(qAlpha(icon.pixel(0, 0)) < 128);
        QVERIFY(qAlpha(icon.pixel(size - 1, size - 1)) < 128);
        QCOMPARE(qAlpha(icon.pixel(size / 2, size / 2)), 255);
    }

    // Above the application icon's 100 pixels the theme icons are drawn, not scaled up: their
    // rounded corners follow the round (a radius of 14 % of the side, centred 14.5 % in), opaque
    // wherever a pixel lies wholly inside it and clear wherever wholly outside, where a scaled-up
    // icon's corners go in steps of its own pixels.
    void largeThemeIconsHaveSmoothCorners_data() {
        QTest::addColumn<int>("size");
        for (int size : {ZARN_ICON_SIZES})
            if (size > applicationIcon().width())
                QTest::addRow("%dx%d", size, size) << size;
    }
    void largeThemeIconsHaveSmoothCorners() {
        QFETCH(int, size);
        const QImage icon(resources + QStringLiteral("/hicolor/%1x%1/apps/%2.png")
                                          .arg(size)
                                          .arg(QStringLiteral(ZARN_APP_ID)));
        QCOMPARE(icon.size(), QSize(size, size));
        const double radius = 0.14 * size;
        const double near = 0.145 * size, far = 0.855 * size; // the corners' centres
        // Half a pixel's diagonal and a little for the drawing's sampling.
        const double margin = 0.75;
        for (const double centre : {near, far})
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    const double dx = x + 0.5 - centre, dy = y + 0.5 - centre;
                    // Only the corner's own quarter.
                    if ((centre == near) != (dx < 0) || (centre == near) != (dy < 0))
                        continue;
                    const double out = std::hypot(dx, dy) - radius;
                    const int alpha = qAlpha(icon.pixel(x, y));
                    if ((out < -margin && alpha != 255) || (out > margin && alpha != 0))
                        QFAIL(qPrintable(QStringLiteral("pixel %1,%2, %3 px from the round, has "
                                                        "alpha %4")
                                             .arg(x)
                                             .arg(y)
                                             .arg(out)
                                             .arg(alpha)));
                }
    }

    void resourceScriptCarriesTheVersionData() {
        QFile file(QStringLiteral(ZARN_RESOURCE_SCRIPT));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString script = QString::fromUtf8(file.readAll());

        const QString numbers = QStringLiteral("%1,%2,%3,0")
                                    .arg(ZARN_VERSION_MAJOR)
                                    .arg(ZARN_VERSION_MINOR)
                                    .arg(ZARN_VERSION_PATCH);
        for (const char *key : {"FILEVERSION", "PRODUCTVERSION"}) {
            const QRegularExpression line(QStringLiteral("^%1\\s+([0-9, ]+)$").arg(key),
                                          QRegularExpression::MultilineOption);
            QCOMPARE(line.match(script).captured(1).remove(QLatin1Char(' ')), numbers);
        }
        const QString version =
            QString::asprintf("%d.%02d", ZARN_VERSION_MAJOR, ZARN_VERSION_MINOR);
        QCOMPARE(resourceValue(script, QStringLiteral("FileVersion")), version);
        QCOMPARE(resourceValue(script, QStringLiteral("ProductVersion")), version);
        QCOMPARE(resourceValue(script, QStringLiteral("ProductName")),
                 QStringLiteral(ZARN_PRODUCT_NAME));
        QCOMPARE(resourceValue(script, QStringLiteral("InternalName")),
                 QStringLiteral("VT-ZARN-ON"));
        QCOMPARE(resourceValue(script, QStringLiteral("FileDescription")),
                 QStringLiteral("VT-ZARN-ON.exe"));
        QCOMPARE(resourceValue(script, QStringLiteral("OriginalFilename")),
                 QStringLiteral("VT-ZARN-ON.exe"));
        // US English in Unicode: the resources' language, the block's name, the translation.
        QVERIFY(script.contains(
            QRegularExpression(QStringLiteral("^LANGUAGE\\s+LANG_ENGLISH,\\s*SUBLANG_ENGLISH_US$"),
                               QRegularExpression::MultilineOption)));
        QVERIFY(script.contains(QRegularExpression(QStringLiteral("BLOCK\\s+\"040904B0\""))));
        QVERIFY(script.contains(
            QRegularExpression(QStringLiteral("VALUE\\s+\"Translation\",\\s*0x0?409,\\s*1200"))));

        const QRegularExpression icon(QStringLiteral("^\\w+\\s+ICON\\s+\"([^\"]+)\"$"),
                                      QRegularExpression::MultilineOption);
        QCOMPARE(icon.match(script).captured(1), resources + QStringLiteral("/vt-zarn-on.ico"));
    }
};

QTEST_MAIN(TestResourceFiles)
#include "test_resource_files.moc"
