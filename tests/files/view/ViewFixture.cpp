/*
 * Produces test media with external programs and supplies the geometry and colour arithmetic that
 * tests compare against. Picture specs travel as a JSON list into a Python script's standard
 * input, while records come straight from ffmpeg. Both go through one helper that blocks until the
 * program ends and reduces the outcome to true or false. The remaining functions are pure
 * calculations without shared state.
 */
#include "ViewFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace kxfiles_test {

namespace {

// Without a dot in the file name PIL cannot derive a format, so PNG is given. The band fills rows
// h//3 up to, not including, 2h//3.
const char *const kWriter = R"(
import json, os, sys
from PIL import Image
for p in json.load(sys.stdin):
    named = "." in os.path.basename(p["path"])
    picture = Image.new("RGB", (p["w"], p["h"]), tuple(p["rgb"]))
    if "band" in p:
        picture.paste(tuple(p["band"]), (0, p["h"] // 3, p["w"], 2 * p["h"] // 3))
    picture.save(p["path"], None if named else "PNG")
)";

bool run(const QString &program, const QStringList &arguments, const QByteArray &input = QByteArray())
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, arguments);
    if (!p.waitForStarted(10000))
        return false;
    p.write(input);
    // The script reads to the end of its input, so without this it would wait until the time-out.
    p.closeWriteChannel();
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

bool writePictures(const QList<PictureSpec> &pictures)
{
    QJsonArray list;
    for (const PictureSpec &p : pictures) {
        QJsonObject o{{"path", p.path},
                      {"w", p.size.width()},
                      {"h", p.size.height()},
                      {"rgb", QJsonArray{p.colour.red(), p.colour.green(), p.colour.blue()}}};
        if (p.band.isValid())
            o.insert("band", QJsonArray{p.band.red(), p.band.green(), p.band.blue()});
        list.append(o);
    }
    return run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kWriter)},
               QJsonDocument(list).toJson(QJsonDocument::Compact));
}

bool writeRecord(const QString &path)
{
    return run(QStringLiteral("ffmpeg"),
               {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=10",
                "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p", path});
}

QRect cellRect(int i, int columns)
{
    // With 3 columns, cell 4 is in column 1 of row 1, at x = 9 + 195 = 204 and y = 9 + 146 = 155.
    return QRect(9 + (9 + 186) * (i % columns), 9 + (9 + 137) * (i / columns), 186, 137);
}

QSize gridSize(int rows, int columns)
{
    return QSize(9 + (9 + 186) * columns, 9 + (9 + 137) * rows);
}

QColor meanColour(const QImage &image, const QRect &area)
{
    // Parts outside the image are ignored; with nothing left the result is an invalid colour,
    // which near() never accepts.
    const QRect r = area.intersected(image.rect());
    if (r.isEmpty())
        return QColor();
    qint64 red = 0, green = 0, blue = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            red += qRed(p);
            green += qGreen(p);
            blue += qBlue(p);
        }
    const qint64 n = qint64(r.width()) * r.height();
    return QColor(int(red / n), int(green / n), int(blue / n));
}

bool near(const QColor &a, const QColor &b, int tolerance)
{
    return a.isValid() && b.isValid() && qAbs(a.red() - b.red()) <= tolerance &&
           qAbs(a.green() - b.green()) <= tolerance && qAbs(a.blue() - b.blue()) <= tolerance;
}

} // namespace kxfiles_test
