#include "PageShot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kxtest {

namespace {

// A colour must cover this many pixels to count as the text's: one stray pixel is no text.
constexpr int kMinTextPixels = 3;

double channelLuminance(int value)
{
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &c)
{
    return 0.2126 * channelLuminance(c.red()) + 0.7152 * channelLuminance(c.green()) +
           0.0722 * channelLuminance(c.blue());
}

int distance2(QRgb a, QRgb b)
{
    const int r = qRed(a) - qRed(b);
    const int g = qGreen(a) - qGreen(b);
    const int bl = qBlue(a) - qBlue(b);
    return r * r + g * g + bl * bl;
}

QJsonObject rectJson(const QRect &r)
{
    return {{QStringLiteral("x"), r.x()},
            {QStringLiteral("y"), r.y()},
            {QStringLiteral("width"), r.width()},
            {QStringLiteral("height"), r.height()}};
}

} // namespace

PageShot PageShot::take(QWidget *window)
{
    // The events run here may delete the window (a waiting dialog its request's answer closes): then there
    // is nothing to take.
    const QPointer<QWidget> alive(window);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    if (!alive)
        return PageShot();
    // repaint() paints into the backing store and flushes it; sync() returns once the X server has it.
    window->repaint();
    QGuiApplication::sync();
    if (!alive)
        return PageShot();

    PageShot shot;
    shot.globalRect = QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    shot.windowClass = QString::fromLatin1(window->metaObject()->className());
    QScreen *screen = window->screen();
    const QRect r = shot.globalRect.translated(-screen->geometry().topLeft());
    shot.image = screen->grabWindow(0, r.x(), r.y(), r.width(), r.height())
                     .toImage()
                     .convertToFormat(QImage::Format_RGB32);

    QList<QWidget *> all = {window};
    all += window->findChildren<QWidget *>();
    for (QWidget *w : all) {
        if (w->window() != window)
            continue;
        (w->isVisible() ? shot.widgets : shot.hidden)
            << ShotWidget{w->objectName(), QString::fromLatin1(w->metaObject()->className()),
                          QRect(w->mapToGlobal(QPoint(0, 0)), w->size())};
    }
    return shot;
}

QList<ShotWidget> PageShot::named(const QString &objectName) const
{
    QList<ShotWidget> found;
    for (const ShotWidget &w : widgets) {
        if (w.objectName == objectName)
            found << w;
    }
    return found;
}

QList<ShotWidget> PageShot::inside(const QRect &area) const
{
    QList<ShotWidget> found;
    for (const ShotWidget &w : widgets) {
        if (area.contains(w.globalRect))
            found << w;
    }
    return found;
}

QImage PageShot::region(const QRect &global) const
{
    const QRect local = global.translated(-globalRect.topLeft()).intersected(image.rect());
    return local.isEmpty() ? QImage() : image.copy(local);
}

QJsonDocument PageShot::toJson() const
{
    QJsonArray list;
    for (const ShotWidget &w : widgets) {
        QJsonObject entry = rectJson(w.globalRect);
        entry.insert(QStringLiteral("objectName"), w.objectName);
        entry.insert(QStringLiteral("className"), w.className);
        list.append(entry);
    }
    QJsonObject window = rectJson(globalRect);
    window.insert(QStringLiteral("className"), windowClass);
    return QJsonDocument(QJsonObject{{QStringLiteral("window"), window}, {QStringLiteral("widgets"), list}});
}

bool PageShot::save(const QString &dir, const QString &name) const
{
    if (!QDir().mkpath(dir))
        return false;
    QFile json(QDir(dir).filePath(name + QStringLiteral(".json")));
    return image.save(QDir(dir).filePath(name + QStringLiteral(".png"))) && json.open(QIODevice::WriteOnly) &&
           json.write(toJson().toJson()) > 0;
}

QStringList PageShot::faults(const QStringList &expected) const
{
    QStringList found;
    if (image.isNull()) {
        found << QStringLiteral("no picture");
    } else {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        const QRgb first = rgb.pixel(0, 0) | 0xff000000u;
        bool blank = true;
        for (int y = 0; blank && y < rgb.height(); ++y) {
            const QRgb *row = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
            for (int x = 0; blank && x < rgb.width(); ++x)
                blank = (row[x] | 0xff000000u) == first;
        }
        if (blank)
            found << QStringLiteral("blank picture (%1 only)").arg(QColor(first).name());
    }
    for (const QString &name : expected) {
        const QList<ShotWidget> shown = named(name);
        const bool withArea = std::any_of(shown.cbegin(), shown.cend(),
                                          [](const ShotWidget &w) { return !w.globalRect.isEmpty(); });
        if (withArea)
            continue;
        if (!shown.isEmpty())
            found << QStringLiteral("%1: zero-sized").arg(name);
        else if (std::any_of(hidden.cbegin(), hidden.cend(),
                             [&](const ShotWidget &w) { return w.objectName == name; }))
            found << QStringLiteral("%1: hidden").arg(name);
        else
            found << QStringLiteral("%1: missing").arg(name);
    }
    return found;
}

QStringList PageShot::check(const QString &dir, const QString &name, const QStringList &expected) const
{
    QStringList found;
    if (!save(dir, name))
        found << QStringLiteral("not saved into %1").arg(dir);
    return found + faults(expected);
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TextContrast textContrast(const QImage &area)
{
    TextContrast result;
    if (area.isNull())
        return result;
    const QImage image = area.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            ++counts[row[x] | 0xff000000u];
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    QRgb text = background;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() >= kMinTextPixels && contrastRatio(QColor(it.key()), QColor(background)) >
                                                contrastRatio(QColor(text), QColor(background)))
            text = it.key();
    }
    result.background = QColor(background);
    result.text = QColor(text);
    result.ratio = contrastRatio(result.text, result.background);
    if (text == background)
        return result;

    // Ink rows that touch form a band (a line of text, a logo); glyphs are counted per band.
    std::vector<bool> inkColumn(size_t(image.width()), false);
    const auto closeBand = [&] {
        int runs = 0;
        for (size_t x = 0; x < inkColumn.size(); ++x) {
            if (inkColumn[x] && (x == 0 || !inkColumn[x - 1]))
                ++runs;
        }
        result.inkRuns = std::max(result.inkRuns, runs);
        std::fill(inkColumn.begin(), inkColumn.end(), false);
    };
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        bool rowInk = false;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = row[x] | 0xff000000u;
            if (distance2(p, text) < distance2(p, background)) {
                ++result.inkPixels;
                inkColumn[size_t(x)] = true;
                rowInk = true;
            }
        }
        if (!rowInk)
            closeBand();
    }
    closeBand();
    return result;
}

} // namespace kxtest
