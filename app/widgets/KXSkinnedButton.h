#pragma once

#include <QString>

#include <initializer_list>
#include <vector>

class QAbstractButton;
class QEvent;
class QIcon;
class QWidget;

/* What the three skinned buttons share: cutting a state strip into tiles, writing per-state style-sheet
 * rules from a kind table, and the four status icon paths that push and tool buttons switch between. */
namespace KXSkinnedButton {

/** Slice list of the picture at path cut into tiles of step pixels: "top right bottom left" per tile,
 *  joined by ":". Directions 1 and 2 cut vertically (tile 0 at the top, at the bottom), 3 and 4
 *  horizontally (tile 0 at the left, at the right); any other direction gives the whole picture as one
 *  tile. An unreadable picture, a step of 0 or less, or a step larger than the picture gives no tiles. */
QString sliceList(const QString &path, int direction, int step);

/** The icon of a state strip cut from the left into tiles of step pixels, as the buttons cut it: tile 0
 *  for the normal mode, tile 1 for the active (hovered) one; a strip of one tile gives it for both. An
 *  unreadable picture or a step that fits no tile gives a null icon. */
QIcon stripIcon(const QString &path, int step);

/** Button states a rule can style. */
enum class State { Normal, Hover, Pressed, Disabled, Checked, Unchecked, Count };

/** One rule of a kind: the state and the tile offset from the start index. */
struct Rule
{
    State state;
    int offset;
};
using Kind = std::vector<Rule>;

/** The kinds 0 to 6 that every skinned button knows (radio buttons read Normal as Unchecked). */
const std::vector<Kind> &commonKinds();
/** Kinds 7 (pressed and checked share a tile) and 8 (normal and disabled) of tool and radio buttons. */
const Kind &checkableKind();
const Kind &normalDisabledKind();

/** The sheet for a kind: each rule's template (indexed by State) filled with the image path and the tile
 *  text at start + offset, in rule order. A tile past the last slice, or before the first, is empty. */
QString assemble(const QString *templates, const Kind &kind, const QString &imagePath, const QString &slices,
                 int start);

/** Icon paths of a button that swaps its icon on hover and press. */
struct StatusIcons
{
    QString normal;
    QString hover;
    QString pressed;
    QString disabled;
    bool filterInstalled = false;
    bool pressedShown = false;

    /** What a hover event did to the icon. */
    enum class Hover { NotHandled, Entered, Left, Unchanged };
    /** Shows the hover icon on enter and the normal icon on leave, for an enabled unchecked button.
     *  Returns Entered or Left when it set an icon, Unchanged when the path was empty, NotHandled when the
     *  event or the button state is not one of these. */
    Hover applyHover(QAbstractButton *button, QEvent *event) const;
    /** Keeps the four paths, shows the normal one and has the button filter its own events (once). */
    void set(QAbstractButton *button, const QString &normalPath, const QString &hoverPath,
             const QString &pressedPath, const QString &disabledPath);
};

/** The sheet that shows a picture per state on a button of Qt type `type` ("QPushButton"...); an empty path
 *  leaves its state's rule out, and the pressed rule (its shift always) only when withPressed. */
QString imageSheet(const char *type, const QString &normal, const QString &hover, const QString &pressed,
                   const QString &disabled, bool withPressed);

/** Sets the button's icon to the picture at path; an empty path clears the icon. */
void setIconPath(QAbstractButton *button, const QString &path);

/** Hides or shows a button and grows or shrinks container's fixed height by the button's height. */
void setListButtonHidden(QWidget *button, bool hidden, QWidget *container);

} // namespace KXSkinnedButton
