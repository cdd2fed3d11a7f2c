// devsim's sub stream of a channel as the tests compare a live tile with it: the first picture as ffmpeg
// decodes it, scaled to the cell with full chroma interpolation (as the GL view samples the chroma planes).
#pragma once

#include <QDir>
#include <QFile>
#include <QImage>

#include "support/EventSink.h"
#include "support/Pictures.h"

namespace kxemap_test {

/** Channel ch's sub stream from devsim's --dump-source folder as a w x h RGB888 picture; null when the file
 *  never came or ffmpeg failed. */
inline QImage devsimSource(const QString &folder, int ch, int w, int h)
{
    const QString path = QDir(folder).filePath(QStringLiteral("ch%1_sub.h264").arg(ch));
    if (!kxdev_test::waitFor([&] { return QFile::exists(path); }))
        return {};
    return kxdev_test::decodedPicture(path, w, h);
}

} // namespace kxemap_test
