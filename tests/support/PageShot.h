// Page tests' view of a window as the operator sees it: an X grab of its area on the display (native child
// windows included) with the list of its visible widgets, and the legibility of text in the grab.
#pragma once

#include <QColor>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

namespace kxtest {

/** Something a widget shows that the legibility check weighs: a text, or a picture (an icon, a label's
 *  pixmap, or the style sheet's picture of a button without text or icon). */
struct ShotMark
{
    enum class Kind { Text, Picture };
    Kind kind = Kind::Text;
    QString text;     ///< the text shown (a password field's dots), or what the picture is ("icon", "cell icon")
    QRect globalRect; ///< where it is drawn, clipped to what of the widget shows; empty: nothing to measure
    QString fault;    ///< what is wrong without looking at the grab: a picture that did not load, a cut text
    bool enabled = true;
};

/** One visible widget of a shot; a web page's element with an id is one too (className "WebElement", its id
 *  as object name). */
struct ShotWidget
{
    QString objectName;
    QString className;
    QRect globalRect;
    QList<ShotMark> marks; ///< its texts and pictures (texts of item views' shown cells and header sections)
};

/** An element with an id in a visible web view's page or in one of its frames, as the operator sees it. */
struct ShotElement
{
    QString id;
    QString tag;       ///< lower case: "div", "input"
    QString type;      ///< an input's type attribute ("text", "checkbox"...), else empty
    QString text;      ///< its plain text, its descendants' included
    QString value;     ///< a form field's value (a list box's chosen entry's value), else empty
    QString shownText; ///< what it draws of its own: its own text nodes, a field's or button's value, the
                       ///< chosen entry's text of a list box; a password field's value is not given
    bool checked = false;
    bool enabled = true; ///< false for a form field or button with the disabled attribute
    bool shown = false;  ///< it has a box, is not hidden by style, some of it lies in the visible part of its
                         ///< view, frames and clipping ancestors, and no other element lies over the middle
                         ///< of that part (a mask, a pop-up)
    QRect globalRect;    ///< its box on the screen, clipped to the visible part of its frames and view
    QRect textRect;      ///< where shownText is drawn on the screen, clipped likewise; empty when it is not
    QColor color;        ///< computed text colour
    QColor background;   ///< the first background colour that is not transparent, of it, its ancestors and
                         ///< its frames' owners; the view's base colour when none has one
    QString view;        ///< object name of its web view
};

/** The elements with an id of the visible web views in root (root itself included), in document order,
 *  frame by frame. Thread: GUI thread. */
QList<ShotElement> webElements(QWidget *root);
/** {"id", "tag", "type", "text", "value", "checked", "enabled", "shown", "x", "y", "width", "height",
 *  "color", "background" ("#rrggbb"), "view"}; shift moves the rectangle (where the X server placed the
 *  window, against where Qt believes it is). */
QJsonObject elementJson(const ShotElement &element, const QPoint &shift = QPoint());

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
    /** {"window": {...}, "widgets": [{"objectName", "className", "x", "y", "width", "height", "marks":
     *  [{"kind": "text"|"picture", "text", "x", "y", "width", "height", "enabled", "fault"}...]}...],
     *  "elements": [elementJson...]}. */
    QJsonDocument toJson() const;
    /** Writes dir/name.png and dir/name.json; returns whether both were written. */
    bool save(const QString &dir, const QString &name) const;
    /** What keeps the shot from showing the page: a blank picture (none, or one colour everywhere), and
     *  each expected object name that no widget of the window has, whose widgets are all hidden, or whose
     *  visible widgets all have no area. Empty when the shot passes. */
    QStringList faults(const QStringList &expected) const;
    /** Each text that reads below 4.5:1 against what lies behind it in the grab (disabled widgets' and
     *  elements' texts excepted), whose element's computed colours stand below 4.5:1, or that is cut by its
     *  widget, and each picture that did not load, is fully transparent, shows
     *  one colour only, or (on an enabled widget) stands out below 3:1. One line per fault: object name,
     *  class, the text, and the measured ratio with both colours or the picture's fault. */
    QStringList legibilityFaults() const;
    /** The texts of root's visible widgets (a label without a picture, a button, a combo box's current text)
     *  that do not read in this shot: weighed where each widget draws its text (a button's frame and
     *  indicator and a combo box's arrow left out), a text the shot does not list, that shows no ink or whose
     *  colour stands out below kMinTextContrast from what lies behind it; likewise the shown texts of the
     *  elements of root's visible web views (webElements), also when their computed colours stand below
     *  kMinTextContrast. One line per text: class (an element's tag), text, object name (an element's id)
     *  and what was measured. checked: how many texts were weighed. */
    QStringList illegibleTexts(QWidget *root, int *checked = nullptr) const;

    /** How much check() asks of the shot. */
    enum class Checks { Shown, ShownAndLegible };
    /** save(dir, name), then faults(expected) and, when asked, legibilityFaults(); a failed save is a
     *  fault too. */
    QStringList check(const QString &dir, const QString &name, const QStringList &expected,
                      Checks checks = Checks::Shown) const;

    QImage image;        ///< the grab; its (0, 0) is globalRect's top-left
    QRect globalRect;    ///< where the window lies on the screen
    QString windowClass; ///< class of the window's top widget
    QList<ShotWidget> widgets;
    QList<ShotWidget> hidden; ///< the window's widgets that are not visible (not in the JSON list)
    QList<ShotElement> elements; ///< webElements(window), shown or not
};

/** Least contrast of a text, and of a picture on an enabled widget, against its background. */
constexpr double kMinTextContrast = 4.5;
constexpr double kMinPictureContrast = 3.0;

/** Contrast ratio of two colours by their relative luminance (sRGB), 1 to 21. */
double contrastRatio(const QColor &a, const QColor &b);

/** How many pixels a colour must cover to count as a text's: one stray pixel is no text. */
constexpr int kMinTextPixels = 3;
/** How text in an area reads: the background is the commonest colour, the text the colour (seen on at least
 *  minTextPixels pixels; 1 where glyphs are too small to have a run of one colour) that stands out most
 *  against it; ink is every pixel nearer the text colour than the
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
TextContrast textContrast(const QImage &area, int minTextPixels = kMinTextPixels);
/** textContrast, and below kMinTextContrast that of the area with its antialiased shades grouped: a thin
 *  glyph ("1", "6") may have no three pixels of one exact shade and still read. */
TextContrast weighText(const QImage &area);
/** What textContrast measured, for a failure's message: "text #rrggbb on #rrggbb: 4.52:1, n ink pixels, n
 *  glyphs". */
QString describe(const TextContrast &c);
/** Where a widget lies on the screen. */
QRect globalRectOf(const QWidget *widget);

} // namespace kxtest
