// Renders the program's pictures from SVG drawings at the manifest's sizes and writes the resource list.
//   kxres-render MANIFEST SVGDIR OUTDIR QSS CONVERT
// Manifest rows: "name size tiles drawing [look]", e.g. "home/Header/max.png 64x16 4 max".
// A strip's tiles show the drawing in the button states normal, hover, pressed, disabled (then again).
// A ".gif" row's tiles are the frames of a turning animation, joined by ImageMagick.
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
// The "on" look: a selected tab or an active state.
constexpr Palette kOn = {"#ffffff", "#00d060", "#0c4a2a"};
// The "alert" look: alarms and failures.
constexpr Palette kAlert = {"#ffffff", "#e43333", "#3a1a1a"};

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

void renderTile(QPainter &painter, const QByteArray &svg, const QRectF &target, qreal turnDegrees)
{
    QSvgRenderer renderer(svg);
    painter.save();
    if (turnDegrees != 0) {
        painter.translate(target.center());
        painter.rotate(turnDegrees);
        painter.translate(-target.center());
    }
    renderer.render(&painter, target);
    painter.restore();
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
        QFile drawing(svgDir.filePath(cols[3] + QLatin1String(".svg")));
        if (!drawing.open(QIODevice::ReadOnly))
            return fail(where + QStringLiteral("no drawing ") + drawing.fileName());
        const QByteArray svg = drawing.readAll();
        const QString look = cols.size() == 5 ? cols[4] : QString();
        const Palette *fixed = look == QLatin1String("on") ? &kOn : look == QLatin1String("alert") ? &kAlert : nullptr;
        if (!look.isEmpty() && !fixed)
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
                renderTile(painter, paint(svg, fixed ? *fixed : kStates[0]), QRectF(0, 0, width, height),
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
                const Palette &p = fixed ? *fixed : kStates[t % int(std::size(kStates))];
                renderTile(painter, paint(svg, p), QRectF(t * step, 0, step, height), 0);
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
