// The P2P ID display: the code drawn on screen decodes (zbarimg) to the ID, with the version the data
// needs at error correction H, and the field shows the ID read-only.
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "devicemanagement/QBarcode.h"
#include "devicemanagement/Widget_QBarcode.h"

namespace {

constexpr int kQuietModules = 4;
constexpr int kScale = 4;

// The white square the code is painted into, as the screen shows it.
QImage paintedSquare(QBarcode &barcode)
{
    QWidget *square = nullptr;
    for (QWidget *child : barcode.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        square = child;
    if (!square)
        return QImage();
    return barcode.grab(square->geometry()).toImage();
}

// What zbarimg reads from the square with a white border of four modules around it.
QString decoded(const QImage &square, int modules, const QString &folder)
{
    const int border = square.width() * kQuietModules / std::max(1, modules);
    QImage framed(square.width() + 2 * border, square.height() + 2 * border, QImage::Format_RGB32);
    framed.fill(Qt::white);
    QPainter(&framed).drawImage(border, border, square);
    const QString path = folder + QStringLiteral("/code.png");
    if (!framed.scaled(framed.size() * kScale, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(path))
        return QStringLiteral("<not saved>");
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    if (!zbar.waitForFinished(30000))
        return QStringLiteral("<zbarimg did not end>");
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

TEST(QrDisplay, TheDrawnCodeReadsBackAsTheId)
{
    struct Case
    {
        const char *why;
        const char *id;
        int modules;
    };
    const Case cases[] = {
        {"a short ID still takes version 2", "CHA0123456789", 25},
        {"lower case kept", "kxv12ab34cd", 25},
        {"14 bytes in 8-bit mode fill version 2 at level H", "abcdefghijklmn", 25},
        {"15 bytes in 8-bit mode need version 3", "abcdefghijklmno", 29},
        {"25 bytes in 8-bit mode need version 4", "abcdefghijklmnopqrstuvwxy", 33},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Widget_QBarcode content;
        content.InitWindows(QLatin1String(c.id));
        content.show();
        auto *field = content.findChild<QLineEdit *>(QStringLiteral("m_pP2PShowEdit"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), QLatin1String(c.id));
        EXPECT_TRUE(field->isReadOnly());
        QBarcode *barcode = content.barcode();
        EXPECT_EQ(barcode->getQRWidth(), c.modules);
        EXPECT_EQ(barcode->sizeHint(), QSize(4 * c.modules, 4 * c.modules));
        EXPECT_EQ(barcode->minimumSizeHint(), QSize(c.modules, c.modules));
        const QImage square = paintedSquare(*barcode);
        ASSERT_EQ(square.size(), QSize(90, 90));
        EXPECT_EQ(decoded(square, c.modules, folder.path()), QLatin1String(c.id));
    }
}

TEST(QrDisplay, WithoutACodeTheSquareIsWhite)
{
    QBarcode barcode;
    barcode.resize(200, 120);
    EXPECT_EQ(barcode.sizeHint(), QSize(50, 50));
    EXPECT_EQ(barcode.getQRWidth(), 0);
    // More than the largest version holds at level H: no code.
    barcode.setString(QString(2000, QLatin1Char('x')));
    EXPECT_EQ(barcode.getQRWidth(), 0);
    EXPECT_EQ(barcode.minimumSizeHint(), QSize(50, 50));
    barcode.show();
    const QImage square = paintedSquare(barcode);
    ASSERT_EQ(square.size(), QSize(90, 90));
    for (int y = 0; y < square.height(); ++y)
        for (int x = 0; x < square.width(); ++x)
            ASSERT_EQ(square.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
    // A second string replaces it.
    barcode.setString(QStringLiteral("CHA01"));
    EXPECT_EQ(barcode.getQRWidth(), 25);
    EXPECT_EQ(barcode.string(), QStringLiteral("CHA01"));
}

} // namespace
