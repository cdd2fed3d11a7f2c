// Renders the program's pictures from SVG drawings at the manifest's sizes and writes the resource list.
//   kxres-render MANIFEST SVGDIR OUTDIR QSS CONVERT
// Manifest rows: "name size tiles drawing [look]", e.g. "home/Header/max.png 64x16 4 max".
// A strip's tiles show the drawing in the button states normal, hover, pressed, disabled (then again).
// Looks: "on", "off", "alert", "ink" and "inkon" fix one palette; "light" draws the states for a light page.
// A ".gif" row's tiles are the frames of a turning animation, joined by ImageMagick.
// A drawing may stack layers, "tile+camera%50": each layer keeps its aspect in the tile's centred square
// (a layer with preserveAspectRatio="none" fills the tile); "%N" shrinks a layer to N per cent, a little
// above the centre. "gridN" and "gridNb" are made here: an N x N grid of cells, with "b" one big cell.
// "ptzdisc" is made here too: the PTZ direction disc, square tiles in two rows, tile k with direction k lit.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

struct Palette
{
    const char *fg;
    const char *accent;
    const char *back;
};

// States of a strip: normal, hover, pressed, disabled.
constexpr Palette kStates[] = {
    {"#d6dde0", "#00b450", "#1f2a30"},
    {"#ffffff", "#33d17a", "#2b3a42"},
    {"#9fe6bd", "#008c3e", "#162026"},
    {"#66706c", "#4a5a52", "#1f2a30"},
};
// The "light" look: a strip's states for a light page (dark ink, green under the pointer, pale when off).
constexpr Palette kLightStates[] = {
    {"#3e5560", "#007837", "#f0f0f0"},
    {"#007837", "#00a04a", "#e3f1e8"},
    {"#005a29", "#004d22", "#d0e4d8"},
    {"#bcc4c8", "#c8d3cc", "#f0f0f0"},
};
static_assert(std::size(kLightStates) == std::size(kStates), "a light state for every state");
// The "inkon" look: a selected tab on a light page.
constexpr Palette kInkOn = {"#007837", "#00a04a", "#e3f1e8"};
// The "on" look: a selected tab or an active state.
constexpr Palette kOn = {"#ffffff", "#00d060", "#0c4a2a"};
// The "alert" look: alarms and failures.
constexpr Palette kAlert = {"#ffffff", "#e43333", "#3a1a1a"};
// The "off" look: offline or unavailable, as a disabled button.
constexpr Palette kOff = {"#66706c", "#4a5a52", "#1f2a30"};
// The "ink" look: a picture on a light page.
constexpr Palette kInk = {"#3e5560", "#007837", "#f0f0f0"};
// The "inkalert" look: an alarm on a light page (the trees' white rows).
constexpr Palette kInkAlert = {"#b01c1c", "#e43333", "#f0f0f0"};

int fail(const QString &message)
{
    std::fprintf(stderr, "kxres-render: %s\n", qPrintable(message));
    return 1;
}

QByteArray paint(QByteArray svg, const Palette &p)
{
    svg.replace("@fg@", p.fg);
    svg.replace("@accent@", p.accent);
    svg.replace("@back@", p.back);
    return svg;
}

struct Layer
{
    QByteArray svg;
    int percent = 100;
};

QByteArray gridDrawing(int n, bool big)
{
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">"
                     "<rect x=\"2\" y=\"2\" width=\"20\" height=\"20\" rx=\"1.5\" fill=\"none\" "
                     "stroke=\"@fg@\" stroke-width=\"1.6\"/>";
    const double cell = 20.0 / n;
    auto line = [&](double x1, double y1, double x2, double y2) {
        svg += QStringLiteral("<path d=\"M%1 %2L%3 %4\" stroke=\"@fg@\" stroke-width=\"1.1\"/>")
                   .arg(x1).arg(y1).arg(x2).arg(y2).toLatin1();
    };
    const int bigCells = big ? n - 1 : 0;
    for (int i = 1; i < n; ++i) {
        const double at = 2 + i * cell;
        const double from = i < bigCells ? 2 + bigCells * cell : 2;
        line(at, from, at, 22); // vertical
        line(from, at, 22, at); // horizontal
    }
    if (big)
        svg += QStringLiteral("<rect x=\"2.8\" y=\"2.8\" width=\"%1\" height=\"%1\" fill=\"@accent@\" "
                              "fill-opacity=\"0.35\"/>").arg(bigCells * cell - 1.6).toLatin1();
    return svg + "</svg>";
}

// The PTZ disc (144 units) with direction code lit: 1 to 9 clockwise from up, 5 the centre, 0 none. The
// arrows sit in the ring the disc's zones use (radius 47 to 72) and the centre in radius 20.
QByteArray ptzDiscDrawing(int lit)
{
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 144 144\">"
                     "<circle cx=\"72\" cy=\"72\" r=\"70\" fill=\"@back@\" stroke=\"@fg@\" stroke-width=\"2\"/>"
                     "<circle cx=\"72\" cy=\"72\" r=\"46\" fill=\"none\" stroke=\"@fg@\" stroke-width=\"1\" "
                     "stroke-opacity=\"0.5\"/>";
    const struct
    {
        int code;
        double degrees; // screen angle, clockwise from the right
    } arrows[] = {{1, -90}, {2, -45}, {3, 0}, {4, 45}, {6, 90}, {7, 135}, {8, 180}, {9, -135}};
    for (const auto &a : arrows) {
        const double r = a.degrees * M_PI / 180.0;
        const double c = std::cos(r), s = std::sin(r);
        const auto at = [&](double along, double across) {
            return QStringLiteral("%1 %2").arg(72 + along * c - across * s).arg(72 + along * s + across * c);
        };
        const char *fill = a.code == lit ? "@accent@" : "@fg@";
        if (a.code == lit) {
            // The lit sector, 45 degrees of the ring.
            const double r1 = r - M_PI / 8, r2 = r + M_PI / 8;
            svg += QStringLiteral("<path d=\"M%1 %2A70 70 0 0 1 %3 %4L%5 %6A47 47 0 0 0 %7 %8Z\" fill=\"@accent@\" "
                                  "fill-opacity=\"0.3\"/>")
                       .arg(72 + 70 * std::cos(r1)).arg(72 + 70 * std::sin(r1))
                       .arg(72 + 70 * std::cos(r2)).arg(72 + 70 * std::sin(r2))
                       .arg(72 + 47 * std::cos(r2)).arg(72 + 47 * std::sin(r2))
                       .arg(72 + 47 * std::cos(r1)).arg(72 + 47 * std::sin(r1))
                       .toLatin1();
        }
        svg += QStringLiteral("<path d=\"M%1L%2L%3Z\" fill=\"%4\"/>")
                   .arg(at(67, 0), at(53, -8), at(53, 8), QLatin1String(fill))
                   .toLatin1();
    }
    svg += QStringLiteral("<circle cx=\"72\" cy=\"72\" r=\"18\" fill=\"%1\" stroke=\"@fg@\" stroke-width=\"2\"/>"
                          "<circle cx=\"72\" cy=\"72\" r=\"5\" fill=\"%2\"/>")
               .arg(QLatin1String(lit == 5 ? "@accent@" : "none"), QLatin1String(lit == 5 ? "@back@" : "@fg@"))
               .toLatin1();
    return svg + "</svg>";
}

// The layers of a drawing text, or an empty list (with *error set) when a drawing is missing.
QList<Layer> loadLayers(const QDir &svgDir, const QString &drawing, QString *error)
{
    static const QRegularExpression grid(QStringLiteral("^grid(\\d+)(b?)$"));
    QList<Layer> layers;
    for (const QString &part : drawing.split(QLatin1Char('+'))) {
        Layer layer;
        const QString name = part.section(QLatin1Char('%'), 0, 0);
        if (part.contains(QLatin1Char('%')))
            layer.percent = part.section(QLatin1Char('%'), 1).toInt();
        const auto g = grid.match(name);
        if (g.hasMatch()) {
            layer.svg = gridDrawing(g.captured(1).toInt(), !g.captured(2).isEmpty());
        } else {
            QFile file(svgDir.filePath(name + QLatin1String(".svg")));
            if (!file.open(QIODevice::ReadOnly)) {
                *error = QStringLiteral("no drawing ") + file.fileName();
                return {};
            }
            layer.svg = file.readAll();
        }
        layers << layer;
    }
    return layers;
}

void renderTile(QPainter &painter, const QList<Layer> &layers, const Palette &palette, const QRectF &target,
                qreal turnDegrees)
{
    for (const Layer &layer : layers) {
        QSvgRenderer renderer(paint(layer.svg, palette));
        QRectF box = target;
        if (!layer.svg.contains("preserveAspectRatio=\"none\"")) {
            const qreal side = qMin(target.width(), target.height()) * layer.percent / 100.0;
            box = QRectF(0, 0, side, side);
            box.moveCenter(target.center() - QPointF(0, layer.percent < 100 ? target.height() * 0.08 : 0));
        }
        painter.save();
        if (turnDegrees != 0) {
            painter.translate(box.center());
            painter.rotate(turnDegrees);
            painter.translate(-box.center());
        }
        renderer.render(&painter, box);
        painter.restore();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6)
        return fail(QStringLiteral("usage: kxres-render MANIFEST SVGDIR OUTDIR QSS CONVERT"));
    const QString manifestPath = args[1];
    const QDir svgDir(args[2]);
    const QDir outDir(args[3]);
    const QString qssPath = args[4];
    const QString convert = args[5];

    QFile manifest(manifestPath);
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail(QStringLiteral("cannot read ") + manifestPath);
    outDir.mkpath(QStringLiteral("."));

    QStringList names;
    int lineNumber = 0;
    QTextStream in(&manifest);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression sizeText(QStringLiteral("^(\\d+)x(\\d+)$"));
    while (!in.atEnd()) {
        ++lineNumber;
        const QString line = in.readLine().section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        const QStringList cols = line.split(blanks);
        const auto where = QStringLiteral("%1:%2: ").arg(manifestPath).arg(lineNumber);
        if (cols.size() < 4 || cols.size() > 5)
            return fail(where + QStringLiteral("expected: name size tiles drawing [look]"));
        const QString name = cols[0];
        const auto size = sizeText.match(cols[1]);
        bool tilesOk = false;
        const int tiles = cols[2].toInt(&tilesOk);
        if (!size.hasMatch() || !tilesOk || tiles < 1)
            return fail(where + QStringLiteral("bad size or tile count"));
        const int width = size.captured(1).toInt();
        const int height = size.captured(2).toInt();
        const bool gif = name.endsWith(QLatin1String(".gif"));
        if (!gif && width % tiles != 0)
            return fail(where + QStringLiteral("width %1 does not divide into %2 tiles").arg(width).arg(tiles));
        if (names.contains(name))
            return fail(where + QStringLiteral("%1 listed twice").arg(name));
        const bool disc = cols[3] == QLatin1String("ptzdisc");
        if (disc && (gif || height % 2 != 0 || width != tiles / 2 * (height / 2) || tiles % 2 != 0))
            return fail(where + QStringLiteral("the disc needs square tiles in two rows"));
        QString error;
        const QList<Layer> layers = disc ? QList<Layer>{Layer{ptzDiscDrawing(0)}} : loadLayers(svgDir, cols[3], &error);
        if (layers.isEmpty())
            return fail(where + error);
        const QString look = cols.size() == 5 ? cols[4] : QString();
        const Palette *fixed = look == QLatin1String("on")      ? &kOn
                               : look == QLatin1String("alert") ? &kAlert
                               : look == QLatin1String("off")   ? &kOff
                               : look == QLatin1String("ink")   ? &kInk
                               : look == QLatin1String("inkalert") ? &kInkAlert
                               : look == QLatin1String("inkon") ? &kInkOn
                                                                : nullptr;
        const bool light = look == QLatin1String("light");
        const Palette *states = light ? kLightStates : kStates;
        if (!look.isEmpty() && !fixed && !light)
            return fail(where + QStringLiteral("unknown look ") + look);

        const QString outPath = outDir.filePath(name);
        QDir().mkpath(QFileInfo(outPath).absolutePath());
        if (gif) {
            QStringList convertArgs = {QStringLiteral("-dispose"), QStringLiteral("background"),
                                       QStringLiteral("-delay"), QStringLiteral("8"), QStringLiteral("-loop"),
                                       QStringLiteral("0")};
            for (int frame = 0; frame < tiles; ++frame) {
                QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                renderTile(painter, layers, fixed ? *fixed : states[0], QRectF(0, 0, width, height),
                           360.0 * frame / tiles);
                painter.end();
                const QString framePath = outPath + QStringLiteral(".%1.png").arg(frame, 2, 10, QLatin1Char('0'));
                if (!image.save(framePath))
                    return fail(where + QStringLiteral("cannot write ") + framePath);
                convertArgs << framePath;
            }
            convertArgs << outPath;
            if (QProcess::execute(convert, convertArgs) != 0)
                return fail(where + QStringLiteral("ImageMagick could not make ") + outPath);
        } else {
            const int step = width / tiles;
            QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            for (int t = 0; t < tiles; ++t) {
                const Palette &p = fixed ? *fixed : states[t % int(std::size(kStates))];
                if (disc) {
                    const int side = height / 2, perRow = tiles / 2;
                    renderTile(painter, {Layer{ptzDiscDrawing(t)}}, p,
                               QRectF(t % perRow * side, t / perRow * side, side, side), 0);
                } else {
                    renderTile(painter, layers, p, QRectF(t * step, 0, step, height), 0);
                }
            }
            painter.end();
            if (!image.save(outPath, "PNG"))
                return fail(where + QStringLiteral("cannot write ") + outPath);
        }
        names << name;
    }

    QFile qrc(outDir.filePath(QStringLiteral("kxresources.qrc.part")));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return fail(QStringLiteral("cannot write ") + qrc.fileName());
    QTextStream out(&qrc);
    out << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/png\">\n";
    for (const QString &name : names)
        out << "  <file alias=\"res/darkgreen/png/" << name << "\">" << outDir.filePath(name) << "</file>\n";
    out << "</qresource>\n<qresource prefix=\"/qss\">\n"
        << "  <file alias=\"res/darkgreen/" << QFileInfo(qssPath).fileName() << "\">" << qssPath << "</file>\n"
        << "</qresource>\n</RCC>\n";
    out.flush();
    qrc.close();
    const QString finalPath = outDir.filePath(QStringLiteral("kxresources.qrc"));
    QFile::remove(finalPath);
    if (!QFile::rename(qrc.fileName(), finalPath))
        return fail(QStringLiteral("cannot write ") + finalPath);
    return 0;
}
