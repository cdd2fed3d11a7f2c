// Pictures for the tests that check what a window shows: grabs of the screen and ffmpeg's decode of a
// file, compared as the operator would see them.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

namespace kxdev_test {

/** A top-level window of size w x h, shown and exposed, for a player to draw into. */
QWidget *makeVideoWindow(int w, int h);
/** The window's area as the X server shows it (native child windows included). */
QImage grabWindow(QWidget *window);
/** The first picture of a video file through an ffmpeg filter chain that ends at w x h (RGB888); null when
 *  ffmpeg fails. */
QImage ffmpegFiltered(const QString &path, const QString &filter, int w, int h);
/** Frame `index` of a video file as ffmpeg decodes it, scaled to w x h (RGB888); null when ffmpeg fails. */
QImage ffmpegFrame(const QString &path, int w, int h, int index = 0);
/** The first picture of an H.264 file as ffmpeg decodes it, scaled to w x h with full chroma interpolation
 *  (as a GL view samples the chroma planes), RGB888; null when ffmpeg fails. */
QImage decodedPicture(const QString &path, int w, int h);
/** Frame `index` of a video file as ffmpeg decodes it, only the part `view` of it (left, top, right and
 *  bottom as fractions of the whole picture, as a player's zoom takes them) scaled to size (RGB888); null
 *  when ffmpeg fails. The picture, of size `picture`, is first enlarged five times so that the fractions
 *  fall on whole pixels of the crop. */
QImage ffmpegPart(const QString &path, int index, const QRectF &view, QSize picture, QSize size);
/** A JPEG file's bytes of one colour, as devices send pictures. */
QByteArray jpeg(const QSize &size, const QColor &colour);
/** Raw RGB bytes as a w x h picture (RGB888); null when their count does not fit. */
QImage fromRgb(const QByteArray &raw, int w, int h);
/** PSNR of two pictures of one size over their RGB channels, in dB (99 for identical ones). */
double psnr(const QImage &a, const QImage &b);
/** Whether shot shows the same vertical colour bars as reference in its upper part: the mean colour of the
 *  middle of each of the `bars` equal columns, between a tenth and three tenths of the height. */
bool showsSameBars(const QImage &shot, const QImage &reference, int bars);
/** The mean colour of a rectangle. */
QRgb meanColour(const QImage &image, const QRect &area);
/** Whether row y of shot (give or take a row) is red from x0 to x1: the edge of a zoom selection drawn over
 *  a picture. */
bool redEdge(const QImage &shot, int y, int x0, int x1);

/** What ffprobe reads of a record file's first video stream; codec empty when ffprobe fails. */
struct Probe
{
    QString codec;
    int width = 0;
    int height = 0;
    double seconds = -1;
};
Probe ffprobe(const QString &path);
/** Every file below folder, sorted. */
QStringList filesBelow(const QString &folder);

} // namespace kxdev_test
