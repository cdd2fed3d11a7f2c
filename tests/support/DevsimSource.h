// devsim's sub stream of a channel as the tests compare a live tile with it: the first picture as ffmpeg
// decodes it, scaled to the cell with full chroma interpolation (as the GL view samples the chroma planes).
#pragma once

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <cstring>

#include "support/EventSink.h"

namespace kxemap_test {

/** Channel ch's sub stream from devsim's --dump-source folder as a w x h RGB888 picture; null when the file
 *  never came or ffmpeg failed. */
inline QImage devsimSource(const QString &folder, int ch, int w, int h)
{
    const QString path = QDir(folder).filePath(QStringLiteral("ch%1_sub.h264").arg(ch));
    if (!kxdev_test::waitFor([&] { return QFile::exists(path); }))
        return {};
    QProcess ffmpeg;
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-vf"),
         QStringLiteral("scale=%1:%2:flags=bicubic+full_chroma_int+full_chroma_inp+accurate_rnd")
             .arg(w)
             .arg(h),
         QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
         QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    const QByteArray raw = ffmpeg.readAllStandardOutput();
    if (raw.size() != w * h * 3)
        return {};
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        std::memcpy(image.scanLine(y), raw.constData() + y * w * 3, size_t(w) * 3);
    return image;
}

} // namespace kxemap_test
