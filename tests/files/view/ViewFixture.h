// Pictures and records for the thumbnail view and picture viewer tests, written by tools apart from the
// client (python3 PIL, ffmpeg), and where the view draws a page's cells.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

namespace kxfiles_test {

/** A picture of one colour, with a band of a second colour across its middle third when band is valid. */
struct PictureSpec
{
    QString path;
    QSize size;
    QColor colour;
    QColor band = QColor();
};

/** Writes each picture with PIL, in the format its suffix names (".tiff" a TIFF file). True when all were
 *  written. */
bool writePictures(const QList<PictureSpec> &pictures);
/** A one-second H.264 record written by ffmpeg (the container by the suffix). */
bool writeRecord(const QString &path);

/** Cell i of a grid of the given columns: 186 x 137, 9 pixels apart and from the view's edges. */
QRect cellRect(int i, int columns);
/** A view size that holds rows x columns cells and no more. */
QSize gridSize(int rows, int columns);

/** The mean colour of an area of a picture. */
QColor meanColour(const QImage &image, const QRect &area);
/** Whether two colours differ by at most tolerance in each channel. */
bool near(const QColor &a, const QColor &b, int tolerance = 3);

} // namespace kxfiles_test
