#pragma once

#include <QList>
#include <QPointer>

class KxTreeView;
class KxVolumeWidget;
class QAbstractButton;
class QModelIndex;
class QSortFilterProxyModel;
class QWidget;
class SSToolButton;
class WaitingDialog;
class kxChannelData;
class kxTreeModelProxy;

/** What the remote and the local playback pages do alike: their look, their waiting dialog, their window
 *  grid and the tree row of a window's channel. Thread: GUI thread. */
namespace KXPlaybackPageParts {

/** Whether the settings' customer flag number is set; false without settings. */
bool settingsFlag(int number);
/** The page's background: grey in the dark customer style, else light. */
void fillBackground(QWidget *page);
/** A button's three-state image strip from the themed pictures. */
void setStrip(SSToolButton *button, const char *image);
/** The play button as a pause button while playing, else as a play button (picture and tip). */
void showPlayOrPause(SSToolButton *play, bool playing);
/** Sound off: the volume control back to its start, hidden, and the sound button muted. */
void muteSound(KxVolumeWidget *volume, SSToolButton *sound);

/** Shows a modal waiting dialog centred over over and holds it in holder; returns when its modal run ends.
 *  Does nothing while holder holds one. */
void execWaitingDialog(QPointer<WaitingDialog> &holder, QWidget *over);
/** Stops the held dialog, ends its modal run and deletes it later; holder is cleared. */
void endWaitingDialog(QPointer<WaitingDialog> &holder);

/** Puts windows into a new grid layout of grid in split-screen layout number layout, from windows[first]
 *  on, and shows them; the others are hidden and, when taken out of grid, given home as parent. Returns
 *  how many were placed. */
int fillVideoGrid(QWidget *grid, QWidget *home, const QList<QWidget *> &windows, int layout, int first,
                  int margin);
/** The highest window position that keeps its selection when a layout is shown. */
int keptSelectionLimit(int layout);

/** Shows menu with its right edge at the left edge of button and its top raise pixels above the button's. */
void showMenuLeftOf(QWidget *menu, QAbstractButton *button, int raise);
/** Shows popup 5 pixels below button, left edges aligned. */
void showPopupBelow(QWidget *popup, QAbstractButton *button);
/** The layout a double click on a window shows: one window (0) from any other layout, which is saved;
 *  from one window the saved layout, or 1 when none was saved. */
int layoutAfterDoubleClick(int current, int &saved);
/** The sound button: hides a shown volume slider, shows a hidden one only while the window plays; remembered
 *  keeps the slider's visibility for the next play. */
void toggleVolume(KxVolumeWidget *volume, bool windowPlaying, bool &remembered);

/** Shows the group tree model in view through a new proxy (a child of proxyParent, which may be null) that
 *  lets every group and the channels whose names match through; channel rows can be dragged. Returns the
 *  proxy; the caller sets the view's delegate. */
kxTreeModelProxy *showChannelTree(KxTreeView *view, QObject *proxyParent);
/** Makes the channel's row current in a tree view over a proxy of the group tree model, in sight. */
void selectChannelRow(KxTreeView *view, QSortFilterProxyModel *proxy, kxChannelData *channel);
/** The channel of a row of a tree view over a proxy of the group tree model; null for other rows. */
kxChannelData *channelOfRow(QSortFilterProxyModel *proxy, const QModelIndex &index);

} // namespace KXPlaybackPageParts
