// The window's icon built into the program: its eight sizes, the picture
// chosen and scaled for a size asked for, and the other modes drawn by the
// style. (The icon theme first, else these: tests/e2e, test_window_icon_sizes.)
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QtTest>

#include "ui/window_icon.h"

namespace {

// The mean difference of a channel between two pictures (256 for pictures
// of different sizes).
double meanDifference(const QImage& one, const QImage& other)
{
    const QImage a = one.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = other.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (a.size() != b.size())
        return 256;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (const int shift : {0, 8, 16, 24})
                sum += qAbs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff));
        }
    return sum / (4.0 * a.width() * a.height());
}

}  // namespace

class WindowIconTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void everyBuiltInSize();
    void pictureForASize_data();
    void pictureForASize();
    void otherModesAsTheStyleDrawsThem();

private:
    QIcon icon_;
};

void WindowIconTest::initTestCase()
{
    // No icon theme: the pictures built in.
    QIcon::setThemeSearchPaths({});
    icon_ = decayfit::windowIcon();
    QVERIFY(!icon_.isNull());
}

void WindowIconTest::everyBuiltInSize()
{
    QList<QSize> sizes;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        sizes.append(QSize(size, size));
    QCOMPARE(icon_.availableSizes(), sizes);
}

void WindowIconTest::pictureForASize_data()
{
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("file");  // the picture it is made from
    QTest::addColumn<int>("given");

    QTest::newRow("the smallest") << 16 << 16 << 16;
    QTest::newRow("22, not 24 scaled") << 22 << 22 << 22;
    QTest::newRow("between, the next larger scaled down") << 40 << 48 << 40;
    QTest::newRow("below the smallest") << 8 << 16 << 8;
    QTest::newRow("the largest") << 256 << 256 << 256;
    QTest::newRow("beyond the largest, not scaled up") << 300 << 256 << 256;
}

void WindowIconTest::pictureForASize()
{
    QFETCH(int, asked);
    QFETCH(int, file);
    QFETCH(int, given);
    const QSize size(asked, asked);
    const QPixmap picture = icon_.pixmap(size);
    QCOMPARE(picture.size(), QSize(given, given));
    QCOMPARE(icon_.actualSize(size), QSize(given, given));
    QImage expected(QStringLiteral(":/icons/decayfit-%1.png").arg(file));
    QVERIFY(!expected.isNull());
    if (given != file)
        expected = expected.scaled(given, given, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A picture as built in is that picture; a scaled one is near the same
    // picture scaled (about 1.4 for 48 to 40: pixmaps and images scale a
    // little apart), far from another size scaled (14 from 64, 23 from 32).
    const double difference = meanDifference(picture.toImage(), expected);
    QVERIFY2(given == file ? difference == 0 : difference < 5,
             qPrintable(QString::number(difference)));
}

void WindowIconTest::otherModesAsTheStyleDrawsThem()
{
    const QImage normal = icon_.pixmap(QSize(48, 48)).toImage();
    const QImage disabled = icon_.pixmap(QSize(48, 48), QIcon::Disabled).toImage();
    QCOMPARE(disabled.size(), normal.size());
    QVERIFY(disabled != normal);
    // The state makes no difference: the pictures have one.
    QCOMPARE(icon_.pixmap(QSize(48, 48), QIcon::Normal, QIcon::On).toImage(), normal);
}

QTEST_MAIN(WindowIconTest)
#include "window_icon_test.moc"
