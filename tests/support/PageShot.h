// Page tests' view of a window as the operator sees it: an X grab of its area on the display (native child
// windows included) with the list of its visible widgets, and the legibility of text in the grab.
#pragma once

#include <QColor>
#include <QImage>
#include <QJsonDocument>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

namespace kxtest {

/** One visible widget of a shot. */
struct ShotWidget
{
    QString objectName;
    QString className;
    QRect globalRect;
};

/** A window's area grabbed from the display's root window, and its visible widgets. The grab is what the X
 *  server shows, so a window that lies over the page is in it: run page shots on a display of their own. */
class PageShot
{
public:
    /** Lays out and paints window, waits until the X server has the picture, then grabs its area; an
     *  empty shot (no image) when the pending events delete window.
     *  Thread: GUI thread; window must be shown and exposed. */
    static PageShot take(QWidget *window);

    /** The visible widgets with this object name, in tree order. */
    QList<ShotWidget> named(const QString &objectName) const;
    /** The visible widgets whose global rectangle lies inside area (the area's own widget included). */
    QList<ShotWidget> inside(const QRect &area) const;
    /** The pixels under a global rectangle, clipped to the grab. */
    QImage region(const QRect &global) const;
    /** {"window": {...}, "widgets": [{"objectName", "className", "x", "y", "width", "height"}...]}. */
    QJsonDocument toJson() const;
    /** Writes dir/name.png and dir/name.json; returns whether both were written. */
    bool save(const QString &dir, const QString &name) const;
    /** What keeps the shot from showing the page: a blank picture (none, or one colour everywhere), and
     *  each expected object name that no widget of the window has, whose widgets are all hidden, or whose
     *  visible widgets all have no area. Empty when the shot passes. */
    QStringList faults(const QStringList &expected) const;
    /** save(dir, name), then faults(expected); a failed save is a fault too. */
    QStringList check(const QString &dir, const QString &name, const QStringList &expected) const;

    QImage image;        ///< the grab; its (0, 0) is globalRect's top-left
    QRect globalRect;    ///< where the window lies on the screen
    QString windowClass; ///< class of the window's top widget
    QList<ShotWidget> widgets;
    QList<ShotWidget> hidden; ///< the window's widgets that are not visible (not in the JSON list)
};

/** Contrast ratio of two colours by their relative luminance (sRGB), 1 to 21. */
double contrastRatio(const QColor &a, const QColor &b);

/** How text in an area reads: the background is the commonest colour, the text the colour (seen on at least
 *  a few pixels) that stands out most against it; ink is every pixel nearer the text colour than the
 *  background. inkRuns counts glyphs: the separate groups of ink columns within one band of touching ink
 *  rows (a line of text), the most of any band. */
struct TextContrast
{
    QColor background;
    QColor text;
    double ratio = 1.0;
    int inkPixels = 0;
    int inkRuns = 0;
};
TextContrast textContrast(const QImage &area);

} // namespace kxtest
