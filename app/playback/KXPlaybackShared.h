#pragma once

#include <QString>

#include <functional>

class KXWidgetAction;
class QDevDataEvent;
class QDropEvent;
class QMenu;
class QStackedWidget;
class QWidget;
class kxChannelData;

/** What the remote and the local playback pages' windows and window grids have in common: the play-mode
 *  texts of the speed codes, the selection border, clip and snapshot names, the channel a tree drop
 *  names, and the grid's right-click menu and full-screen switch.
 *  Thread: GUI thread. */
namespace KXPlaybackShared {

/** One speed code's play-mode text ("operation type") and the label of a step to it. */
struct PlaySpeed
{
    const char *stepLabel; ///< ">>1/16" ... ">>16x"; empty for normal play
    const char *operation;
};
constexpr int kNormalSpeed = 5;
/** Speed codes 1 (1/16) to 9 (16x), 5 normal; null for any other code. */
const PlaySpeed *playSpeed(int code);

/** The "status" text of a remote playback status event (a JSON object); empty when it carries none. */
QString playbackStatus(const QDevDataEvent *event);

/** The speed indicator's image name of a fisheye view: speed codes 1 to 9 as above, 10 single-frame
 *  stepping; "playback/faster_nor" for any other code. */
QString speedIndicatorImage(unsigned code);

/** The style sheet of a window frame named objectName: an orange border when selected, else black. */
QString selectionBorder(const char *objectName, bool selected);

/** The picture beside a clip: its path up to the last "." (the whole path without one) and ".png". */
QString clipPictureName(const QString &recordFile);
/** A path from make that neither exists nor equals taken; make gives counted names within a second, so a
 *  paused window asking twice for the same play second gets two files. Empty when make gives empty. */
QString freeName(const std::function<QString()> &make, const QString &taken = QString());

/** The channel of the group model that a drop of the channel tree's drag names: only a channel row dragged
 *  by a tree view of this process; null otherwise. */
kxChannelData *droppedTreeChannel(const QDropEvent *event);

/** The grids' menu entries, in menu order. */
enum GridEntry
{
    GridPlay,
    GridStop,
    GridSnapshot,
    GridRecord,
    GridFisheye,
    GridFullScreen,
    GridEntryCount
};
/** Builds the menu (a child of owner) with one entry per GridEntry into actions, a separator before full
 *  screen; fisheye is hidden unless the fisheye function is on. */
QMenu *buildGridMenu(QWidget *owner, KXWidgetAction **actions);
/** Play enabled exactly when not playing; stop, record and snapshot exactly when playing; fisheye when
 *  playing and not full screen. */
void setGridPlayStates(KXWidgetAction **actions, bool playing, bool fullscreen);
/** The record entry's text and icon for a window that records or not. */
void showGridRecordState(KXWidgetAction **actions, bool recording);
/** The full-screen entry's text: leave while full screen, else enter. */
void showGridFullscreenState(KXWidgetAction **actions, bool fullscreen);
/** The entries as a right click shows them for the selected window: for a channel whose records were found,
 *  the play states, the record entry's look and, while playing, snapshot and record by the user's rights
 *  on the channel; otherwise play, stop, snapshot, record and fisheye off. Then the full-screen text. */
void showGridEntries(KXWidgetAction **actions, const kxChannelData *channel, bool hasRecords, bool playing,
                     bool recording, bool fullscreen);
/** Moves grid out of *stacked (found from its parent on first use) to fill the primary screen, hiding the
 *  main window, or back into it, showing the main window again. Returns the new full-screen flag;
 *  fullscreen unchanged when there is no stacked parent. */
bool switchGridFullscreen(QWidget *grid, QStackedWidget **stacked, bool fullscreen);

} // namespace KXPlaybackShared
