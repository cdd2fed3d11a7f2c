/*
 * Supplies skinned buttons with style-sheet text and icons for their states. For strips, sliceList
 * describes the tiles as text, and assemble picks tiles from that text by start plus rule offset
 * and fills the caller's templates. Buttons with one picture per state use imageSheet, or
 * StatusIcons, which swaps the icon on hover events. Apart from the paths and flags in
 * StatusIcons, no state is kept between calls.
 */
#include "KXSkinnedButton.h"

#include <QAbstractButton>
#include <QEvent>
#include <QIcon>
#include <QPixmap>

namespace KXSkinnedButton {

// Each tile is given as the distances to cut from the picture's four edges. A 144x48 strip with
// direction 3 and step 48 gives "0 96 0 0:0 48 0 48:0 0 0 96". Division drops a remainder, so a
// partial tile at the end is not listed.
QString sliceList(const QString &path, int direction, int step)
{
    const QPixmap picture(path);
    const int w = picture.width();
    const int h = picture.height();
    int count = 1;
    if (direction == 1 || direction == 2)
        count = step > 0 ? h / step : 0;
    else if (direction == 3 || direction == 4)
        count = step > 0 ? w / step : 0;

    QString slices;
    for (int i = 0; i < count; ++i) {
        int top = 0, right = 0, bottom = 0, left = 0;
        switch (direction) {
        case 1:
            top = i * step;
            bottom = h - (i + 1) * step;
            break;
        case 2:
            top = h - (i + 1) * step;
            bottom = i * step;
            break;
        case 3:
            right = w - (i + 1) * step;
            left = i * step;
            break;
        case 4:
            right = i * step;
            left = w - (i + 1) * step;
            break;
        default:
            break;
        }
        if (i)
            slices += QLatin1Char(':');
        slices += QStringLiteral("%1 %2 %3 %4").arg(top).arg(right).arg(bottom).arg(left);
    }
    return slices;
}

QIcon stripIcon(const QString &path, int step)
{
    const QPixmap picture(path);
    // Also keeps the division below from dividing by zero and makes sure tile 0 lies inside the
    // picture.
    if (picture.isNull() || step <= 0 || step > picture.width())
        return QIcon();
    const auto tile = [&](int index) { return picture.copy(index * step, 0, step, picture.height()); };
    QIcon icon;
    icon.addPixmap(tile(0), QIcon::Normal);
    // Only whole tiles count: a strip 100 wide with step 60 has one, so the hovered icon repeats
    // tile 0.
    icon.addPixmap(picture.width() / step > 1 ? tile(1) : tile(0), QIcon::Active);
    return icon;
}

const std::vector<Kind> &commonKinds()
{
    using S = State;
    // The position in this list is the kind number, so entries must not be reordered. The same
    // tile can serve different states: tile 2 is pressed in kind 4 but disabled in kind 5.
    static const std::vector<Kind> kinds = {
        {{S::Normal, 0}},
        {{S::Hover, 0}},
        {{S::Pressed, 0}},
        {{S::Normal, 0}, {S::Hover, 1}},
        {{S::Normal, 0}, {S::Hover, 1}, {S::Pressed, 2}},
        {{S::Normal, 0}, {S::Hover, 1}, {S::Disabled, 2}},
        {{S::Normal, 0}, {S::Hover, 1}, {S::Pressed, 2}, {S::Disabled, 3}},
    };
    return kinds;
}

const Kind &checkableKind()
{
    using S = State;
    // Order matters, because assemble writes the rules in it and Qt lets the later of two equally
    // specific rules win. Checked after hover keeps the checked tile under the mouse, and disabled
    // comes last.
    static const Kind kind = {{S::Normal, 0},  {S::Unchecked, 0}, {S::Hover, 1},
                              {S::Pressed, 2}, {S::Checked, 2},   {S::Disabled, 3}};
    return kind;
}

const Kind &normalDisabledKind()
{
    static const Kind kind = {{State::Normal, 0}, {State::Disabled, 1}};
    return kind;
}

// With start 4 and kind 3, normal takes slice 4 and hover slice 5, so one strip can hold tiles for
// several buttons. The templates array needs an entry for each State the kind uses.
QString assemble(const QString *templates, const Kind &kind, const QString &imagePath, const QString &slices,
                 int start)
{
    QString sheet;
    for (const Rule &rule : kind) {
        const int index = start + rule.offset;
        // section() counts negative indexes from the end; a tile before the first is empty like one past the last.
        const QString tile = index >= 0 ? slices.section(QLatin1Char(':'), index, index) : QString();
        // Both placeholders in one call, so a "%" in the path is never read as a placeholder.
        sheet += templates[int(rule.state)].arg(imagePath, tile);
    }
    return sheet;
}

StatusIcons::Hover StatusIcons::applyHover(QAbstractButton *button, QEvent *event) const
{
    const bool enter = event->type() == QEvent::HoverEnter;
    const bool leave = event->type() == QEvent::HoverLeave;
    // A checked or disabled button keeps its icon, and the caller learns that the event was not
    // used here.
    if (!(enter || leave) || !button->isEnabled() || button->isChecked())
        return Hover::NotHandled;
    const QString &path = enter ? hover : normal;
    if (path.isEmpty())
        return Hover::Unchanged;
    setIconPath(button, path);
    return enter ? Hover::Entered : Hover::Left;
}

void StatusIcons::set(QAbstractButton *button, const QString &normalPath, const QString &hoverPath,
                      const QString &pressedPath, const QString &disabledPath)
{
    normal = normalPath;
    hover = hoverPath;
    pressed = pressedPath;
    disabled = disabledPath;
    setIconPath(button, normal);
    // The flag belongs to this struct, not to the button, so one StatusIcons must stay with one
    // button: a second one would get no filter.
    if (!filterInstalled) {
        button->installEventFilter(button);
        filterInstalled = true;
    }
}

// For "QPushButton" with only the normal path a.png and withPressed set, the sheet is
// QPushButton{image: url(a.png);} followed by QPushButton:pressed{padding: 1px; margin: 1px;}.
QString imageSheet(const char *type, const QString &normal, const QString &hover, const QString &pressed,
                   const QString &disabled, bool withPressed)
{
    const QString name = QString::fromLatin1(type);
    QString sheet;
    if (!normal.isEmpty())
        sheet += QStringLiteral("%1{image: url(%2);}").arg(name, normal);
    if (!hover.isEmpty())
        sheet += QStringLiteral("%1:hover{image: url(%2);}").arg(name, hover);
    if (withPressed)
        sheet += pressed.isEmpty()
                     ? QStringLiteral("%1:pressed{padding: 1px; margin: 1px;}").arg(name)
                     : QStringLiteral("%1:pressed{image: url(%2);padding: 1px; margin: 1px;}").arg(name, pressed);
    if (!disabled.isEmpty())
        sheet += QStringLiteral("%1:disabled{image: url(%2);}").arg(name, disabled);
    return sheet;
}

void setIconPath(QAbstractButton *button, const QString &path)
{
    button->setIcon(path.isEmpty() ? QIcon() : QIcon(path));
}

// The change is relative to the container's present height: with a 30 pixel button, 200 becomes
// 170 on hiding and 200 again on showing. Call it only when the state really changes, since hiding
// twice takes the height off twice.
void setListButtonHidden(QWidget *button, bool hidden, QWidget *container)
{
    button->setHidden(hidden);
    if (!container)
        return;
    const int buttonHeight = button->geometry().height();
    const int height = container->geometry().height();
    container->setFixedHeight(hidden ? height - buttonHeight : height + buttonHeight);
}

} // namespace KXSkinnedButton
