/*
 * Brings the screen and a video file to the same form, RGB888 pictures of a known size, and
 * measures how close two of them are. The ffmpeg decodes all run through ffmpegFiltered, which
 * differs per caller just in its filter chain and hands the raw bytes to fromRgb. A failed run or
 * a wrong byte count travels on as a null picture, which psnr scores as 0. The comparisons work on
 * numbers rather than exact pixels, since scaling and chroma conversion shift colours a little.
 */
#include "support/Pictures.h"

#include <QBuffer>
#include <QDirIterator>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kxdev_test {

QWidget *makeVideoWindow(int w, int h)
{
    // No parent is set, so the caller owns the window and has to delete it.
    auto *window = new QWidget;
    window->setAttribute(Qt::WA_NativeWindow);
    window->setStyleSheet(QStringLiteral("background: black"));
    window->setGeometry(20, 20, w, h);
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        qWarning("video window not exposed");
    return window;
}

QImage grabWindow(QWidget *window)
{
    // The grab is taken from the root window (id 0), so the widget's origin must first be turned
    // into screen coordinates.
    const QRect r(window->mapToGlobal(QPoint(0, 0)), window->size());
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB888);
}

QImage ffmpegFiltered(const QString &path, const QString &filter, int w, int h)
{
    QProcess ffmpeg;
    // Raw video on standard output carries no header, so w and h must match the size the filter
    // chain ends at.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                  QStringLiteral("-vf"), filter, QStringLiteral("-frames:v"), QStringLiteral("1"),
                  QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                  QStringLiteral("rgb24"), QStringLiteral("-")});
    // The wait also returns false when ffmpeg cannot be started.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return fromRgb(ffmpeg.readAllStandardOutput(), w, h);
}

QImage ffmpegFrame(const QString &path, int w, int h, int index)
{
    // The backslash reaches ffmpeg and keeps the comma inside eq() from ending the select filter.
    return ffmpegFiltered(path, QStringLiteral("select=eq(n\\,%1),scale=%2:%3").arg(index).arg(w).arg(h), w,
                          h);
}

QImage decodedPicture(const QString &path, int w, int h)
{
    return ffmpegFiltered(
        path,
        QStringLiteral("scale=%1:%2:flags=bicubic+full_chroma_int+full_chroma_inp+accurate_rnd")
            .arg(w)
            .arg(h),
        w, h);
}

QImage ffmpegPart(const QString &path, int index, const QRectF &view, QSize picture, QSize size)
{
    const int bigW = picture.width() * 5;
    const int bigH = picture.height() * 5;
    // For a picture 640 wide, bigW is 3200, and a view from 0.25 to 0.75 gives x = 800 and a crop
    // width of 2400 - 800 = 1600. The width is the difference of the rounded edges, so the right
    // edge lands on its own rounded place.
    const int x = qRound(view.left() * bigW);
    const int y = qRound(view.top() * bigH);
    const QString filter =
        QStringLiteral("select=eq(n\\,%1),scale=%2:%3:flags=bilinear+full_chroma_int,crop=%4:%5:%6:%7,"
                       "scale=%8:%9:flags=bilinear+full_chroma_int")
            .arg(index)
            .arg(bigW)
            .arg(bigH)
            .arg(qRound(view.right() * bigW) - x)
            .arg(qRound(view.bottom() * bigH) - y)
            .arg(x)
            .arg(y)
            .arg(size.width())
            .arg(size.height());
    return ffmpegFiltered(path, filter, size.width(), size.height());
}

QByteArray jpeg(const QSize &size, const QColor &colour)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A buffer has no file name to tell the format from, so it is named here.
    picture.save(&buffer, "JPG");
    return bytes;
}

QImage fromRgb(const QByteArray &raw, int w, int h)
{
    if (raw.size() != w * h * 3)
        return {};
    // Copied row by row because QImage pads each row to a multiple of four bytes: at w = 5 a row
    // has 15 bytes in raw but 16 in the picture.
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        std::memcpy(image.scanLine(y), raw.constData() + y * w * 3, size_t(w) * 3);
    return image;
}

double psnr(const QImage &a, const QImage &b)
{
    // 0 is the worst score there is, as the mean square error cannot exceed 255 * 255.
    if (a.size() != b.size() || a.isNull())
        return 0;
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar *p = x.constScanLine(row);
        const uchar *q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i) {
            const double d = double(p[i]) - double(q[i]);
            sum += d * d;
        }
    }
    const double mse = sum / (double(x.width()) * x.height() * 3);
    // Equal pictures would divide by zero, hence the fixed 99. A difference of 1 in every channel
    // gives an error of 1, about 48.1 dB.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

QRgb meanColour(const QImage &image, const QRect &area)
{
    // Clipping keeps pixel() inside the picture. An area wholly outside leaves nothing to add up,
    // and the divisor of at least 1 then makes the result black.
    const QRect r = area.intersected(image.rect());
    double red = 0, green = 0, blue = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            red += qRed(c);
            green += qGreen(c);
            blue += qBlue(c);
        }
    const double n = std::max(1, r.width() * r.height());
    return qRgb(int(red / n), int(green / n), int(blue / n));
}

bool showsSameBars(const QImage &shot, const QImage &reference, int bars)
{
    if (shot.size() != reference.size() || bars <= 0)
        return false;
    constexpr int kTolerance = 40;
    const int band = shot.width() / bars;
    for (int bar = 0; bar < bars; ++bar) {
        // With 4 bars in a 640 x 480 shot, band is 160 and the first area starts at (40, 48) and
        // measures 80 x 96. Leaving out a quarter on either side keeps the blurred borders between
        // bars out of the mean.
        const QRect area(bar * band + band / 4, shot.height() / 10, band / 2, shot.height() / 5);
        const QRgb a = meanColour(shot, area);
        const QRgb b = meanColour(reference, area);
        if (std::abs(qRed(a) - qRed(b)) > kTolerance || std::abs(qGreen(a) - qGreen(b)) > kTolerance ||
            std::abs(qBlue(a) - qBlue(b)) > kTolerance)
            return false;
    }
    return true;
}

Probe ffprobe(const QString &path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=codec_name,width,height:format=duration"), QStringLiteral("-of"),
                 QStringLiteral("json"), path});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return {};
    const QJsonObject all = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    // Without a video stream the array is empty and the object too, so codec stays empty and the
    // sizes are 0.
    const QJsonObject stream = all.value(QStringLiteral("streams")).toArray().first().toObject();
    // ffprobe writes the duration as a JSON string, unlike width and height, so it is read as text
    // first; a missing one becomes 0, not -1.
    return {stream.value(QStringLiteral("codec_name")).toString(),
            stream.value(QStringLiteral("width")).toInt(), stream.value(QStringLiteral("height")).toInt(),
            all.value(QStringLiteral("format"))
                .toObject()
                .value(QStringLiteral("duration"))
                .toString()
                .toDouble()};
}

bool redEdge(const QImage &shot, int y, int x0, int x1)
{
    // One row red over its whole length is enough; red pixels spread over several rows do not add
    // up. x1 itself is not looked at, and the rows and columns must lie inside the shot.
    for (int row = y - 1; row <= y + 1; ++row) {
        bool red = true;
        for (int x = x0; x < x1 && red; ++x) {
            const QRgb p = shot.pixel(x, row);
            red = qRed(p) >= 180 && qGreen(p) <= 90 && qBlue(p) <= 90;
        }
        if (red)
            return true;
    }
    return false;
}

QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // QDirIterator promises no order, so sorting makes the lists comparable.
    files.sort();
    return files;
}

} // namespace kxdev_test
